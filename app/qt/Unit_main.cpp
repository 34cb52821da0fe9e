/*
 * Draws the main window with Qt widgets at fixed places and passes what the user does to logic_,
 * which answers through the private FormMainView methods implemented here. Clicks, drops, Enter,
 * showing and closing go one way; captions, paths, progress, questions and file choices come back
 * the other. Text crosses that border as UTF-8 std::string and becomes QString on the Qt side.
 * Modal boxes, dialogs and stored settings go through dialogs_ rather than being run here.
 * ProcessEvents lets new events reach logic_ while an earlier call into it is still going on.
 */
#include "app/qt/Unit_main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "app/common/FormLayout.h"
#include "app/qt/ListDialog.h"
#include "app/common/WindowTexts.h"
#include "job/JobTexts.h"

namespace baselift {
namespace {

namespace layout = form_layout;
namespace t = window_texts;

// Both overloads read the bytes as UTF-8, and toStdString() writes UTF-8 back, so Russian texts
// and paths survive the round trip.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// "Segoe UI" 9 pt where installed, else the closest sans-serif at hand, as
// large as lets the longest captions fit.
QFont WindowFont() {
    QFont font;
    font.setFamilies({layout::kFontFamily, "Selawik", "Liberation Sans", "Arimo", "DejaVu Sans"});
    // The callback resizes `font` itself to measure with it, so the outer setPointSizeF is needed
    // to leave the size returned, not the one tried last.
    font.setPointSizeF(layout::FittingPointSize(layout::kFontPoints, layout::kLeastFontPoints, layout::kFontStep,
                                                [&](double size) {
                                                    font.setPointSizeF(size);
                                                    const QFontMetrics fm(font);
                                                    // One caption too wide refuses the size: a text 120
                                                    // pixels wide with room for 110 fails, however well
                                                    // the others fit.
                                                    for (const layout::Fit& f : layout::kFits)
                                                        if (fm.horizontalAdvance(Q(f.text)) > f.room) return false;
                                                    return true;
                                                }));
    return font;
}

// Returns the pointer with its own type, so that a control is created, named, placed and stored in
// one expression.
template <typename W>
W* Place(W* w, const char* name, const layout::Rect& r) {
    w->setObjectName(name);
    w->setGeometry(r.left, r.top, r.width, r.height);
    return w;
}

}  // namespace

// logic_ receives *this as its view before the body has created any control. Until then the
// control pointers hold nothing usable, so view methods that touch them must not be called from
// the initialisers.
FormMain::FormMain(MobileEditionStore& mobile, DesktopStore& desktop, WindowDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      logic_(*this, mobile, desktop) {
    setObjectName("FormMain");
    setWindowTitle(Q(texts::kAppTitle));
    setFont(WindowFont());
    setFixedSize(layout::kClientWidth, layout::kClientHeight);

    // GroupBox1 is the parent of the controls below, so their rectangles count from its corner,
    // not the window's. Qt deletes them along with their parents.
    GroupBox1 = Place(new QGroupBox(this), "GroupBox1", layout::kGroupBox1);
    RadioButton1 = Place(new QRadioButton(Q(t::kDesktopToMobile), GroupBox1), "RadioButton1", layout::kRadioButton1);
    RadioButton2 = Place(new QRadioButton(Q(t::kMobileToDesktop), GroupBox1), "RadioButton2", layout::kRadioButton2);
    BitBtn1 = Place(new QPushButton(Q(t::kChooseFile), GroupBox1), "BitBtn1", layout::kBitBtn1);
    Edit1 = Place(new QLineEdit(GroupBox1), "Edit1", layout::kEdit1);
    BitBtn2 = Place(new QPushButton(Q(t::kStart), GroupBox1), "BitBtn2", layout::kBitBtn2);
    ProgressBar1 = Place(new QProgressBar(GroupBox1), "ProgressBar1", layout::kProgressBar1);
    Label1 = Place(new QLabel(Q(t::kNewFile), GroupBox1), "Label1", layout::kLabel1);
    Edit2 = Place(new QLineEdit(GroupBox1), "Edit2", layout::kEdit2);

    // Every control gets the font itself: under a style sheet a parent's font
    // does not reach its children.
    for (QWidget* w : findChildren<QWidget*>()) w->setFont(font());

    // The two radio buttons share a parent and so exclude each other; checking one clears the
    // other.
    RadioButton1->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(BitBtn2)})
        w->setCursor(Qt::PointingHandCursor);
    // Both paths can be selected and copied but not typed over; they change through SetSourceText
    // and SetDestinationText.
    Edit1->setReadOnly(true);
    Edit2->setReadOnly(true);
    ProgressBar1->setMinimum(0);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    BitBtn1->setIcon(QIcon(":/auric/open.png"));
    BitBtn1->setIconSize(QSize(layout::kChooseImage, layout::kChooseImage));
    BitBtn2->setIcon(QIcon(":/auric/start.png"));
    BitBtn2->setIconSize(QSize(layout::kStartImage, layout::kStartImage));

    BitBtn2->setDefault(true);  // Enter starts (see keyPressEvent)
    setAcceptDrops(true);

    // clicked comes from the user's click and not from setChecked, so SelectDirection can switch
    // the buttons without DirectionClicked being called in return.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { logic_.DirectionClicked(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { logic_.DirectionClicked(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { logic_.ChooseFileClicked(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { logic_.StartClicked(); });

    // Centred on the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// logic_ is destroyed while the controls still exist: members go first, and QWidget's destructor
// deletes the children afterwards.
FormMain::~FormMain() = default;

QString FormMain::FilterText() const { return Q(logic_.FilterText()); }

void FormMain::OpenFile(const QString& path) { logic_.OpenFile(path.toStdString()); }

// Qt can send this event more than once in a window's life, so Shown() may be called again after
// the first time.
void FormMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    logic_.Shown();
}

// Keeps one entry for each URL, in order, with an empty string for one that is not a local file. A
// local /a/x dropped together with a web link gives {"/a/x", ""}, so the number of dropped items
// is not lost. Data without URLs gives an empty list.
std::vector<std::string> FormMain::DroppedPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString() : std::string());
    return paths;
}

// Left unaccepted, the drag brings no drop event to this window.
void FormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!logic_.AcceptedDrop(DroppedPaths(event->mimeData())).empty()) event->acceptProposedAction();
}

void FormMain::dropEvent(QDropEvent* event) {
    const std::vector<std::string> paths = DroppedPaths(event->mimeData());
    // Asked afresh at the drop, not remembered from the drag's entry. Drop then gets the whole
    // list, not the path AcceptedDrop returned.
    if (logic_.AcceptedDrop(paths).empty()) return;
    event->acceptProposedAction();
    logic_.Drop(paths);
}

void FormMain::keyPressEvent(QKeyEvent* event) {
    // Qt looks for a default button only in a QDialog, and this window is a plain QWidget, so
    // Enter is handled here. Key_Enter is the one on the keypad. While the button is disabled the
    // key takes the ordinary way.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && BitBtn2->isEnabled()) {
        logic_.EnterPressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ignoring the event keeps the window open. CloseWindow() ends up here too, so a close asked for
// by logic_ also has to pass CloseRequested().
void FormMain::closeEvent(QCloseEvent* event) {
    if (logic_.CloseRequested()) QWidget::closeEvent(event);
    else event->ignore();
}

std::string FormMain::SourceText() const { return Edit1->text().toStdString(); }

void FormMain::SetSourceText(const std::string& path) { Edit1->setText(Q(path)); }

void FormMain::SetDestinationText(const std::string& path) { Edit2->setText(Q(path)); }

ConversionDirection FormMain::SelectedDirection() const {
    return RadioButton1->isChecked() ? ConversionDirection::WindowsToAndroid : ConversionDirection::AndroidToWindows;
}

// setChecked(true) on one button is enough, as the other clears itself.
void FormMain::SelectDirection(ConversionDirection direction) {
    (direction == ConversionDirection::AndroidToWindows ? RadioButton2 : RadioButton1)->setChecked(true);
}

void FormMain::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

// The start button is left out; SetStartButton looks after it.
void FormMain::SetChoiceEnabled(bool enabled) {
    BitBtn1->setEnabled(enabled);
    RadioButton1->setEnabled(enabled);
    RadioButton2->setEnabled(enabled);
}

// Enables the button in every case. The text is set before FitButtonText, which measures the text
// the button has at that moment.
void FormMain::SetStartButton(const std::string& caption, bool withImage) {
    BitBtn2->setEnabled(true);
    BitBtn2->setIcon(withImage ? QIcon(":/auric/start.png") : QIcon());
    BitBtn2->setText(Q(caption));
    FitButtonText(*BitBtn2);
}

void FormMain::FitButtonText(QPushButton& button) {
    // Starts from the parent's font, not the button's own, which an earlier long caption may have
    // shrunk. A button brought down for a long text thus returns to full size for a short one.
    QFont font = button.parentWidget()->font();
    // The frame takes part of the width: a button 120 wide with a frame of 20 leaves 100 pixels
    // for the text.
    const int room = button.width() - layout::kStartButtonFrame;
    font.setPointSizeF(layout::FittingPointSize(font.pointSizeF(), layout::kLeastButtonPoints, layout::kButtonStep,
                                                [&](double size) {
                                                    font.setPointSizeF(size);
                                                    return QFontMetrics(font).horizontalAdvance(button.text()) <= room;
                                                }));
    button.setFont(font);
}

void FormMain::ShowProgress(const ProgressShown& progress) {
    QProgressBar& bar = *ProgressBar1;
    // The text first: whoever watches the value sees the text that goes with it.
    if (progress.text.empty()) {
        if (bar.isTextVisible()) bar.setTextVisible(false);
    } else {
        bar.setFormat(Q(progress.text));
        if (!bar.isTextVisible()) bar.setTextVisible(true);
    }
    // The maximum goes before the value, because QProgressBar ignores a value outside its range:
    // at a maximum of 100, setValue(150) does nothing, but after raising it to 200 the bar moves.
    // With a maximum of 0 Qt shows a busy bar.
    if (bar.maximum() != progress.maximum) bar.setMaximum(progress.maximum);
    bar.setValue(progress.value);
}

// Clicks, keys and close requests waiting in the queue are handled inside this call, so logic_ can
// be entered again before it returns.
void FormMain::ProcessEvents() { QCoreApplication::processEvents(); }

void FormMain::CloseWindow() { close(); }

// The icon argument is dropped, as WindowDialogs::AskYesNo takes none.
bool FormMain::AskYesNo(const std::string& caption, const std::string& text, QuestionIcon) {
    return dialogs_.AskYesNo(this, Q(caption), Q(text));
}

void FormMain::Information(const std::string& caption, const std::string& text) {
    dialogs_.Information(this, Q(caption), Q(text));
}

void FormMain::Message(const std::string& text) { dialogs_.Message(this, Q(text)); }

void FormMain::Error(const std::string& text) { dialogs_.Error(this, Q(text)); }

// OpenDialog1 exists only while it is open. Its folder view runs a thread
// of its own and watches the folder it shows, which is the folder the job
// then writes in: a second thread makes the kernel count references on every
// write to the destination, and the watch makes it look at the folder on
// each; together they made a window job over 10% slower than the same job on
// the command line. It opens in `folder`, the one last used.
std::optional<std::string> FormMain::ChooseFile(const std::vector<FileFilter>& filters, const std::string& folder) {
    QFileDialog dialog(this);
    dialog.setObjectName("OpenDialog1");
    dialog.setFileMode(QFileDialog::ExistingFile);
    // With no folder given, Qt's own choice of starting folder stands.
    if (!folder.empty()) dialog.setDirectory(Q(folder));
    QStringList names;  // Qt's filters are the descriptions, which name their patterns
    for (const FileFilter& f : filters) names << Q(f.text);
    dialog.setNameFilters(names);
    // Points at a local object, so it must be null again before the function returns and the
    // dialog is destroyed.
    OpenDialog1 = &dialog;
    const std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    OpenDialog1 = nullptr;
    if (!chosen) return std::nullopt;
    return chosen->toStdString();
}

std::optional<std::string> FormMain::ChooseSaveFile(const std::string& caption, const std::string& proposed,
                                                    const std::vector<FileFilter>& filters, bool confirmReplace) {
    QFileDialog dialog(this, Q(caption));
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks by default before an existing file is chosen; this option leaves the choice without
    // that question.
    if (!confirmReplace) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList names;
    for (const FileFilter& f : filters) names << Q(f.text);
    dialog.setNameFilters(names);
    // A proposed name with a full path also sets the folder the dialog opens in.
    dialog.selectFile(Q(proposed));
    const std::optional<QString> chosen = dialogs_.ChooseFile(dialog);
    if (!chosen) return std::nullopt;
    return chosen->toStdString();
}

void FormMain::ShowList(const std::string& caption, const std::string& heading, const std::vector<std::string>& columns,
                        const std::vector<std::vector<std::string>>& rows, const std::function<void()>& save) {
    // The dialog lives on the stack, so Run has to block until it is closed.
    ListDialog dialog(this, Q(caption), Q(heading), columns, rows, save);
    dialogs_.Run(dialog);
}

std::string FormMain::StoredSetting(const std::string& key) const { return dialogs_.Setting(Q(key)).toStdString(); }

void FormMain::StoreSetting(const std::string& key, const std::string& value) { dialogs_.SetSetting(Q(key), Q(value)); }

void FormMain::ShowInFileManager(const std::string& path) { dialogs_.ShowInFileManager(Q(path)); }

}  // namespace baselift
