#include "cli/CliDatabaseDialogs.h"

#include <iostream>
#include <string>

#include "platform/PasswordFile.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"

namespace baselift::cli {

bool CliDatabaseDialogs::AskPassword(std::string& password) {
    if (password_) {
        platform::MoveSecret(*password_, password);
        password_.reset();
        return true;
    }
    if (!interactive_) return false;
    auto typed = platform::ReadPasswordFromTerminal(std::string(nev_dialog_texts::kPasswordCaption) + "\n" +
                                                          nev_dialog_texts::kPasswordLabel + " ");
    if (!typed) return false;
    platform::MoveSecret(*typed, password);
    return true;
}

bool CliDatabaseDialogs::AskRepair() {
    if (!interactive_) return false;
    std::fprintf(err_, "%s [y/N] ", nev_dialog_texts::kRepairQuestion);
    std::fflush(err_);
    std::string answer;
    std::getline(std::cin, answer);
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void CliDatabaseDialogs::ShowOldFormat() { std::fprintf(err_, "%s\n", nev_dialog_texts::kOldFormat); }

void CliDatabaseDialogs::ShowRepairLog(const std::string& log) {
    std::fprintf(err_, "%s\n", platform::TerminalSafeLines(log).c_str());
}

void CliDatabaseDialogs::ShowWait() {
    lastPercent_ = -1;
    std::fprintf(err_, "%s\n", nev_dialog_texts::kWaitRepairing);
}

bool CliDatabaseDialogs::WaitProgress(int percent) {
    if (percent != lastPercent_ && interactive_) {
        std::fprintf(err_, "\r%3d%%", percent);
        std::fflush(err_);
    }
    lastPercent_ = percent;
    return true;
}

void CliDatabaseDialogs::CloseWait() {
    if (interactive_ && lastPercent_ >= 0) std::fprintf(err_, "\n");
}

}  // namespace baselift::cli
