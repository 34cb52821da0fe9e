#pragma once
// The database component's questions on a terminal: the password read
// without echo (or taken once from a --password-file), the repair question
// as да/нет (y/n), notices and the repair log on stderr, the wait window as a
// progress line. Without a terminal nothing is asked and every question is
// answered no. The password is never printed.

#include <cstdio>
#include <optional>
#include <string>

#include "engine/components/NEVDatabaseDialogs.h"

namespace baselift::cli {

class CliDatabaseDialogs : public TNEVDatabaseDialogs {
public:
    CliDatabaseDialogs(bool interactive, std::FILE* err) : interactive_(interactive), err_(err) {}
    // The password to give when one is asked for (from --password-file);
    // given once: a second question means it was wrong.
    void SetPassword(std::string password) { password_ = std::move(password); }

    bool AskPassword(std::string& password) override;
    bool AskRepair() override;
    void ShowOldFormat() override;
    void ShowRepairLog(const std::string& log) override;
    void ShowWait() override;
    bool WaitProgress(int percent) override;
    void CloseWait() override;

    // Whether a repair made while a file was opened lost data (its log said so).
    bool RepairLostData() const { return repairLostData_; }

private:
    bool interactive_;
    std::FILE* err_;
    int lastPercent_ = -1;
    bool repairLostData_ = false;
    std::optional<std::string> password_;
};

}  // namespace baselift::cli
