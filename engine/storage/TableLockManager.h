#pragma once
// TNEVDatabaseTableLockManager: the table and record locks of multi-user
// mode, one manager per open database.
//
// Each session's locks are listed in its TNEVTableLockList; the locks
// themselves are operating-system byte locks in each table's locks file
// (TableLocksFile.h). The locks file's file-wide lock (byte 0 of its start
// page) serialises every inspection and change of one table's lock bytes
// across processes; it is taken with single tries and never held while
// sleeping, except as an ltX lock, which works by keeping it.
//
// Lock order: the database data lock (its holder releases it between its
// own retries) -> FCSect (released while sleeping between tries) -> a locks
// file's file-wide lock -> the lock bytes.
//
// Contention is a false answer after the tries; the callers turn it into
// their own errors. In a database opened exclusively every table lock and
// unlock answers true at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "engine/storage/DiskFormat.h"
#include "engine/storage/TableLockList.h"
#include "engine/storage/TableLocksFile.h"

class TNEVDiskPageManager;

class TNEVDatabaseTableLockManager {
public:
    // Releasing a lock and making a covered lock physical: 4500 tries 20 ms
    // apart for the file-wide lock.
    static constexpr int kUnlockTryCount = 4500;
    static constexpr uint32_t kUnlockDelayMS = 20;
    // The locks of a commit and of clearing a transaction: 900 tries 100 ms apart.
    static constexpr int kTransactionTryCount = 900;
    static constexpr uint32_t kTransactionDelayMS = 100;

    TNEVDatabaseTableLockManager(int32_t maxSessionCount, TNEVDiskPageManager* pageManager);
    ~TNEVDatabaseTableLockManager();
    TNEVDatabaseTableLockManager(const TNEVDatabaseTableLockManager&) = delete;
    TNEVDatabaseTableLockManager& operator=(const TNEVDatabaseTableLockManager&) = delete;

    bool LockTable(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW, bool noThreadLock,
                   uint32_t delayMS, int tryCount, TNEVTableLocksFile& tableLocksFile);
    bool UnlockTable(int32_t sessionID, TNEVLockType lockType, bool ignoreCount, bool ignoreIfNoLock,
                     TNEVTableLocksFile& tableLocksFile);
    bool LockRecord(int32_t sessionID, TNEVTableLocksFile& tableLocksFile, uint32_t delayMS, int tryCount,
                    const TNEVPageItemID& recordID);
    bool UnlockRecord(int32_t sessionID, TNEVTableLocksFile& tableLocksFile, const TNEVPageItemID& recordID);
    bool IsRecordLocked(int32_t sessionID, TNEVTableLocksFile& tableLocksFile, const TNEVPageItemID& recordID);
    // Raises the session's ltXIRW locks to ltRW before its pages are
    // written; after a failure every ltRW lock of the session is released
    // again (20234 when one survives). False when one could not be taken.
    bool AddRWLocksBeforeCommit(int32_t sessionID);
    // After a commit or rollback: keeps ltSIRW on every table the session
    // holds a record lock on, and drops all its ltXIRW and ltRW locks.
    bool ClearTransactionLocks(int32_t sessionID);

    // Gives up every lock of a session that is leaving (its id may be
    // handed to the next session that connects).
    void ReleaseSessionLocks(int32_t sessionID);

    // 20201 "Some table locks still exist" when a session still holds a lock.
    void CheckNoLocks() const;
    const TNEVTableLockList& SessionLockList(int32_t sessionID) const;
    int32_t MaxSessionCount() const { return FMaxSessionCount; }

    // Tests shorten the fixed waits of unlocking and of transactions.
    void SetUnlockRetry(int tryCount, uint32_t delayMS) {
        FUnlockTryCount = tryCount;
        FUnlockDelayMS = delayMS;
    }
    void SetTransactionRetry(int tryCount, uint32_t delayMS) {
        FTransactionTryCount = tryCount;
        FTransactionDelayMS = delayMS;
    }

private:
    using CSLock = std::unique_lock<std::recursive_mutex>;

    bool Exclusive() const;
    TNEVTableLockList& List(int32_t sessionID);
    // Sleeps with FCSect left (when this call holds it).
    static void SleepUnlocked(CSLock& cs, uint32_t milliseconds);
    // Up to `tryCount` calls of `attempt`, sleeping `delayMS` between them.
    bool Retry(CSLock& cs, int tryCount, uint32_t delayMS, const std::function<bool()>& attempt);
    // True when the session holds the table's file-wide lock as its ltX.
    static bool HoldsFileLock(const TNEVTableLockList& list, int32_t locksFilePageNo);
    // Makes physical every non-physical entry on the table that `released`
    // covers; false when the file-wide lock could not be taken.
    bool MakeCoveredLocksPhysical(CSLock& cs, int32_t sessionID, TNEVLockType released,
                                  TNEVTableLocksFile& tableLocksFile);
    // The tables (locks file start pages) on which the session holds `lockType`.
    std::vector<int32_t> TablesWith(const TNEVTableLockList& list, TNEVLockType lockType) const;

    int32_t FMaxSessionCount;
    std::vector<TNEVTableLockList> FSessionLockList;
    std::recursive_mutex FCSect;
    TNEVDiskPageManager* LPageManager;
    int FUnlockTryCount = kUnlockTryCount;
    uint32_t FUnlockDelayMS = kUnlockDelayMS;
    int FTransactionTryCount = kTransactionTryCount;
    uint32_t FTransactionDelayMS = kTransactionDelayMS;
};
