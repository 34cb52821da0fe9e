#include "platform/SystemInfo.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace platform {

namespace {

// A "Name:   value kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t MemInfoField(const std::string& name) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t value = 0;
    std::string unit;
    while (in >> key >> value) {
        std::getline(in, unit);
        if (key == name + ":") return value * 1024;
    }
    return 0;
}

uint64_t SysconfBytes(int pagesName) {
    const long pages = sysconf(pagesName);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

}  // namespace

uint64_t AvailablePhysicalMemory() {
    const uint64_t available = MemInfoField("MemAvailable");
    return available != 0 ? available : SysconfBytes(_SC_AVPHYS_PAGES);
}

uint64_t TotalPhysicalMemory() { return SysconfBytes(_SC_PHYS_PAGES); }

void SleepMilliseconds(uint32_t milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t RandomNumber(uint32_t range) {
    if (range == 0) return 0;
    static std::mutex lock;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> guard(lock);
    return std::uniform_int_distribution<uint32_t>(0, range - 1)(engine);
}

}  // namespace platform
