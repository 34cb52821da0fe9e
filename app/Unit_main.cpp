#include "app/Unit_main.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "job/JobTexts.h"
#include "app/SourceFile.h"
#include "app/WindowJobUi.h"

namespace baselift {
namespace {

constexpr int kClientWidth = 573;
constexpr int kClientHeight = 181;

// QtNameFilter keeps the part before the bar, and Qt takes the pattern from the parentheses there,
// so the parentheses must stay in the description.
const char* kFilterDesktop = "База партий Varen7 WINDOWS (*.bbp)|*.bbp";
const char* kFilterMobile = "База партий Varen7 ABDROID (*.bbpn)|*.bbpn";
const char* kFilterAll = "Все файлы (*)";

// "Segoe UI" 9 pt where installed, else the closest sans-serif at hand. The
// form's control sizes were made for that font's metrics: a wider stand-in is
// set a little smaller, until the longest captions fit their controls.
QFont WindowFont() {
    QFont font;
    font.setFamilies({"Segoe UI", "Selawik", "Liberation Sans", "Arimo", "DejaVu Sans"});
    struct Fit {
        const char* text;
        int room;
    };
    const Fit fits[] = {{"Varen 7 (Windows)  -> Varen 7 (Android)", 241 - 22},  // less the indicator
                        {"Выбрать файл базы для конвертации", 274 - 24 - 20}};  // less the image
    // Steps down from 9 pt by a quarter point and stops at the first size where both captions fit,
    // in 219 pixels for the first and 230 for the second. If no size fits, the loop ends with 7 pt
    // still set.
    for (double size = 9.0; size >= 7.0; size -= 0.25) {
        font.setPointSizeF(size);
        const QFontMetrics fm(font);
        bool fitsAll = true;
        for (const Fit& f : fits) fitsAll = fitsAll && fm.horizontalAdvance(QString::fromUtf8(f.text)) <= f.room;
        if (fitsAll) break;
    }
    return font;
}

// Returns the widget it was given, so that a control is created, named, placed and stored in its
// member in one expression.
template <typename W>
W* Place(W* w, const char* name, int left, int top, int width, int height) {
    w->setObjectName(name);
    w->setGeometry(left, top, width, height);
    return w;
}

// The Qt form of a "description|pattern" filter: the description already
// names its pattern.
QString QtNameFilter(const QString& filter) { return filter.section('|', 0, 0); }

}  // namespace

FormMain::FormMain(MobileEditionStore& mobile, DesktopStore& desktop, WindowDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      mobile_(mobile),
      desktop_(desktop),
      dialogs_(dialogs),
      jobUi_(std::make_unique<WindowJobUi>(*this, dialogs)) {
    setObjectName("FormMain");
    setWindowTitle(QString::fromUtf8(texts::kAppTitle));
    setFont(WindowFont());
    setFixedSize(kClientWidth, kClientHeight);

    GroupBox1 = Place(new QGroupBox(this), "GroupBox1", 0, 0, 569, 177);
    RadioButton1 = Place(new QRadioButton(QString::fromUtf8("Varen 7 (Windows)  -> Varen 7 (Android)"), GroupBox1),
                         "RadioButton1", 24, 17, 241, 17);
    RadioButton2 = Place(new QRadioButton(QString::fromUtf8("Varen 7 (Android)  -> Varen 7 (Windows)"), GroupBox1),
                         "RadioButton2", 24, 47, 241, 17);
    BitBtn1 = Place(new QPushButton(QString::fromUtf8("Выбрать файл базы для конвертации"), GroupBox1), "BitBtn1",
                    271, 16, 274, 48);
    Edit1 = Place(new QLineEdit(GroupBox1), "Edit1", 24, 70, 450, 23);
    BitBtn2 = Place(new QPushButton(QString::fromUtf8("Начать"), GroupBox1), "BitBtn2", 480, 70, 66, 54);
    ProgressBar1 = Place(new QProgressBar(GroupBox1), "ProgressBar1", 24, 102, 450, 22);
    Label1 = Place(new QLabel(QString::fromUtf8("Новый файл"), GroupBox1), "Label1", 24, 136, 70, 15);
    Edit2 = Place(new QLineEdit(GroupBox1), "Edit2", 100, 130, 445, 23);

    // Every control gets the font itself: under a style sheet a parent's font
    // does not reach its children.
    for (QWidget* w : findChildren<QWidget*>()) w->setFont(font());

    RadioButton1->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
        w->setCursor(Qt::PointingHandCursor);
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    BitBtn1->setIcon(QIcon(":/auric/open.png"));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn2->setIcon(QIcon(":/auric/start.png"));
    BitBtn2->setIconSize(QSize(16, 16));

    BitBtn2->setDefault(true);  // Enter starts (see keyPressEvent)
    setAcceptDrops(true);

    connect(RadioButton1, &QRadioButton::clicked, this, &FormMain::RadioButton1Click);
    // The second direction empties the boxes too, so that a file chosen for
    // one direction is never converted the other way.
    connect(RadioButton2, &QRadioButton::clicked, this, &FormMain::RadioButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &FormMain::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &FormMain::BitBtn2Click);

    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Defined here because the header only forward-declares WindowJobUi, and unique_ptr needs the full
// type to delete it.
FormMain::~FormMain() = default;

QString FormMain::FilterText() const {
    return QString::fromUtf8(RadioButton1->isChecked() ? kFilterDesktop : kFilterMobile);
}

void FormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EmptyEditBoxes();
    // exchange empties pendingOpen_ before the call, so a later show does not bring the same file
    // back.
    if (!pendingOpen_.isEmpty()) OpenFile(std::exchange(pendingOpen_, QString()));
}

void FormMain::OpenFile(const QString& path) {
    if (jobRunning_) return;
    if (!isVisible()) {
        pendingOpen_ = path;  // showing the window empties the boxes first
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const bool toDesktop = DirectionForSource(absolute) == ConversionDirection::AndroidToWindows;
    (toDesktop ? RadioButton2 : RadioButton1)->setChecked(true);
    // setChecked does not emit clicked, so RadioButton1Click does not run on this path. The
    // destination shown for an earlier source no longer applies and is cleared.
    Edit1->setText(absolute);
    Edit2->clear();
}

// An empty result means refuse. Just one local file with a .bbp or .bbpn name passes, and none
// while a job runs. Both drag handlers ask, so a job begun between entering and dropping is caught
// too.
QString FormMain::DroppedFile(const QMimeData* data) const {
    if (jobRunning_ || !data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile() || !IsDatabaseFileName(url.toLocalFile())) return {};
    return url.toLocalFile();
}

void FormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FormMain::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    OpenFile(path);
}

// A plain QWidget does not act on a default button as QDialog does, so Enter is handled here. The
// jobRunning_ test keeps this path from pressing BitBtn2 while it means stop.
void FormMain::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !jobRunning_ && BitBtn2->isEnabled()) {
        BitBtn2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormMain::closeEvent(QCloseEvent* event) {
    if (!jobRunning_) {
        QWidget::closeEvent(event);
        return;
    }
    // The job runs inside this window's event processing: the window closes
    // once the job has stopped and handled its partial result.
    event->ignore();
    if (ConfirmStop()) closeWhenDone_ = true;
}

// After the first yes the flag answers without a new question. A no leaves the job running, and
// the next attempt asks again. RunJob resets the flag.
bool FormMain::ConfirmStop() {
    if (stopRequested_) return true;
    stopRequested_ = dialogs_.AskYesNo(this, QString::fromUtf8(texts::kAppTitle), QString::fromUtf8(kStopQuestion));
    return stopRequested_;
}

void FormMain::SetJobControls(bool copying) {
    copying_ = copying;
    BitBtn1->setEnabled(!copying);
    RadioButton1->setEnabled(!copying);
    RadioButton2->setEnabled(!copying);
    BitBtn2->setEnabled(true);
    // The button keeps the form's 66-pixel width: "Остановить" fits only
    // without the start icon and, in large fonts, a point or two smaller.
    BitBtn2->setIcon(copying ? QIcon() : QIcon(":/auric/start.png"));
    BitBtn2->setText(QString::fromUtf8(copying ? kStopText : kStartText));
    FitButtonText(*BitBtn2);
}

void FormMain::FitButtonText(QPushButton& button) {
    QFont font = button.parentWidget()->font();
    const int room = button.width() - 8;  // the frame and a little air on each side
    while (QFontMetrics(font).horizontalAdvance(button.text()) > room && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button.setFont(font);
}

void FormMain::EmptyEditBoxes() {
    Edit1->clear();
    Edit2->clear();
}

void FormMain::RadioButton1Click() { EmptyEditBoxes(); }

// OpenDialog1 exists only while it is open. Its folder view runs a thread
// of its own and watches the folder it shows, which is the folder the job
// then writes in: a second thread makes the kernel count references on every
// write to the destination, and the watch makes it look at the folder on
// each; together they made a window job over 10% slower than the same job on
// the command line. The folder it was left in is where it opens next time.
void FormMain::BitBtn1Click() {
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDialog1");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!dialogFolder_.isEmpty()) dialog.setDirectory(dialogFolder_);
    dialog.setNameFilters({QtNameFilter(FilterText()), QString::fromUtf8(kFilterAll)});
    OpenDialog1 = &dialog;
    const std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    OpenDialog1 = nullptr;
    dialogFolder_ = dialog.directory().absolutePath();
    if (chosen) Edit1->setText(*chosen);
}

void FormMain::BitBtn2Click() {
    if (copying_) {
        ConfirmStop();
        return;
    }
    // Before the copy (the replace question is open) there is nothing to stop
    // yet, and a second job must not start.
    if (jobRunning_) return;
    RunJob();
    // By now RunJob has cleared jobRunning_, so closeEvent lets the window go.
    if (closeWhenDone_) close();
}

void FormMain::RunJob() {
    jobRunning_ = true;
    // Cleared before the job starts; a yes given to an earlier job would otherwise count for this
    // one.
    stopRequested_ = false;
    jobUi_->BeginJob();
    const ConversionDirection direction =
        RadioButton1->isChecked() ? ConversionDirection::WindowsToAndroid : ConversionDirection::AndroidToWindows;
    try {
        ConversionJob job(mobile_, desktop_, *jobUi_);
        job.SetDestinationCheck(check_);
        job.Run(direction, Edit1->text().toStdString());
    } catch (const std::exception& e) {
        // Caught here so that jobRunning_ is still cleared after a failure; left true, it would
        // block new jobs, drops and closing.
        dialogs_.Error(this, QString::fromStdString(e.what()));
    }
    jobRunning_ = false;
}

}  // namespace baselift
