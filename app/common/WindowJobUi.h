#pragma once
// The conversion job's view of the window, for either drawing of it.
//
// The job reports every record; the window shows and repaints at most once
// a frame (16 ms) and always at the end of a phase, so that a job in the
// window runs at the command line's speed and still looks smooth. The bar
// is drawn as PresentProgress says; the completion box gains the counts
// the job's reports add up to.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/common/FormMainView.h"
#include "job/JobTally.h"
#include "job/JobUi.h"

namespace baselift {

class FormMainLogic;

class WindowJobUi : public JobUi {
public:
    WindowJobUi(FormMainView& view, FormMainLogic& form) : view_(view), form_(form) {}

    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    // Counted, and kept for the list the completion box is followed by.
    void PlayerSkipped(const SkippedPlayer& player) override;
    void SetCaption(const std::string& caption) override;
    void SetProgressMax(int64_t max) override;
    void SetProgressPosition(int64_t position) override;
    void SetDestinationText(const std::string& path) override;
    void SetControlsEnabled(bool enabled) override;
    void ProcessEvents() override;
    bool StopRequested() override;
    // Kept for the completion box, which says it last.
    void ShowNotice(const std::string& text) override { notice_ = text; }
    // Counted for the completion box, and kept for the list after it.
    void ShowValueChanged(const ValueChange& change) override {
        tally_.OnValueChanged();
        changes_.push_back(change);
    }
    void ShowInFileManager(const std::string& path) override;

    // Forgets the counts and the remark of an earlier job.
    void BeginJob() {
        tally_ = {};
        notice_.clear();
        skipped_.clear();
        changes_.clear();
        destination_.clear();
    }

    // One frame: the least time between two rounds of event processing.
    static constexpr std::chrono::milliseconds kFrame{16};
    // The least time between two redraws of the progress bar's count: a
    // redraw every frame cost the job several per cent against the command
    // line, and a count a person reads changes often enough ten times a
    // second. Events are still processed every frame.
    static constexpr std::chrono::milliseconds kRedraw{100};

private:
    using Clock = std::chrono::steady_clock;
    void ShowProgress();

    FormMainView& view_;
    FormMainLogic& form_;
    std::string phase_;  // the caption less the program's title
    int64_t max_ = 0;
    int64_t position_ = 0;
    bool eventsProcessed_ = false;  // sinceEvents_ is set
    bool progressShown_ = false;    // sinceShown_ is set
    Clock::time_point sinceEvents_;
    Clock::time_point sinceShown_;
    JobTally tally_;
    std::string notice_;
    std::vector<SkippedPlayer> skipped_;
    std::vector<ValueChange> changes_;
    std::string destination_;
};

}  // namespace baselift
