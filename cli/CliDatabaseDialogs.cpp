#include "cli/CliDatabaseDialogs.h"

#include <string>

#include "cli/StopSignals.h"
#include "cli/YesAnswer.h"
#include "platform/Console.h"
#include "platform/PasswordFile.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"

namespace baselift::cli {
namespace {

constexpr const char* kRepairQuestion =
    "Файл базы данных в прошлый раз не был закрыт правильно (или он старого формата). Восстановить его?";
// The first words of the repair log's line of what the repair lost.
constexpr const char* kRepairLossLine = "The repair lost data (";

}  // namespace

bool CliDatabaseDialogs::AskPassword(std::string& password) {
    if (password_) {
        platform::MoveSecret(*password_, password);
        password_.reset();
        return true;
    }
    // A stop asked for before the question is not asked past: the read
    // would wait for a signal that has come already.
    if (!interactive_ || StopSignal() != 0) return false;
    auto typed = platform::ReadPasswordFromTerminal(std::string(nev_dialog_texts::kPasswordCaption) + "\n" +
                                                          nev_dialog_texts::kPasswordLabel + " ");
    if (!typed) return false;
    platform::MoveSecret(*typed, password);
    return true;
}

bool CliDatabaseDialogs::AskRepair() {
    if (!interactive_) return false;
    platform::PrintTo(err_, "%s [д/Н] ", kRepairQuestion);
    std::fflush(err_);
    return IsYesAnswer(platform::ReadAnswerLine().value_or(""));
}

void CliDatabaseDialogs::ShowOldFormat() { platform::PrintTo(err_, "%s\n", nev_dialog_texts::kOldFormat); }

void CliDatabaseDialogs::ShowRepairLog(const std::string& log) {
    // The repair's log has this line only when the repair lost data.
    if (log.find(kRepairLossLine) != std::string::npos) repairLostData_ = true;
    platform::PrintTo(err_, "%s\n", platform::TerminalSafeLines(log).c_str());
}

void CliDatabaseDialogs::ShowWait() {
    lastPercent_ = -1;
    platform::PrintTo(err_, "%s\n", nev_dialog_texts::kWaitRepairing);
}

bool CliDatabaseDialogs::WaitProgress(int percent) {
    if (percent != lastPercent_ && interactive_) {
        platform::PrintTo(err_, "\r%3d%%", percent);
        std::fflush(err_);
    }
    lastPercent_ = percent;
    return true;
}

void CliDatabaseDialogs::CloseWait() {
    if (interactive_ && lastPercent_ >= 0) platform::PrintTo(err_, "\n");
}

}  // namespace baselift::cli
