#pragma once
// The database component's questions on a terminal: the password read
// without echo, naming the file, asked again after a refusal (the engine
// asks three times at most; Ctrl-D or an empty end of input is a cancel),
// or taken once from a --password-file (a refused one is not asked
// again: the file is what the user chose to give), the repair question
// as да/нет (y/n), notices and the repair log on stderr, the wait window as a
// progress line. Without a terminal nothing is asked and every question is
// answered no. The password is never printed.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/components/NEVDatabaseDialogs.h"

namespace baselift::cli {

class CliDatabaseDialogs : public TNEVDatabaseDialogs {
public:
    CliDatabaseDialogs(bool interactive, std::FILE* err) : interactive_(interactive), err_(err) {}
    // The password to give when one is asked for (from --password-file);
    // given once: a second question means it was wrong.
    void SetPassword(std::string password) {
        password_ = std::move(password);
        fromFile_ = true;
    }

    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& password) override;
    bool AskRepair() override;
    void ShowOldFormat() override;
    void ShowRepairLog(const std::string& log) override;
    void ShowWait() override;
    bool WaitProgress(int percent) override;
    void CloseWait() override;

    // Whether a repair made while a file was opened lost data (its log said so).
    bool RepairLostData() const { return repairLostData_; }
    // Whether the user cancelled a password question (a stop signal is told apart).
    bool PasswordCancelled() const { return passwordCancelled_; }
    // Whether a password was given at all (from the file or typed).
    bool PasswordGiven() const { return passwordGiven_; }

private:
    bool interactive_;
    std::FILE* err_;
    int lastPercent_ = -1;
    bool repairLostData_ = false;
    bool passwordCancelled_ = false;
    bool passwordGiven_ = false;
    bool fromFile_ = false;
    std::optional<std::string> password_;
};

// Raised in place of the engine's refusal of a password when the user
// cancelled the question: the command ends as a stop does (exit 130), with
// kPasswordCancelled.
class PasswordCancelledError : public std::runtime_error {
public:
    PasswordCancelledError();
};

// Whether `e`, or the failure a ConversionError wraps, is the engine's
// refusal of an encrypted file's password (a wrong one, or none).
bool IsWrongPassword(const std::exception& e);

// What to raise for the failure `e` of opening `path` with `dialogs`' questions:
// a cancel as PasswordCancelledError, a refused password in Russian (with the
// engine's text after it), an encrypted file without a password where none
// could be asked as such; any other failure as it is.
[[noreturn]] void RethrowPasswordFailure(const std::exception& e, const CliDatabaseDialogs& dialogs,
                                         const std::string& path);

}  // namespace baselift::cli
