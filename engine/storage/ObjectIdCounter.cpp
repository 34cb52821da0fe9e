/*
 * Hands out object ids by reading a counter from the file, adding one and writing it back, all
 * under the counter's byte lock. ReadLastObjectID takes no lock, so its value may be outdated by
 * the time it returns.
 */
#include "engine/storage/ObjectIdCounter.h"

#include "engine/foundation/NEVExcept.h"
#include "platform/SystemInfo.h"

namespace {

// Random part added to object ids handed out by a read-only file.
constexpr uint32_t kReadOnlyObjectIDSpread = 10000;

}  // namespace

int32_t TNEVObjectIdCounter::GetNextObjectID() {
    if (!LDatabaseFile.IsOpened()) NEVRaise(30399, "Error - database file is not opened.");
    if (!TryRepeatedly(LLocks.LockTryCount(), LLocks.LockDelayMS(),
                       [this] { return LLocks.LockLastObjectID(); }))
        NEVRaise(30401, "Cannot get NextObjectID. File area is Locked.");
    // Created only once the lock is obtained, so the byte is released on each later exit,
    // including a raise from the read or write.
    struct Unlock {
        TNEVHeaderAreaLocks* locks;
        ~Unlock() { locks->UnlockLastObjectID(); }
    } unlock{&LLocks};
    int32_t counter = 0;
    LDatabaseFile.ReadBuffer(&counter, sizeof counter, LLayout.OffsetToLastObjectID, 30400);
    // Unsigned arithmetic avoids signed overflow: 2147483647 is followed by -2147483648.
    const int32_t next = int32_t(uint32_t(counter) + 1);
    if (LDatabaseFile.IsWritable()) {
        LDatabaseFile.WriteBuffer(&next, sizeof next, LLayout.OffsetToLastObjectID, 30404);
        return next;
    }
    // Nothing can be stored: a random spread keeps ids of readers apart.
    return int32_t(uint32_t(next) + platform::RandomNumber(kReadOnlyObjectIDSpread));
}

int32_t TNEVObjectIdCounter::ReadLastObjectID() {
    if (!LDatabaseFile.IsOpened()) NEVRaise(30772, "Error - database file is not opened.");
    int32_t counter = 0;
    LDatabaseFile.ReadBuffer(&counter, sizeof counter, LLayout.OffsetToLastObjectID, 30400);
    return counter;
}
