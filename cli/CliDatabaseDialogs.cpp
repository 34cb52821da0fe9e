#include "cli/CliDatabaseDialogs.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

namespace baselift::cli {
namespace {

// Restores the terminal's echo however the read ends.
class EchoOff {
public:
    EchoOff() {
        if (tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

bool CliDatabaseDialogs::AskPassword(std::string& password) {
    if (!interactive_) return false;
    std::fprintf(err_, "%s\n%s ", nev_dialog_texts::kPasswordCaption, nev_dialog_texts::kPasswordLabel);
    std::fflush(err_);
    std::string line;
    {
        EchoOff quiet;
        if (!std::getline(std::cin, line)) return false;
    }
    std::fprintf(err_, "\n");
    password = line;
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

void CliDatabaseDialogs::ShowRepairLog(const std::string& log) { std::fprintf(err_, "%s\n", log.c_str()); }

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
