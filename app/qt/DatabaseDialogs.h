#pragma once
// The database component's windows in Qt: the password window, the wait
// window, and the repair, old-format and repair-log message boxes.

#include <QDialog>
#include <memory>

#include "app/common/PasswordWindow.h"
#include "app/common/RepairQuestion.h"
#include "engine/components/NEVDatabaseDialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace baselift {

// The password window of app/common/PasswordWindow.h: the question naming
// the file above ("Неверный пароль." first after a refusal), "Пароль:", a
// masked edit box, "ОК" (the default) and "Отмена". Centred on its parent.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget* parent = nullptr);
    QString Password() const;
    void Clear();
    // The question's texts for the next showing.
    void Show(const PasswordWindowTexts& shown);

    QLabel* TopLabel;
    QLabel* PasswordLabel;
    QLineEdit* PasswordEdit;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

// Caption "Подождите…", text "Восстановление базы данных…", a 0-100
// progress bar, "Прервать" (asks the running copy to stop) and "В фоновом
// режиме" (hides the window; the work goes on).
class WaitDialog : public QDialog {
    Q_OBJECT
public:
    explicit WaitDialog(QWidget* parent = nullptr);
    bool AbortRequested() const { return abortRequested_; }
    void Reset();

    QLabel* TextLabel;
    QProgressBar* Progress;
    QPushButton* AbortButton;
    QPushButton* BackgroundButton;

private:
    bool abortRequested_ = false;
};

class QtDatabaseDialogs : public TNEVDatabaseDialogs {
public:
    explicit QtDatabaseDialogs(QWidget* parent);
    ~QtDatabaseDialogs() override;

    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) override;
    // The password window's behaviour: whether its last question was
    // cancelled (FormMainLogic shows no error box then).
    PasswordWindow& Window() { return window_; }
    // The engine's repair question: whether it was declined (FormMainLogic
    // then offers no repair of its own).
    RepairQuestion& Repair() { return repair_; }
    bool AskRepair() override;
    void ShowOldFormat() override;
    void ShowRepairLog(const std::string& log) override;
    void ShowWait() override;
    bool WaitProgress(int percent) override;
    void CloseWait() override;

    PasswordDialog& Password() { return *password_; }
    WaitDialog& Wait() { return *wait_; }

private:
    QWidget* parent_;
    std::unique_ptr<PasswordDialog> password_;
    std::unique_ptr<WaitDialog> wait_;
    PasswordWindow window_;
    RepairQuestion repair_;
};

}  // namespace baselift
