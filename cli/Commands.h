#pragma once
#include <cstdio>

namespace baselift::cli {

// Exit statuses of baselift-cli.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,        // the operation failed; the error's own message is on stderr
    kExitUsage = 2,
    kExitNotConfirmed = 3,  // the destination exists and replacing it was not confirmed
};

// Runs one command line. `interactive` says whether a question can be asked
// (stdin and stderr are terminals).
int RunCli(int argc, char** argv, std::FILE* out, std::FILE* err, bool interactive);

}  // namespace baselift::cli
