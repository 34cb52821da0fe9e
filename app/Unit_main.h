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

#include <QWidget>
#include <memory>

#include "job/ConversionJob.h"
#include "app/WindowDialogs.h"

class QFileDialog;
class QGroupBox;
class QLabel;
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

    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* BitBtn1;
    QLineEdit* Edit1;
    QPushButton* BitBtn2;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    QLineEdit* Edit2;
    QFileDialog* OpenDialog1;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void RadioButton1Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void EmptyEditBoxes();

    MobileEditionStore& mobile_;
    DesktopStore& desktop_;
    WindowDialogs& dialogs_;
    std::unique_ptr<WindowJobUi> jobUi_;
    bool jobRunning_ = false;
};

}  // namespace baselift
