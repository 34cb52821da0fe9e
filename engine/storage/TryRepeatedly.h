#pragma once
// TryRepeatedly: the one way the engine waits for a lock. Locks between
// processes are non-blocking; a caller that must wait calls its
// try-operation up to `tryCount` times, sleeping `delayMS` milliseconds
// after each false answer, and gives up with false.

#include <cstdint>

#include "platform/SystemInfo.h"

// Tries and delay of every header, tables-byte and object-id lock of the
// file layer: 4500 tries 20 ms apart, at most about 90 seconds.
inline constexpr int kNEVLockTryCount = 4500;
inline constexpr uint32_t kNEVLockDelayMS = 20;

template <typename TryOperation>
bool TryRepeatedly(int tryCount, uint32_t delayMS, TryOperation&& tryOperation) {
    for (int attempt = 1; attempt <= tryCount; ++attempt) {
        if (tryOperation()) return true;
        if (attempt < tryCount) platform::SleepMilliseconds(delayMS);  // no sleep after the last refusal
    }
    return false;
}
