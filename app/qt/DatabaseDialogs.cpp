/*
 * Connects the database engine's blocking questions and notices to Qt windows. The password window
 * and the wait window are built once and reused, so each is reset before it is shown again. A
 * password or repair question halts the caller until it is answered, and the answer also passes
 * through window_ or repair_, which the main window can consult later. The wait window does not
 * block: the caller shows it, reports percentages while it works, and closes it. An abort reaches
 * the caller only as the result of such a report.
 */
#include "app/qt/DatabaseDialogs.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "job/JobTexts.h"
#include "platform/SecretMemory.h"

namespace baselift {
namespace {
namespace t = nev_dialog_texts;
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// Takes only the caption, label and button texts here. The question depends on the file and on an
// earlier refusal, so Show must fill TopLabel before each exec.
PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("PasswordDialog");
    const PasswordWindowTexts shown = PasswordWindow::Texts("", false);
    setWindowTitle(Q(shown.caption.c_str()));
    setModal(true);
    TopLabel = new QLabel(this);
    TopLabel->setWordWrap(true);
    TopLabel->setTextFormat(Qt::PlainText);  // a file name is shown as it is, never as markup
    PasswordLabel = new QLabel(Q(shown.label.c_str()), this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName("PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);  // one "*" (or bullet) per character
    OkButton = new QPushButton(Q(shown.ok.c_str()), this);
    // Enter in the edit box then accepts the dialog.
    OkButton->setDefault(true);
    CancelButton = new QPushButton(Q(shown.cancel.c_str()), this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(TopLabel, 0, 0, 1, 2);
    grid->addWidget(PasswordLabel, 1, 0);
    grid->addWidget(PasswordEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    setFixedWidth(360);
}

void PasswordDialog::Show(const PasswordWindowTexts& shown) { TopLabel->setText(QString::fromStdString(shown.question)); }

QString PasswordDialog::Password() const { return PasswordEdit->text(); }

void PasswordDialog::Clear() { PasswordEdit->clear(); }

WaitDialog::WaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("WaitDialog");
    setWindowTitle(Q(t::kWaitCaption));
    TextLabel = new QLabel(Q(t::kWaitRepairing), this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 100);
    AbortButton = new QPushButton(Q(t::kAbort), this);
    BackgroundButton = new QPushButton(Q(t::kBackgroundMode), this);
    // Only records the wish: the window stays open, and the work goes on until its next
    // WaitProgress returns false.
    connect(AbortButton, &QPushButton::clicked, this, [this] { abortRequested_ = true; });
    connect(BackgroundButton, &QPushButton::clicked, this, &QWidget::hide);

    auto* column = new QVBoxLayout(this);
    column->addWidget(TextLabel);
    column->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AbortButton);
    buttons->addWidget(BackgroundButton);
    column->addLayout(buttons);
    setFixedWidth(360);
}

void WaitDialog::Reset() {
    // An abort left from an earlier run would otherwise stop the next one at its first progress
    // report.
    abortRequested_ = false;
    Progress->setValue(0);
}

// The unique_ptrs own both dialogs even when a parent is given, so this object must be destroyed
// before that parent, which deletes its remaining children itself.
QtDatabaseDialogs::QtDatabaseDialogs(QWidget* parent)
    : parent_(parent),
      password_(std::make_unique<PasswordDialog>(parent)),
      wait_(std::make_unique<WaitDialog>(parent)) {}

QtDatabaseDialogs::~QtDatabaseDialogs() = default;

bool QtDatabaseDialogs::AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) {
    password_->Clear();
    password_->Show(PasswordWindow::Texts(fileName, wrongBefore));
    // On a cancel the caller's string is left untouched.
    if (!window_.Answered(password_->exec() == QDialog::Accepted)) return false;
    // The typed text goes once, as UTF-8, into the caller's string; the
    // copies made on the way (the QString, its UTF-8 bytes) are overwritten
    // and the line edit emptied. What the line edit itself held is freed by
    // Qt as it is.
    QString typed = password_->Password();
    QByteArray utf8 = typed.toUtf8();
    // Wiped before appending, so that an earlier attempt does not stay in front of the new text.
    // The length passed on is in bytes: six Cyrillic letters give 12.
    platform::WipeSecret(password);
    platform::AppendSecret(password, std::string_view(utf8.constData(), size_t(utf8.size())));
    utf8.fill('\0');
    typed.fill(QChar(0));
    password_->Clear();
    return true;
}

bool QtDatabaseDialogs::AskRepair() {
    // Any result other than Yes counts as declined.
    return repair_.Answered(QMessageBox::question(parent_, Q(texts::kAppTitle), Q(t::kRepairQuestion),
                                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes);
}

void QtDatabaseDialogs::ShowOldFormat() {
    QMessageBox::information(parent_, Q(texts::kAppTitle), Q(t::kOldFormat), QMessageBox::Ok);
}

void QtDatabaseDialogs::ShowRepairLog(const std::string& log) {
    QMessageBox::warning(parent_, Q(texts::kAppTitle), QString::fromStdString(log), QMessageBox::Ok);
}

void QtDatabaseDialogs::ShowWait() {
    wait_->Reset();
    wait_->show();
    // Lets the window be drawn now, as the caller goes on working without returning to the event
    // loop.
    QCoreApplication::processEvents();
}

bool QtDatabaseDialogs::WaitProgress(int percent) {
    // QProgressBar ignores a value outside its range, so 105 would leave the bar where it was.
    wait_->Progress->setValue(percent);
    QCoreApplication::processEvents();  // lets Abort and Background Mode be pressed
    return !wait_->AbortRequested();
}

void QtDatabaseDialogs::CloseWait() { wait_->hide(); }

}  // namespace baselift
