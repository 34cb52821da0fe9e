#pragma once
// A list in a dialog: a heading, a table of rows (read-only, in the order
// given) and two buttons, "Сохранить…" (calls the
// save action; the dialog stays open) and "Закрыть". The skipped players'
// list is shown in it.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace baselift {

class ListDialog : public QDialog {
    Q_OBJECT
public:
    ListDialog(QWidget* parent, const QString& caption, const QString& heading, const std::vector<std::string>& columns,
               const std::vector<std::vector<std::string>>& rows, std::function<void()> save);

    QLabel* HeadingLabel;
    QTableWidget* Table;
    QPushButton* SaveButton;
    QPushButton* CloseButton;
};

}  // namespace baselift
