/*
 * Answers the window's questions with real Qt dialogs and keeps its settings in QSettings. Each
 * box is built for one call and blocks in exec(), which runs an event loop of its own, so other
 * events are still handled while it is open.
 */
#include "app/qt/WindowDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>

#include "app/qt/FileManager.h"
#include "job/JobTexts.h"

namespace baselift {

bool QtWindowDialogs::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Enter falls on No, and Esc counts as No as well; only Yes gives true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtWindowDialogs::Information(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtWindowDialogs::Message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(texts::kAppTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

void QtWindowDialogs::Error(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(texts::kAppTitle), text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> QtWindowDialogs::ChooseFile(QFileDialog& dialog) {
    // The caller has set the dialog's mode and filters; only the first selected file counts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
}

void QtWindowDialogs::Run(QDialog& dialog) { dialog.exec(); }

QString QtWindowDialogs::Setting(const QString& key) {
    // A key never stored gives an empty string, the same as a stored empty one.
    return QSettings("Baselift", "Baselift").value(key).toString();
}

void QtWindowDialogs::SetSetting(const QString& key, const QString& value) {
    QSettings("Baselift", "Baselift").setValue(key, value);
}

void QtWindowDialogs::ShowInFileManager(const QString& path) { ShowFileInFileManager(path); }

}  // namespace baselift
