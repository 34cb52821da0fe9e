#pragma once
// Which process this is, and what another process runs: what a job that
// finds its file held by another job says to name that job.

#include <cstdint>
#include <string>

namespace platform {

// The operating system's id of the calling process.
int64_t CurrentProcessId();

// The program and arguments process `processId` was started with, joined
// by single spaces ("baselift-cli to-mobile games.bbp"); empty when the
// process does not exist or the system does not let this one read it.
std::string ProcessCommandLine(int64_t processId);

}  // namespace platform
