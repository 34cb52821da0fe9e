#include "cli/CliJobUi.h"

#include <algorithm>
#include <string>

#include "cli/StopSignals.h"
#include "cli/YesAnswer.h"
#include "job/JobTexts.h"
#include "platform/Console.h"
#include "platform/TerminalText.h"

namespace baselift::cli {
namespace {

// Characters of UTF-8 text: every byte that is not a continuation byte
// starts one. (The captions are Cyrillic and Latin, one column each.)
size_t CharacterCount(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `n` characters of UTF-8 `text`, whole sequences only.
std::string FirstCharacters(const std::string& text, size_t n) {
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == n) break;
    }
    return text.substr(0, end);
}

// "caption [####......] shown/max", at most `limit` characters (0: no
// limit): the caption is cut first, then the bar, then the line.
std::string ProgressLine(const std::string& caption, int permille, const std::string& counts, size_t limit) {
    constexpr size_t kBarWidth = 30;
    const size_t fixed = 4 + counts.size();  // " [", "] " and the counts
    size_t captionRoom = CharacterCount(caption);
    size_t barWidth = kBarWidth;
    if (limit > 0 && captionRoom + fixed + barWidth > limit) {
        captionRoom = limit > fixed + kBarWidth ? limit - fixed - kBarWidth : 0;
        barWidth = std::min(kBarWidth, limit > fixed ? limit - fixed : 0);
    }
    const size_t filled = static_cast<size_t>(permille) * barWidth / 1000;
    std::string line = FirstCharacters(caption, captionRoom) + " [" + std::string(filled, '#') +
                       std::string(barWidth - filled, '.') + "] " + counts;
    if (limit > 0 && CharacterCount(line) > limit) line = FirstCharacters(line, limit);
    return line;
}

}  // namespace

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
    platform::PrintTo(err_, "%s\n%s [д/Н] ", caption.c_str(), platform::TerminalSafeLines(shown).c_str());
    std::fflush(err_);
    const bool yes = IsYesAnswer(platform::ReadAnswerLine().value_or(""));
    refused_ = !yes;
    return yes;
}

bool CliJobUi::ConfirmLeftover(const std::string& caption, const std::string& question, const std::string& notice) {
    if (interactive_ && !assumeYes_) return AskYesNo(caption, question);
    ShowNotice(notice);
    return true;
}

void CliJobUi::ShowInformation(const std::string&, const std::string& text) {
    FinishProgressLine();
    if (quiet_) return;
    platform::PrintTo(out_, "%s\n", platform::TerminalSafeLines(text).c_str());
    std::fflush(out_);
}

void CliJobUi::ShowMessage(const std::string& text) {
    FinishProgressLine();
    // Messages quote names and values from the files, which may hold control characters.
    platform::PrintTo(err_, "%s\n", platform::TerminalSafe(text).c_str());
}

bool CliJobUi::StopRequested() { return StopSignal() != 0; }

void CliJobUi::ShowNotice(const std::string& text) {
    FinishProgressLine();
    platform::PrintTo(err_, "%s\n", platform::TerminalSafe(text).c_str());
}

void CliJobUi::ShowValueChanged(const ValueChange& change) {
    tally_.OnValueChanged();
    ShowNotice(ValueChangeLine(change));
}

void CliJobUi::SetCaption(const std::string& caption) {
    tally_.OnCaption(caption);
    if (caption == texts::kAppTitle) return;
    FinishProgressLine();
    caption_ = caption;
    if (!interactive_ && !quiet_) platform::PrintTo(err_, "%s\n", caption.c_str());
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
    platform::PrintTo(err_, "Файл назначения: %s\n", platform::TerminalSafe(path).c_str());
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
    // One column short of the width: a line that fills the last column
    // wraps on some terminals, and each redraw would then leave a line.
    const int columns = platform::TerminalColumns(err_);
    const size_t limit = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
    const std::string counts = std::to_string(shown) + "/" + std::to_string(max_);
    // Clear to the end of the line: a shorter redraw leaves no trailing characters.
    platform::PrintTo(err_, "\r%s\x1b[K", ProgressLine(caption_, permille, counts, limit).c_str());
    std::fflush(err_);
    barShown_ = true;
}

void CliJobUi::FinishProgressLine() {
    if (barShown_) platform::PrintTo(err_, "\n");
    barShown_ = false;
}

}  // namespace baselift::cli
