#pragma once
// The conversion job's view of FormMain.
//
// The job reports every record; the window shows and repaints at most once
// a frame (16 ms) and always at the end of a phase, so that a job in the
// window runs at the command line's speed and still looks smooth. The bar's
// text is the phase, "n из N" and the percentage; a phase without records
// shows a full bar.

#include <QElapsedTimer>
#include <cstdint>
#include <string>

#include "job/JobTally.h"
#include "job/JobUi.h"

namespace baselift {

class FormMain;
class WindowDialogs;

class WindowJobUi : public JobUi {
public:
    WindowJobUi(FormMain& form, WindowDialogs& dialogs) : form_(form), dialogs_(dialogs) {}

    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void SetCaption(const std::string& caption) override;
    void SetProgressMax(int64_t max) override;
    void SetProgressPosition(int64_t position) override;
    void SetDestinationText(const std::string& path) override;
    void SetControlsEnabled(bool enabled) override;
    void ProcessEvents() override;
    bool StopRequested() override;
    void ShowInFileManager(const std::string& path) override;

    // Forgets the counts of an earlier job.
    void BeginJob() { tally_ = {}; }

    // One frame: the least time between two rounds of event processing.
    static constexpr int kFrameMs = 16;
    // The least time between two redraws of the progress bar's count: a
    // redraw every frame cost the job several per cent against the command
    // line, and a count a person reads changes often enough ten times a
    // second. Events are still processed every frame.
    static constexpr int kRedrawMs = 100;

private:
    void ShowProgress();

    FormMain& form_;
    WindowDialogs& dialogs_;
    std::string phase_;  // the caption less the program's title
    int64_t max_ = 0;
    int64_t position_ = 0;
    // A progress bar holds an int: counts past its range are scaled down.
    int64_t scale_ = 1;
    QElapsedTimer sinceEvents_;
    QElapsedTimer sinceShown_;
    JobTally tally_;
};

}  // namespace baselift
