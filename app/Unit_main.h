#pragma once
// FormMain: the program's one window. The user chooses the direction with
// two radio buttons, picks the source file, sees the source and destination
// paths in two read-only boxes, starts the conversion and watches its
// progress. Control names are those of the form; positions are pixels of the
// client area, left,top and width x height.
//
//   GroupBox1     0,0     569 x 177  the frame around everything
//   RadioButton1  24,17   241 x 17   "Varen 7 (Windows)  -> Varen 7 (Android)"
//   RadioButton2  24,47   241 x 17   "Varen 7 (Android)  -> Varen 7 (Windows)"
//   BitBtn1       271,16  274 x 48   "Выбрать файл базы для конвертации"
//   Edit1         24,70   450 x 23   the source path, read-only
//   BitBtn2       480,70  66 x 54    "Начать": the Start command
//   ProgressBar1  24,102  450 x 22
//   Label1        24,136  70 x 15    "Новый файл"
//   Edit2         100,130 445 x 23   the destination path, read-only
//
// While a job copies, BitBtn2 is the stop button ("Остановить") and the
// other three controls are disabled; stopping, or closing the window, asks
// first and then stops at the next record. A file given on the command line
// or dropped on the window becomes the source, with its direction chosen.
// Enter starts.

#include <QWidget>
#include <memory>

#include "job/ConversionJob.h"
#include "app/WindowDialogs.h"

class QFileDialog;
class QGroupBox;
class QLabel;
class QMimeData;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace baselift {

class WindowJobUi;

class FormMain : public QWidget {
    Q_OBJECT

public:
    FormMain(MobileEditionStore& mobile, DesktopStore& desktop, WindowDialogs& dialogs, QWidget* parent = nullptr);
    ~FormMain() override;

    // The open dialog's filter for the direction selected now, in the
    // form's "description|pattern" notation.
    QString FilterText() const;
    // True while a conversion job runs.
    bool JobRunning() const { return jobRunning_; }
    // True once the user confirmed stopping the running job.
    bool StopRequested() const { return stopRequested_; }

    // `path` as the source, with the direction its first bytes call for.
    void OpenFile(const QString& path);
    // While the tables are copied: BitBtn2 stops, the other controls are off.
    void SetJobControls(bool copying);
    // Shrinks the button's font until its text fits its width.
    static void FitButtonText(QPushButton& button);

    static constexpr const char* kStartText = "Начать";
    static constexpr const char* kStopText = "Остановить";
    static constexpr const char* kStopQuestion = "Прервать конвертацию?";

    // The check every job runs on its finished destination before the
    // completion box (the program sets the verification against the source).
    void SetDestinationCheck(ConversionJob::DestinationCheck check) { check_ = std::move(check); }

    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* BitBtn1;
    QLineEdit* Edit1;
    QPushButton* BitBtn2;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QFileDialog* OpenDialog1 = nullptr;  // only while it is open (see BitBtn1Click)

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void RadioButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void EmptyEditBoxes();
    void RunJob();
    // Asks whether to stop the running job; true when confirmed.
    bool ConfirmStop();
    QString DroppedFile(const QMimeData* data) const;

    MobileEditionStore& mobile_;
    DesktopStore& desktop_;
    WindowDialogs& dialogs_;
    std::unique_ptr<WindowJobUi> jobUi_;
    ConversionJob::DestinationCheck check_;
    bool jobRunning_ = false;
    bool copying_ = false;
    bool stopRequested_ = false;
    bool closeWhenDone_ = false;
    QString pendingOpen_;  // a file given before the window was shown
    QString dialogFolder_;  // where OpenDialog1 was left; empty before its first opening
};

}  // namespace baselift
