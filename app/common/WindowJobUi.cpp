/*
 * Passes a job's reports on to the window while counting them for the completion box. The phase,
 * maximum and position are kept here and the bar is drawn from them; whether a stop was requested
 * is the form's to say. Between a phase's start and end, drawing and event handling wait until
 * ProcessEvents finds them due.
 */
#include "app/common/WindowJobUi.h"

#include <algorithm>

#include "app/common/FormMainLogic.h"
#include "app/common/JobDisplay.h"
#include "job/JobTexts.h"

namespace baselift {

bool WindowJobUi::AskYesNo(const std::string& caption, const std::string& text) {
    return view_.AskYesNo(caption, text, QuestionIcon::Information);
}

void WindowJobUi::ShowInformation(const std::string& caption, const std::string& text) {
    view_.Information(caption, InformationText(text, tally_.Counts(), notice_));
    // Any text but the completion one stops here, so the lists never follow another message.
    if (text.rfind(texts::kDoneText, 0) != 0) return;
    if (!skipped_.empty()) form_.ShowSkippedPlayers(skipped_, destination_);
    if (!changes_.empty()) form_.ShowValueChanges(changes_, destination_);
}

void WindowJobUi::PlayerSkipped(const SkippedPlayer& player) {
    tally_.OnPlayerSkipped();
    skipped_.push_back(player);
}

void WindowJobUi::ShowMessage(const std::string& text) {
    view_.Message(text);
}

void WindowJobUi::SetCaption(const std::string& caption) {
    tally_.OnCaption(caption);
    phase_ = PhaseOf(caption);
    view_.SetCaption(caption);
}

void WindowJobUi::SetProgressMax(int64_t max) {
    max_ = std::max<int64_t>(max, 0);
    // Reset before drawing, or the previous phase's count would show against the new maximum.
    position_ = 0;
    ShowProgress();
}

void WindowJobUi::SetProgressPosition(int64_t position) {
    position_ = position;
    tally_.OnPosition(position);
    // A phase's start and end are shown at once; the steps between at the
    // next frame.
    if (position == 0 || position >= max_) ShowProgress();
}

void WindowJobUi::ShowProgress() { view_.ShowProgress(PresentProgress(phase_, position_, max_)); }

void WindowJobUi::SetDestinationText(const std::string& path) {
    destination_ = path;
    view_.SetDestinationText(path);
}

// Disabled controls mean that copying is under way, hence the negation.
void WindowJobUi::SetControlsEnabled(bool enabled) { form_.SetCopying(!enabled); }

void WindowJobUi::ProcessEvents() {
    // With a maximum of 0 this holds from the start, so a phase without records is not throttled.
    const bool phaseEnd = position_ >= max_;
    const Clock::time_point now = Clock::now();
    if (!phaseEnd && eventsProcessed_ && now - sinceEvents_ < kFrame) return;
    // A call 20 ms after the last round handles events but leaves the bar alone until 100 ms have
    // passed since its last redraw here.
    if (phaseEnd || !progressShown_ || now - sinceShown_ >= kRedraw) {
        ShowProgress();
        sinceShown_ = now;
        progressShown_ = true;
    }
    view_.ProcessEvents();
    // The clock is read again because `now` predates the event handling, whose duration would
    // otherwise count toward the next frame.
    sinceEvents_ = Clock::now();
    eventsProcessed_ = true;
}

bool WindowJobUi::StopRequested() { return form_.StopRequested(); }

void WindowJobUi::ShowInFileManager(const std::string& path) { view_.ShowInFileManager(path); }

}  // namespace baselift
