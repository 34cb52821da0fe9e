#pragma once
// FormMain in Qt: the Linux drawing of the program's one window. The
// controls, their places and texts are those of app/common/FormLayout.h;
// what the window does is FormMainLogic's, to which every event goes. The
// control names are those of the form.

#include <QString>
#include <QWidget>
#include <memory>

#include "app/common/FormMainLogic.h"
#include "app/common/FormMainView.h"
#include "app/qt/WindowDialogs.h"
#include "job/ConversionJob.h"

class QFileDialog;
class QGroupBox;
class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace baselift {

class FormMain : public QWidget, private FormMainView {
    Q_OBJECT

public:
    FormMain(MobileEditionStore& mobile, DesktopStore& desktop, WindowDialogs& dialogs, QWidget* parent = nullptr);
    ~FormMain() override;

    // The open dialog's filter for the direction selected now, in the
    // form's "description|pattern" notation.
    QString FilterText() const;
    // True while a conversion job runs.
    bool JobRunning() const { return logic_.JobRunning(); }
    // True once the user confirmed stopping the running job.
    bool StopRequested() const { return logic_.StopRequested(); }

    // `path` as the source, with the direction its first bytes call for.
    void OpenFile(const QString& path);
    // Shrinks the button's font until its text fits its width.
    static void FitButtonText(QPushButton& button);

    // The check every job runs on its finished destination before the
    // completion box (the program sets the verification against the source).
    void SetDestinationCheck(ConversionJob::DestinationCheck check) { logic_.SetDestinationCheck(std::move(check)); }
    void SetPasswordWindow(PasswordWindow* window) { logic_.SetPasswordWindow(window); }
    // How a damaged desktop source is repaired when the user accepts the offer.
    void SetSourceRepair(FormMainLogic::SourceRepair repair) { logic_.SetSourceRepair(std::move(repair)); }
    void SetRepairQuestion(RepairQuestion* question) { logic_.SetRepairQuestion(question); }

    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* BitBtn1;
    QLineEdit* Edit1;
    QPushButton* BitBtn2;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QFileDialog* OpenDialog1 = nullptr;  // only while it is open (see ChooseFile)

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // FormMainView
    std::string SourceText() const override;
    void SetSourceText(const std::string& path) override;
    void SetDestinationText(const std::string& path) override;
    ConversionDirection SelectedDirection() const override;
    void SelectDirection(ConversionDirection direction) override;
    void SetCaption(const std::string& caption) override;
    void SetChoiceEnabled(bool enabled) override;
    void SetStartButton(const std::string& caption, bool withImage) override;
    void ShowProgress(const ProgressShown& progress) override;
    void ProcessEvents() override;
    void CloseWindow() override;
    bool AskYesNo(const std::string& caption, const std::string& text, QuestionIcon icon) override;
    void Information(const std::string& caption, const std::string& text) override;
    void Message(const std::string& text) override;
    void Error(const std::string& text) override;
    std::optional<std::string> ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) override;
    std::optional<std::string> ChooseSaveFile(const std::string& caption, const std::string& proposed,
                                              const std::vector<FileFilter>& filters, bool confirmReplace) override;
    void ShowList(const std::string& caption, const std::string& heading, const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows, const std::function<void()>& save) override;
    std::string StoredSetting(const std::string& key) const override;
    void StoreSetting(const std::string& key, const std::string& value) override;
    void ShowInFileManager(const std::string& path) override;

    static std::vector<std::string> DroppedPaths(const QMimeData* data);

    WindowDialogs& dialogs_;
    FormMainLogic logic_;
};

}  // namespace baselift
