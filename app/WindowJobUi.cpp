/*
 * Carries a running conversion job's reports to FormMain and its dialogs, and brings the user's
 * answers back to the job. Captions, positions and messages also feed a tally, whose counts end up
 * in the completion box. SetProgressMax begins a count and fixes its scale, SetProgressPosition
 * moves it, and ProcessEvents lets Qt handle clicks in between, which is how a request to stop
 * gets through.
 */
#include "app/WindowJobUi.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <climits>

#include "app/Unit_main.h"
#include "app/WindowDialogs.h"
#include "job/JobTexts.h"

namespace baselift {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// "Baselift - копируем базу партий" -> "копируем базу партий"
std::string PhaseOf(const std::string& caption) {
    const std::string prefix = std::string(texts::kAppTitle) + " - ";
    return caption.rfind(prefix, 0) == 0 ? caption.substr(prefix.size()) : caption;
}

}  // namespace

bool WindowJobUi::AskYesNo(const std::string& caption, const std::string& text) {
    return dialogs_.AskYesNo(&form_, Q(caption), Q(text));
}

void WindowJobUi::ShowInformation(const std::string& caption, const std::string& text) {
    QString shown = Q(text);
    // Only a text that begins with the completion message gets the tally's counts; other boxes are
    // shown as given.
    if (text.rfind(texts::kDoneText, 0) == 0)
        shown += "\n" + QString::fromUtf8("Скопировано: ") + Q(DescribeCounts(tally_.Counts())) + ".";
    dialogs_.Information(&form_, Q(caption), shown);
}

void WindowJobUi::ShowMessage(const std::string& text) {
    tally_.OnMessage(text);
    dialogs_.Message(&form_, Q(text));
}

void WindowJobUi::SetCaption(const std::string& caption) {
    tally_.OnCaption(caption);
    // The bare program title means that no phase is running: ShowProgress then hides the bar's
    // text.
    phase_ = caption == texts::kAppTitle ? std::string() : PhaseOf(caption);
    form_.setWindowTitle(Q(caption));
}

void WindowJobUi::SetProgressMax(int64_t max) {
    max_ = std::max<int64_t>(max, 0);
    position_ = 0;
    // A maximum of 5,000,000,000 gives a scale of 4: half of it is still above INT_MAX, a quarter,
    // 1,250,000,000, is not.
    scale_ = 1;
    while (max_ / scale_ > INT_MAX) scale_ *= 2;
    ShowProgress();
}

void WindowJobUi::SetProgressPosition(int64_t position) {
    position_ = position;
    tally_.OnPosition(position);
    // A phase's start and end are shown at once; the steps between at the
    // next frame.
    if (position == 0 || position >= max_) ShowProgress();
}

void WindowJobUi::ShowProgress() {
    QProgressBar& bar = *form_.ProgressBar1;
    // The text first: whoever watches the value sees the text that goes with it.
    if (phase_.empty()) {
        if (bar.isTextVisible()) bar.setTextVisible(false);
    } else {
        const int64_t shown = std::clamp<int64_t>(position_, 0, max_);
        const int64_t percent = max_ == 0 ? 100 : shown * 100 / max_;
        bar.setFormat(Q(phase_) + QString::fromUtf8(": %1 из %2 (%3 %)").arg(shown).arg(max_).arg(percent));
        if (!bar.isTextVisible()) bar.setTextVisible(true);
    }
    // No records: a full bar rather than Qt's busy animation of an empty range.
    const int maximum = max_ == 0 ? 1 : static_cast<int>(max_ / scale_);
    // Without records the range is 0 to 1, so 1 fills the bar during a phase and 0 leaves it empty
    // at rest.
    const int value = max_ == 0 ? (phase_.empty() ? 0 : 1) : static_cast<int>(std::clamp<int64_t>(position_, 0, max_) / scale_);
    if (bar.maximum() != maximum) bar.setMaximum(maximum);
    bar.setValue(value);
}

void WindowJobUi::SetDestinationText(const std::string& path) { form_.Edit2->setText(Q(path)); }

void WindowJobUi::SetControlsEnabled(bool enabled) {
    form_.SetJobControls(!enabled);
}

void WindowJobUi::ProcessEvents() {
    // The end of a phase passes both time limits, or its last count could stay undrawn.
    const bool phaseEnd = position_ >= max_;
    if (!phaseEnd && sinceEvents_.isValid() && sinceEvents_.elapsed() < kFrameMs) return;
    if (phaseEnd || !sinceShown_.isValid() || sinceShown_.elapsed() >= kRedrawMs) {
        ShowProgress();
        sinceShown_.start();
    }
    // A click on stop is handled inside this call, its question included; the timer starts
    // afterwards, so that time is not counted.
    QCoreApplication::processEvents();
    sinceEvents_.start();
}

bool WindowJobUi::StopRequested() {
    return form_.StopRequested();
}

void WindowJobUi::ShowInFileManager(const std::string& path) { dialogs_.ShowInFileManager(Q(path)); }

}  // namespace baselift
