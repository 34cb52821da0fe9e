#include "engine/tables/DiskTableLocks.h"

#include "engine/storage/TableLockManager.h"

void TNEVDiskTableLocks::OpenFile(TNEVDiskPageManager& pageManager, int32_t locksFilePageNo) {
    FPageManager = &pageManager;
    FLocksFile = std::make_unique<TNEVTableLocksFile>(&pageManager);
    FLocksFile->OpenFile(locksFilePageNo);
}

void TNEVDiskTableLocks::CloseFile() noexcept {
    FLocksFile.reset();
    FPageManager = nullptr;
}

TNEVDatabaseTableLockManager* TNEVDiskTableLocks::LockManager() const {
    TNEVDatabaseTableLockManager* locks = LDatabaseData.TableLockManager();
    if (!LDatabaseData.MultiUser() || !locks || !FLocksFile) return nullptr;
    return locks;
}

bool TNEVDiskTableLocks::LockTable(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW,
                                   uint32_t delayMS, int tryCount) {
    TNEVDatabaseTableLockManager* locks = LockManager();
    if (!locks) return true;
    if (!locks->LockTable(sessionID, lockType, allowXIRWAfterSIRW, false, delayMS, tryCount, *FLocksFile))
        return false;
    TNEVDiskTablePagesCacheManager& cache = FPageManager->TablePagesCacheManager();
    if (lockType == ltS) cache.TableIsSLocked(sessionID, LTableID);
    if (lockType == ltRW) cache.TableIsRWLocked(sessionID, LTableID);
    return true;
}

bool TNEVDiskTableLocks::UnlockTable(int32_t sessionID, TNEVLockType lockType, bool ignoreIfNoLock) {
    TNEVDatabaseTableLockManager* locks = LockManager();
    if (!locks) return true;
    if (!locks->UnlockTable(sessionID, lockType, false, ignoreIfNoLock, *FLocksFile)) return false;
    TNEVDiskTablePagesCacheManager& cache = FPageManager->TablePagesCacheManager();
    if (lockType == ltS) cache.TableIsSUnlocked(sessionID, LTableID);
    if (lockType == ltRW) cache.TableIsRWUnlocked(sessionID, LTableID);
    return true;
}

bool TNEVDiskTableLocks::LockRecord(int32_t sessionID, const TNEVPageItemID& recordID, uint32_t delayMS,
                                    int tryCount) {
    TNEVDatabaseTableLockManager* locks = LockManager();
    if (!locks) return true;
    return locks->LockRecord(sessionID, *FLocksFile, delayMS, tryCount, recordID);
}

bool TNEVDiskTableLocks::UnlockRecord(int32_t sessionID, const TNEVPageItemID& recordID) {
    TNEVDatabaseTableLockManager* locks = LockManager();
    if (!locks) return true;
    return locks->UnlockRecord(sessionID, *FLocksFile, recordID);
}

bool TNEVDiskTableLocks::IsRecordLocked(int32_t sessionID, const TNEVPageItemID& recordID) {
    TNEVDatabaseTableLockManager* locks = LockManager();
    // Single-user mode takes no record locks; the query answers true.
    if (!locks) return true;
    return locks->IsRecordLocked(sessionID, *FLocksFile, recordID);
}
