#pragma once
// TNEVObjectIdCounter: the database file's object id counter, the 4 bytes
// after the locked-bytes area. Each id handed out is the stored counter + 1,
// written back under the counter's byte lock, so that processes sharing the
// file never hand out one id twice. A file that cannot be written stores
// nothing: its ids get a random spread instead, which keeps the ids of
// concurrent readers apart.

#include <cstdint>

#include "engine/storage/DatabaseFile.h"
#include "engine/storage/HeaderAreaLayout.h"
#include "engine/storage/HeaderAreaLocks.h"

class TNEVObjectIdCounter {
public:
    TNEVObjectIdCounter(TNEVDatabaseFile& databaseFile, const TNEVHeaderAreaLayout& layout,
                        TNEVHeaderAreaLocks& locks)
        : LDatabaseFile(databaseFile), LLayout(layout), LLocks(locks) {}

    // 30399 before the file is open, 30401 when the counter stays locked.
    int32_t GetNextObjectID();
    // The stored counter, read without changing it.
    int32_t ReadLastObjectID();

private:
    TNEVDatabaseFile& LDatabaseFile;
    const TNEVHeaderAreaLayout& LLayout;
    TNEVHeaderAreaLocks& LLocks;
};
