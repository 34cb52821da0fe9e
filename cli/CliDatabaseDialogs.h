#pragma once
// The database component's questions on a terminal: the password read
// without echo, the repair question as y/N, notices and the repair log on
// stderr, the wait window as a progress line. Without a terminal nothing is
// asked and every question is answered no.

#include <cstdio>

#include "engine/components/NEVDatabaseDialogs.h"

namespace baselift::cli {

class CliDatabaseDialogs : public TNEVDatabaseDialogs {
public:
    CliDatabaseDialogs(bool interactive, std::FILE* err) : interactive_(interactive), err_(err) {}

    bool AskPassword(std::string& password) override;
    bool AskRepair() override;
    void ShowOldFormat() override;
    void ShowRepairLog(const std::string& log) override;
    void ShowWait() override;
    bool WaitProgress(int percent) override;
    void CloseWait() override;

private:
    bool interactive_;
    std::FILE* err_;
    int lastPercent_ = -1;
};

}  // namespace baselift::cli
