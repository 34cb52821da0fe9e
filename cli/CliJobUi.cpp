#include "cli/CliJobUi.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "cli/StopSignals.h"
#include "cli/YesAnswer.h"
#include "job/JobTexts.h"
#include "platform/TerminalText.h"

namespace baselift::cli {

bool CliJobUi::AskYesNo(const std::string& caption, const std::string& text) {
    if (assumeYes_) return true;
    if (!interactive_) {
        refused_ = true;
        return false;
    }
    // The question's own line break is LF CR; a terminal shows it as one.
    std::string shown;
    for (char c : text)
        if (c != '\r') shown += c;
    // The question names the destination: a file name may hold control characters.
    std::fprintf(err_, "%s\n%s [д/Н] ", caption.c_str(), platform::TerminalSafeLines(shown).c_str());
    std::fflush(err_);
    std::string answer;
    std::getline(std::cin, answer);
    const bool yes = IsYesAnswer(answer);
    refused_ = !yes;
    return yes;
}

void CliJobUi::ShowInformation(const std::string&, const std::string& text) {
    FinishProgressLine();
    if (quiet_) return;
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
}

void CliJobUi::ShowMessage(const std::string& text) {
    tally_.OnMessage(text);
    FinishProgressLine();
    // Messages quote names and values from the files, which may hold control characters.
    std::fprintf(err_, "%s\n", platform::TerminalSafe(text).c_str());
}

bool CliJobUi::StopRequested() { return StopSignal() != 0; }

void CliJobUi::SetCaption(const std::string& caption) {
    tally_.OnCaption(caption);
    if (caption == texts::kAppTitle) return;
    FinishProgressLine();
    caption_ = caption;
    if (!interactive_ && !quiet_) std::fprintf(err_, "%s\n", caption.c_str());
}

void CliJobUi::SetProgressMax(int64_t max) {
    // A new maximum starts a phase: the previous phase's position would
    // otherwise be drawn against it.
    max_ = max;
    position_ = 0;
    lastPermille_ = -1;
    DrawBar(true);
}

void CliJobUi::SetProgressPosition(int64_t position) {
    position_ = position;
    tally_.OnPosition(position);
    DrawBar(position_ >= max_);  // the end of a phase is always shown
}

void CliJobUi::SetDestinationText(const std::string& path) {
    if (quiet_) return;
    std::fprintf(err_, "Файл назначения: %s\n", platform::TerminalSafe(path).c_str());
}

void CliJobUi::DrawBar(bool force) {
    if (!interactive_ || quiet_ || caption_.empty()) return;
    const int64_t shown = std::clamp<int64_t>(position_, 0, std::max<int64_t>(max_, 0));
    const int permille = max_ > 0 ? static_cast<int>(shown * 1000 / max_) : 1000;
    if (permille == lastPermille_) return;
    const Clock::time_point now = Clock::now();
    if (!force && barShown_ && now - lastDrawn_ < kRedrawInterval) return;
    lastPermille_ = permille;
    lastDrawn_ = now;
    constexpr int kWidth = 30;
    const int filled = permille * kWidth / 1000;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    // Clear to the end of the line: a shorter redraw leaves no trailing characters.
    std::fprintf(err_, "\r%s [%s] %lld/%lld\x1b[K", caption_.c_str(), bar.c_str(), static_cast<long long>(shown),
                 static_cast<long long>(max_));
    std::fflush(err_);
    barShown_ = true;
}

void CliJobUi::FinishProgressLine() {
    if (barShown_) std::fprintf(err_, "\n");
    barShown_ = false;
}

}  // namespace baselift::cli
