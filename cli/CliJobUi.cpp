#include "cli/CliJobUi.h"

#include <iostream>
#include <string>

#include "app/JobTexts.h"
#include "cli/YesAnswer.h"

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
    std::fprintf(err_, "%s\n%s [д/Н] ", caption.c_str(), shown.c_str());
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
    tally_.OnMessage();
    FinishProgressLine();
    std::fprintf(err_, "%s\n", text.c_str());
}

void CliJobUi::SetCaption(const std::string& caption) {
    tally_.OnCaption(caption);
    if (caption == texts::kAppTitle) return;
    FinishProgressLine();
    caption_ = caption;
    if (!interactive_ && !quiet_) std::fprintf(err_, "%s\n", caption.c_str());
}

void CliJobUi::SetProgressMax(int64_t max) {
    max_ = max;
    lastPermille_ = -1;
    DrawBar(true);
}

void CliJobUi::SetProgressPosition(int64_t position) {
    position_ = position;
    tally_.OnPosition(position);
    DrawBar(false);
}

void CliJobUi::SetDestinationText(const std::string& path) {
    if (quiet_) return;
    std::fprintf(err_, "Файл назначения: %s\n", path.c_str());
}

void CliJobUi::DrawBar(bool force) {
    if (!interactive_ || quiet_ || caption_.empty()) return;
    const int permille = max_ > 0 ? static_cast<int>(position_ * 1000 / max_) : 1000;
    if (!force && permille == lastPermille_) return;
    lastPermille_ = permille;
    constexpr int kWidth = 30;
    const int filled = permille * kWidth / 1000;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::fprintf(err_, "\r%s [%s] %lld/%lld", caption_.c_str(), bar.c_str(), static_cast<long long>(position_),
                 static_cast<long long>(max_));
    std::fflush(err_);
    barShown_ = true;
}

void CliJobUi::FinishProgressLine() {
    if (barShown_) std::fprintf(err_, "\n");
    barShown_ = false;
}

}  // namespace baselift::cli
