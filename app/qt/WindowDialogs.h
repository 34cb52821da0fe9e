#pragma once
// The modal dialogs and desktop services the main window uses. The window
// talks to them only through this interface, so that tests answer them as a
// user would, without timers or sleeps.

#include <QString>
#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

namespace baselift {

class WindowDialogs {
public:
    virtual ~WindowDialogs() = default;
    // Question box: question icon, Yes and No, No the default.
    virtual bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Information box with one OK button.
    virtual void Information(QWidget* parent, const QString& caption, const QString& text) = 0;
    // Plain message box, the application's title as caption.
    virtual void Message(QWidget* parent, const QString& text) = 0;
    // The default report of a failed operation: the error's own message.
    virtual void Error(QWidget* parent, const QString& text) = 0;
    // Runs the open (or save) dialog; the chosen file's full path, or nothing on cancel.
    virtual std::optional<QString> ChooseFile(QFileDialog& dialog) = 0;
    // Runs a dialog of the window's own (the skipped players' list) until it closes.
    virtual void Run(QDialog& dialog) = 0;
    // A value kept between runs (QSettings: ~/.config/Baselift/Baselift.conf).
    virtual QString Setting(const QString& key) = 0;
    virtual void SetSetting(const QString& key, const QString& value) = 0;
    // A file-manager window with the file selected.
    virtual void ShowInFileManager(const QString& path) = 0;
};

// The real dialogs: Qt message boxes, the file dialog, and the desktop's file
// manager over D-Bus.
class QtWindowDialogs : public WindowDialogs {
public:
    bool AskYesNo(QWidget* parent, const QString& caption, const QString& text) override;
    void Information(QWidget* parent, const QString& caption, const QString& text) override;
    void Message(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFile(QFileDialog& dialog) override;
    void Run(QDialog& dialog) override;
    QString Setting(const QString& key) override;
    void SetSetting(const QString& key, const QString& value) override;
    void ShowInFileManager(const QString& path) override;
};

}  // namespace baselift
