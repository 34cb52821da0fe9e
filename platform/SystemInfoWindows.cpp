// Facts about the machine and small services, on Windows: memory from
// GlobalMemoryStatusEx, Sleep, and random numbers from the system's own
// generator (rand_s, which needs no seed and is safe for every thread).

#define _CRT_RAND_S
#include "platform/SystemInfo.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

namespace {

MEMORYSTATUSEX MemoryStatus() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return MEMORYSTATUSEX{};
    return status;
}

}  // namespace

uint64_t AvailablePhysicalMemory() { return MemoryStatus().ullAvailPhys; }

uint64_t TotalPhysicalMemory() { return MemoryStatus().ullTotalPhys; }

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }  // 0 gives up the rest of the time slice

uint32_t RandomNumber(uint32_t range) {
    if (range == 0) return 0;
    // Rejection of the top remainder keeps every value equally likely.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % range;
    unsigned int value = 0;
    do {
        if (rand_s(&value) != 0) return 0;
    } while (value >= limit);
    return value % range;
}

}  // namespace platform
