// Process facts on Linux: the command line is the NUL-separated
// /proc/PID/cmdline (empty for a process of another user under
// hidepid, and for one that has ended).

#include "platform/ProcessInfo.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace platform {

int64_t CurrentProcessId() { return int64_t(::getpid()); }

std::string ProcessCommandLine(int64_t processId) {
    if (processId <= 0) return {};
    std::ifstream in("/proc/" + std::to_string(processId) + "/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!line.empty() && line.back() == '\0') line.pop_back();
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

}  // namespace platform
