/*
 * Builds a read-only table dialog entirely in its constructor. The texts are copied into the
 * widgets, so the caller's vectors need to live only until it returns, while the save action is
 * kept as long as the dialog.
 */
#include "app/qt/ListDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/common/WindowTexts.h"

namespace baselift {

ListDialog::ListDialog(QWidget* parent, const QString& caption, const QString& heading,
                       const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows,
                       std::function<void()> save)
    : QDialog(parent) {
    setObjectName("ListDialog");
    setWindowTitle(caption);
    HeadingLabel = new QLabel(heading, this);
    HeadingLabel->setWordWrap(true);
    Table = new QTableWidget(int(rows.size()), int(columns.size()), this);
    Table->setObjectName("ListTable");
    QStringList headers;
    for (const std::string& c : columns) headers << QString::fromStdString(c);
    Table->setHorizontalHeaderLabels(headers);
    // Rows may differ in length from the header. With three columns, a row of five shows its first
    // three cells, and a row of two leaves the third cell without an item.
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
            // The table takes ownership of the item.
            Table->setItem(int(r), int(c), item);
        }
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->verticalHeader()->setVisible(false);
    Table->horizontalHeader()->setStretchLastSection(true);
    // Done after filling, since the widths are measured from the cells present.
    Table->resizeColumnsToContents();  // in the order the job met them

    SaveButton = new QPushButton(QString::fromUtf8(window_texts::kSave), this);
    CloseButton = new QPushButton(QString::fromUtf8(window_texts::kClose), this);
    CloseButton->setDefault(true);
    // The action is held by value and may run several times; it must not be empty, and whatever it
    // refers to must outlive the dialog.
    connect(SaveButton, &QPushButton::clicked, this, [save] { save(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SaveButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HeadingLabel);
    layout->addWidget(Table);
    layout->addLayout(buttons);
    resize(640, 400);
}

}  // namespace baselift
