#include "cli/CliDatabaseDialogs.h"

#include <string>

#include "cli/StopSignals.h"
#include "cli/YesAnswer.h"
#include "engine/foundation/NEVExcept.h"
#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "platform/Console.h"
#include "platform/PasswordFile.h"
#include "platform/SecretMemory.h"
#include "platform/TerminalText.h"

namespace baselift::cli {
namespace {

// The first words of the repair log's line of what the repair lost.
constexpr const char* kRepairLossLine = "The repair lost data (";

}  // namespace

bool CliDatabaseDialogs::AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) {
    if (password_) {
        platform::MoveSecret(*password_, password);
        password_.reset();
        passwordGiven_ = true;
        return true;
    }
    // The file's password was refused: its refusal is the answer.
    if (fromFile_) return false;
    // A stop asked for before the question is not asked past: the read
    // would wait for a signal that has come already.
    if (!interactive_ || StopSignal() != 0) return false;
    std::string prompt = texts::PasswordQuestion(platform::TerminalSafe(fileName));
    if (wrongBefore) prompt = std::string(texts::kWrongPassword) + "\n" + prompt;
    auto typed = platform::ReadPasswordFromTerminal(prompt);
    if (!typed) {
        // Ctrl-C reaches the stop signal's path; Ctrl-D (or an input that
        // ends) is the user's cancel. Either left the cursor after the
        // question, where what is said next must not start.
        platform::PrintTo(err_, "\n");
        if (StopSignal() == 0) passwordCancelled_ = true;
        return false;
    }
    platform::MoveSecret(*typed, password);
    passwordGiven_ = true;
    return true;
}

PasswordCancelledError::PasswordCancelledError() : std::runtime_error(texts::kPasswordCancelled) {}

bool IsWrongPassword(const std::exception& e) { return platform::KindOf(e) == platform::ErrorKind::WrongPassword; }

namespace {

// The engine's own text of a failure the job (or the verification) passed on
// with words of its own.
std::string EngineTextOf(const std::exception& e) {
    const auto* job = dynamic_cast<const ConversionError*>(&e);
    if (job && job->Cause()) {
        try {
            std::rethrow_exception(job->Cause());
        } catch (const std::exception& cause) {
            return platform::MessageWithDetail(cause);
        } catch (...) {
        }
    }
    return platform::MessageWithDetail(e);
}

}  // namespace

void RethrowPasswordFailure(const std::exception& e, const CliDatabaseDialogs& dialogs, const std::string& path) {
    if (!IsWrongPassword(e)) throw;
    if (dialogs.PasswordCancelled()) throw PasswordCancelledError();
    // No password was given and none could be asked for: the file is
    // encrypted, which is what the user needs to hear, not "incorrect"; the
    // engine's text and code follow for reports, as info, dump and check give them.
    if (!dialogs.PasswordGiven())
        throw ConversionError(texts::WithEngineText(texts::EncryptedWithoutPassword(path), EngineTextOf(e)),
                              platform::KindOf(e));
    throw ConversionError(texts::WithEngineText(texts::WrongPasswordFor(path), EngineTextOf(e)), platform::KindOf(e));
}

bool CliDatabaseDialogs::AskRepair() {
    if (!interactive_) return false;
    platform::PrintTo(err_, "%s [д/Н] ", nev_dialog_texts::kRepairQuestion);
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
