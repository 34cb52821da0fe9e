#pragma once
// TNEVDiskTableLocks: the table and record locks of one table kept in the
// database file, with the table's locks file (direct-access, 12 bytes per
// possible session) that holds them.
//
// In multi-user mode every lock goes through the database's table lock
// manager with the locks file, and a table lock of kind ltS or ltRW is
// told to the table pages cache manager, which keeps the table's pages
// while the lock is held. In single-user mode (and before the locks file is
// open) every table and record lock succeeds at once and touches no byte;
// IsRecordLocked then answers true.

#include <cstdint>
#include <memory>

#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableLocksFile.h"
#include "engine/storage/TransactedDatabaseData.h"

class TNEVDiskTableLocks {
public:
    // `tableID` is the owner's, read at each table lock.
    TNEVDiskTableLocks(TNEVTransactedDatabaseData& databaseData, const int32_t& tableID)
        : LDatabaseData(databaseData), LTableID(tableID) {}

    // The locks file at its first page, and its release.
    void OpenFile(TNEVDiskPageManager& pageManager, int32_t locksFilePageNo);
    void CloseFile() noexcept;
    TNEVTableLocksFile* LocksFile() const { return FLocksFile.get(); }

    // True when obtained (or when no lock is needed, see above).
    bool LockTable(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW, uint32_t delayMS,
                   int tryCount);
    bool UnlockTable(int32_t sessionID, TNEVLockType lockType, bool ignoreIfNoLock);
    bool LockRecord(int32_t sessionID, const TNEVPageItemID& recordID, uint32_t delayMS, int tryCount);
    bool UnlockRecord(int32_t sessionID, const TNEVPageItemID& recordID);
    bool IsRecordLocked(int32_t sessionID, const TNEVPageItemID& recordID);

private:
    // The lock manager when locks are taken, else null.
    TNEVDatabaseTableLockManager* LockManager() const;

    TNEVTransactedDatabaseData& LDatabaseData;
    const int32_t& LTableID;
    TNEVDiskPageManager* FPageManager = nullptr;  // the locks file's, set by OpenFile
    std::unique_ptr<TNEVTableLocksFile> FLocksFile;
};
