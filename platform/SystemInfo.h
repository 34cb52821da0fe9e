#pragma once
// Facts about the machine and small services of the operating system that
// the engine needs: free physical memory (the page cache sizes itself from
// it), a millisecond sleep (lock retries) and a pseudo-random number source.

#include <cstdint>

namespace platform {

// Bytes of physical memory available to new allocations now (the kernel's
// "MemAvailable" estimate; free pages when that is not reported).
uint64_t AvailablePhysicalMemory();

// Bytes of physical memory installed.
uint64_t TotalPhysicalMemory();

// Suspends the calling thread for at least `milliseconds` (0 yields).
void SleepMilliseconds(uint32_t milliseconds);

// A pseudo-random number in [0, range) (0 when range is 0). Thread-safe;
// seeded once per process from the system's entropy source.
uint32_t RandomNumber(uint32_t range);

}  // namespace platform
