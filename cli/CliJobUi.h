#pragma once
// The conversion job's window, on a terminal or in a pipe.
//
// Progress goes to stderr: a bar with the phase caption on a terminal, one
// line per phase otherwise. The bar starts each phase at 0 %, shows at most
// 100 % whatever position it is given, is redrawn at most every 100 ms (and
// always at the start and the end of a phase, so a slow terminal is not
// flooded), and its line is ended before anything else is printed. The replace question is asked on a terminal and
// answered by --yes; without either the answer is No and the command ends
// with "not confirmed". A partial file an earlier job left is replaced with
// the same question on a terminal, and with a notice otherwise. The
// completion text goes to stdout.

#include <chrono>
#include <cstdio>
#include <string>

#include "job/JobTally.h"
#include "job/JobUi.h"

namespace baselift::cli {

class CliJobUi : public JobUi {
public:
    CliJobUi(bool assumeYes, bool interactive, std::FILE* out, std::FILE* err)
        : assumeYes_(assumeYes), interactive_(interactive), out_(out), err_(err) {}

    bool AskYesNo(const std::string& caption, const std::string& text) override;
    // Asked on a terminal without --yes; otherwise the notice is printed
    // (also with -q: a file is replaced) and the answer is Yes.
    bool ConfirmLeftover(const std::string& caption, const std::string& question, const std::string& notice) override;
    void ShowInformation(const std::string& caption, const std::string& text) override;
    void ShowMessage(const std::string& text) override;
    void PlayerSkipped(const SkippedPlayer&) override { tally_.OnPlayerSkipped(); }
    // Printed also with -q: it says who may read the new file.
    void ShowNotice(const std::string& text) override;
    // Printed also with -q, and counted.
    void ShowValueChanged(const ValueChange& change) override;
    void SetCaption(const std::string& caption) override;
    void SetProgressMax(int64_t max) override;
    void SetProgressPosition(int64_t position) override;
    void SetDestinationText(const std::string& path) override;
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override {}
    // True once SIGINT or SIGTERM arrived (see StopSignals.h).
    bool StopRequested() override;
    void ShowInFileManager(const std::string&) override {}  // not part of the command-line job

    // -q: no progress, destination or completion texts; rejected players and
    // errors are still shown.
    void SetQuiet(bool quiet) { quiet_ = quiet; }

    // True when the replace question was answered No or could not be asked.
    bool ReplaceRefused() const { return refused_; }
    void FinishProgressLine();
    // What the job copied so far.
    JobCounts Counts() const { return tally_.Counts(); }

private:
    void DrawBar(bool force);

    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    bool assumeYes_;
    bool interactive_;
    std::FILE* out_;
    std::FILE* err_;
    bool refused_ = false;
    bool quiet_ = false;
    std::string caption_;
    int64_t max_ = 0;
    int64_t position_ = 0;
    int lastPermille_ = -1;
    Clock::time_point lastDrawn_{};
    bool barShown_ = false;
    JobTally tally_;
};

}  // namespace baselift::cli
