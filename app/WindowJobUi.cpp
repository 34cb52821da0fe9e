#include "app/WindowJobUi.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <climits>

#include "app/Unit_main.h"
#include "app/WindowDialogs.h"

namespace baselift {
namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

bool WindowJobUi::AskYesNo(const std::string& caption, const std::string& text) {
    return dialogs_.AskYesNo(&form_, Q(caption), Q(text));
}

void WindowJobUi::ShowInformation(const std::string& caption, const std::string& text) {
    dialogs_.Information(&form_, Q(caption), Q(text));
}

void WindowJobUi::ShowMessage(const std::string& text) { dialogs_.Message(&form_, Q(text)); }

void WindowJobUi::SetCaption(const std::string& caption) { form_.setWindowTitle(Q(caption)); }

void WindowJobUi::SetProgressMax(int64_t max) {
    scale_ = 1;
    while (max / scale_ > INT_MAX) scale_ *= 2;
    form_.ProgressBar1->setMaximum(static_cast<int>(max / scale_));
}

void WindowJobUi::SetProgressPosition(int64_t position) {
    form_.ProgressBar1->setValue(static_cast<int>(std::min<int64_t>(position / scale_, INT_MAX)));
}

void WindowJobUi::SetDestinationText(const std::string& path) { form_.Edit2->setText(Q(path)); }

void WindowJobUi::SetControlsEnabled(bool enabled) {
    form_.BitBtn1->setEnabled(enabled);
    form_.BitBtn2->setEnabled(enabled);
    form_.RadioButton1->setEnabled(enabled);
    form_.RadioButton2->setEnabled(enabled);
}

void WindowJobUi::ProcessEvents() { QCoreApplication::processEvents(); }

void WindowJobUi::ShowInFileManager(const std::string& path) { dialogs_.ShowInFileManager(Q(path)); }

}  // namespace baselift
