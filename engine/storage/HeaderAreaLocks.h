#pragma once
// TNEVHeaderAreaLocks: the byte locks of a database file's locked-bytes
// area (the header lock and the table list lock) and of its object id
// counter, with the retries of every lock the storage layer waits for.
//
// The header lock is re-entrant: it is counted, and only the first lock and
// the last unlock touch the byte. A file held alone (see TNEVDiskPageManager)
// has no other process to keep out, so its header lock is counted without a
// byte lock.

#include <cstdint>

#include "engine/storage/DatabaseFile.h"
#include "engine/storage/HeaderAreaLayout.h"
#include "engine/storage/TryRepeatedly.h"

class TNEVHeaderAreaLocks {
public:
    TNEVHeaderAreaLocks(TNEVDatabaseFile& databaseFile, const TNEVHeaderAreaLayout& layout,
                        const bool& heldAlone)
        : LDatabaseFile(databaseFile), LLayout(layout), LHeldAlone(heldAlone) {}

    // True when obtained.
    bool LockDBHeader();
    bool UnlockDBHeader();
    // The header lock with the retries; `errorCode` "Database is locked"
    // when it is not obtained.
    void LockDBHeaderRetried(int32_t errorCode);
    // A new file or a new open starts with no header lock counted.
    void ForgetDBHeaderLocks() { FLockDBHeaderCount = 0; }
    bool LockTables();
    bool UnlockTables();
    bool LockLastObjectID();
    bool UnlockLastObjectID();

    // Retries of every lock this layer waits for (4500 tries 20 ms apart by
    // default; tests shorten them).
    void SetLockRetry(int tryCount, uint32_t delayMS) {
        FLockTryCount = tryCount;
        FLockDelayMS = delayMS;
    }
    int LockTryCount() const { return FLockTryCount; }
    uint32_t LockDelayMS() const { return FLockDelayMS; }

private:
    TNEVDatabaseFile& LDatabaseFile;
    const TNEVHeaderAreaLayout& LLayout;
    const bool& LHeldAlone;
    int32_t FLockDBHeaderCount = 0;
    int FLockTryCount = kNEVLockTryCount;
    uint32_t FLockDelayMS = kNEVLockDelayMS;
};
