/*
 * Grants and releases table and record locks by keeping two things in step: the session's lock
 * list in memory and the lock bytes in the table's locks file. A request is checked against the
 * list first, where a repeated or covered lock needs no file access; only then is the file tried,
 * with sleeps between tries. On release the entry leaves the list, table locks it covered get
 * bytes of their own, and then the lock itself is freed; the entry returns if the tries run out.
 * The commit, clean-up and session-leave methods build on these calls while holding the recursive
 * FCSect.
 */
#include "engine/storage/TableLockManager.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "platform/SystemInfo.h"

// The list vector gets its full size here and is not resized later, so a reference from List stays
// valid across the sleeps between tries. A count of 0 or less gives an empty vector, and List then
// raises 30625 for every session id.
TNEVDatabaseTableLockManager::TNEVDatabaseTableLockManager(int32_t maxSessionCount, TNEVDiskPageManager* pageManager)
    : FMaxSessionCount(maxSessionCount),
      FSessionLockList(size_t(maxSessionCount > 0 ? maxSessionCount : 0)),
      LPageManager(pageManager) {}

TNEVDatabaseTableLockManager::~TNEVDatabaseTableLockManager() = default;

bool TNEVDatabaseTableLockManager::Exclusive() const { return LPageManager && LPageManager->Exclusive(); }

TNEVTableLockList& TNEVDatabaseTableLockManager::List(int32_t sessionID) {
    // Valid ids run from 0 to FMaxSessionCount - 1; with 10 sessions, id 10 already raises.
    if (sessionID < 0 || sessionID >= FMaxSessionCount)
        NEVRaise(30625, "Cannot set table lock. Try to repair the database or increase number of allowed connections");
    return FSessionLockList[size_t(sessionID)];
}

const TNEVTableLockList& TNEVDatabaseTableLockManager::SessionLockList(int32_t sessionID) const {
    return const_cast<TNEVDatabaseTableLockManager*>(this)->List(sessionID);
}

void TNEVDatabaseTableLockManager::CheckNoLocks() const {
    for (const TNEVTableLockList& list : FSessionLockList) list.CheckEmpty();
}

void TNEVDatabaseTableLockManager::SleepUnlocked(CSLock& cs, uint32_t milliseconds) {
    // In LockTable with noThreadLock, cs was never locked, and unlocking a unique_lock that owns
    // nothing would throw. The state is remembered so that the lock is taken again only if it was
    // given up here.
    const bool owned = cs.owns_lock();
    if (owned) cs.unlock();
    platform::SleepMilliseconds(milliseconds);
    if (owned) cs.lock();
}

// There is no sleep after the last try: 3 tries sleep twice. With a tryCount of 0 the attempt is
// not called and the answer is false. An exception from the attempt ends the retries at once.
bool TNEVDatabaseTableLockManager::Retry(CSLock& cs, int tryCount, uint32_t delayMS,
                                         const std::function<bool()>& attempt) {
    for (int i = 1; i <= tryCount; ++i) {
        if (attempt()) return true;
        if (i < tryCount) SleepUnlocked(cs, delayMS);
    }
    return false;
}

bool TNEVDatabaseTableLockManager::HoldsFileLock(const TNEVTableLockList& list, int32_t locksFilePageNo) {
    const int32_t x = list.Find(ltX, locksFilePageNo);
    return x >= 0 && list.Item(x).HasPhysicalLock;
}

// Returns a copy of the table numbers, so that callers can add and remove entries of the same list
// while they loop over the result.
std::vector<int32_t> TNEVDatabaseTableLockManager::TablesWith(const TNEVTableLockList& list,
                                                              TNEVLockType lockType) const {
    std::vector<int32_t> tables;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.Item(i).LockType == lockType) tables.push_back(list.Item(i).LocksFilePageNo);
    return tables;
}

bool TNEVDatabaseTableLockManager::LockTable(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW,
                                             bool noThreadLock, uint32_t delayMS, int tryCount,
                                             TNEVTableLocksFile& tableLocksFile) {
    // No entry is listed in this case, which is why UnlockTable has to make the same test before
    // it looks for one.
    if (Exclusive()) return true;
    CSLock cs(FCSect, std::defer_lock);
    if (!noThreadLock) cs.lock();
    TNEVTableLockList& list = List(sessionID);
    const int32_t table = tableLocksFile.GetStartPageNo();

    // For a kind already held, AddLock only raises the count, so the physical flag passed below
    // does not alter the entry. ltSIRW is the exception: a second request is refused even to the
    // session that holds it.
    if (list.LockExists(lockType, table)) {
        // One record edit per table and session at a time.
        if (lockType == ltSIRW) return false;
        list.AddLock(lockType, table, allowXIRWAfterSIRW, true);
        return true;
    }
    // The covering lock already keeps other sessions out, so the entry is listed as non-physical
    // and the file is not touched. UnlockTable gives it a lock of its own when the covering one
    // goes.
    if (list.StrongerLockExists(lockType, table)) {
        list.AddLock(lockType, table, allowXIRWAfterSIRW, false);
        return true;
    }

    // Retries are spread over h .. 2h - 1 ms so that waiting sessions do not
    // keep colliding.
    const uint32_t half = delayMS / 2;
    for (int attempt = 1; attempt <= tryCount; ++attempt) {
        bool granted = false;
        // A file-wide lock that is busy counts as a failed try, just like a table lock that is not
        // allowed at the moment.
        if (tableLocksFile.LockFile()) {
            bool keepFileLock = false;
            try {
                if (tableLocksFile.IsTableLockAllowed(sessionID, lockType, allowXIRWAfterSIRW)) {
                    if (lockType == ltX) {
                        keepFileLock = true;  // the file-wide lock is the exclusive lock itself
                    } else if (!tableLocksFile.LockTable(sessionID, lockType)) {
                        // The check above allowed the lock, so a failure here is raised as an
                        // error and not retried as contention. The handler below frees the
                        // file-wide lock first.
                        NEVRaise(20203, "Cannot set table lock");
                    }
                    granted = true;
                }
            } catch (...) {
                tableLocksFile.UnlockFile();
                throw;
            }
            if (!keepFileLock) tableLocksFile.UnlockFile();
        }
        if (granted) {
            list.AddLock(lockType, table, allowXIRWAfterSIRW, true);
            return true;
        }
        if (attempt < tryCount) SleepUnlocked(cs, half + platform::RandomNumber(half));
    }
    return false;
}

// Runs after the released entry has left the list but before its lock is freed, so the table is
// not unprotected in between. For example, a session with a physical ltX and a non-physical ltRW
// gets its ltRW bytes while ltX still holds the file-wide lock.
bool TNEVDatabaseTableLockManager::MakeCoveredLocksPhysical(CSLock& cs, int32_t sessionID, TNEVLockType released,
                                                            TNEVTableLocksFile& tableLocksFile) {
    TNEVTableLockList& list = List(sessionID);
    const int32_t table = tableLocksFile.GetStartPageNo();
    std::vector<int32_t> covered;
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.Item(i).LocksFilePageNo == table && list.IsWeakerNonPhysicalLock(i, released)) covered.push_back(i);
    if (covered.empty()) return true;

    // The holder of ltX has the file-wide lock already.
    const bool haveFileLock = released == ltX || HoldsFileLock(list, table);
    // The test on `released` is needed because the ltX entry is already off the list, where
    // HoldsFileLock would no longer find it. If the session owns the file-wide lock as ltX, it
    // must be neither taken nor freed here, since freeing it would end the ltX.
    if (!haveFileLock &&
        !Retry(cs, FUnlockTryCount, FUnlockDelayMS, [&] { return tableLocksFile.LockFile(); }))
        return false;
    try {
        for (int32_t i : covered) {
            const TNEVTableLockItem& item = list.Item(i);
            if (item.LockType == ltU) {
                if (!tableLocksFile.LockRecord(sessionID, item.RecordID)) NEVRaise(30746, "Cannot lock record");
            } else if (!tableLocksFile.LockTable(sessionID, item.LockType)) {
                NEVRaise(30745, "Cannot set table lock");
            }
            // Marked one by one, so that if a later entry raises, the list still shows which locks
            // were really taken.
            list.SetPhysicalLock(i);
        }
    } catch (...) {
        if (!haveFileLock) tableLocksFile.UnlockFile();
        throw;
    }
    if (!haveFileLock) tableLocksFile.UnlockFile();
    return true;
}

bool TNEVDatabaseTableLockManager::UnlockTable(int32_t sessionID, TNEVLockType lockType, bool ignoreCount,
                                               bool ignoreIfNoLock, TNEVTableLocksFile& tableLocksFile) {
    if (Exclusive()) return true;
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    const int32_t table = tableLocksFile.GetStartPageNo();
    const int32_t found = list.Find(lockType, table);
    if (found < 0 && ignoreIfNoLock) return true;
    // A copy, because RemoveLock may erase the entry that putBack needs. When there is no entry
    // and ignoreIfNoLock is false, RemoveLock raises 20202.
    TNEVTableLockItem saved = found >= 0 ? list.Item(found) : TNEVTableLockItem{};
    if (!list.RemoveLock(lockType, table, ignoreCount)) return true;  // entry stays, or it was not physical

    auto putBack = [&] {
        // One hold is left to release, whatever the count was: an entry counted 3 and unlocked
        // with ignoreCount returns with 1, so a single later unlock can finish the job.
        saved.Count = 1;
        list.Restore(saved);
        return false;
    };
    if (!MakeCoveredLocksPhysical(cs, sessionID, lockType, tableLocksFile)) return putBack();

    const bool haveFileLock = HoldsFileLock(list, table);
    const bool unlocked = Retry(cs, FUnlockTryCount, FUnlockDelayMS, [&] {
        // ltX has no lock byte of its own; giving up the file-wide lock that LockTable kept is the
        // whole release.
        if (lockType == ltX) return tableLocksFile.UnlockFile();
        // Only a busy file-wide lock is retried. A failed unlock of the table's bytes raises 20204
        // instead, after the file-wide lock has been given back.
        if (!haveFileLock && !tableLocksFile.LockFile()) return false;
        const bool ok = tableLocksFile.UnlockTable(sessionID, lockType);
        if (!haveFileLock) tableLocksFile.UnlockFile();
        if (!ok) NEVRaise(20204, "Cannot unlock table");
        return true;
    });
    return unlocked ? true : putBack();
}

bool TNEVDatabaseTableLockManager::LockRecord(int32_t sessionID, TNEVTableLocksFile& tableLocksFile,
                                              uint32_t delayMS, int tryCount, const TNEVPageItemID& recordID) {
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    const int32_t table = tableLocksFile.GetStartPageNo();
    if (list.LockExists(ltU, table)) return false;  // one record lock per session and table
    // Nobody else can change records of a table held with ltX, or with an
    // ltXIRW that does not tolerate other sessions' ltSIRW.
    if (list.LockExists(ltX, table) || list.LockExists(ltXIRW, table, false)) {
        // The record id is kept with the non-physical entry so that MakeCoveredLocksPhysical can
        // lock that record when the covering lock goes.
        list.AddLock(ltU, table, false, false, recordID);
        return true;
    }

    using Clock = std::chrono::steady_clock;
    // The product is computed in 64 bits, so a long delay times many tries does not overflow.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(int64_t(delayMS) * tryCount);
    for (int attempt = 1; attempt <= tryCount; ++attempt) {
        bool granted = false;
        if (tableLocksFile.LockFile()) {
            try {
                if (!tableLocksFile.IsRecordLockedByAnyOtherSession(sessionID, recordID)) {
                    if (!tableLocksFile.LockRecord(sessionID, recordID)) NEVRaise(20205, "Cannot lock record");
                    granted = true;
                }
            } catch (...) {
                tableLocksFile.UnlockFile();
                throw;
            }
            tableLocksFile.UnlockFile();
        }
        if (granted) {
            list.AddLock(ltU, table, false, true, recordID);
            return true;
        }
        // Time spent on the file counts too, so fewer than tryCount tries may be made. With 5
        // tries of 100 ms the deadline is 500 ms; at 420 ms another sleep would end at 520, so the
        // method gives up.
        if (attempt == tryCount || Clock::now() + std::chrono::milliseconds(delayMS) > deadline) break;
        SleepUnlocked(cs, delayMS);
    }
    return false;
}

bool TNEVDatabaseTableLockManager::UnlockRecord(int32_t sessionID, TNEVTableLocksFile& tableLocksFile,
                                                const TNEVPageItemID& recordID) {
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    const int32_t table = tableLocksFile.GetStartPageNo();
    const int32_t found = list.Find(ltU, table);
    if (found < 0) return false;
    TNEVTableLockItem saved = list.Item(found);
    // The entry goes whatever its count. If it was non-physical, there is no byte to free and the
    // release is complete.
    if (!list.RemoveLock(ltU, table, true)) return true;

    const bool haveFileLock = HoldsFileLock(list, table);
    const bool unlocked = Retry(cs, FUnlockTryCount, FUnlockDelayMS, [&] {
        if (!haveFileLock && !tableLocksFile.LockFile()) return false;
        const bool ok = tableLocksFile.UnlockRecord(sessionID, recordID);
        if (!haveFileLock) tableLocksFile.UnlockFile();
        if (!ok) NEVRaise(20206, "Cannot unlock record");
        return true;
    });
    if (unlocked) return true;
    // The byte is still held: keep the entry, so the lock is not forgotten.
    saved.Count = 1;
    list.Restore(saved);
    return false;
}

bool TNEVDatabaseTableLockManager::IsRecordLocked(int32_t sessionID, TNEVTableLocksFile& tableLocksFile,
                                                  const TNEVPageItemID& recordID) {
    CSLock cs(FCSect);
    return tableLocksFile.IsRecordLockedByAnyOtherSession(sessionID, recordID);
}

bool TNEVDatabaseTableLockManager::AddRWLocksBeforeCommit(int32_t sessionID) {
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    if (list.Count() == 0) return true;

    bool allTaken = true;
    // The ltRW is added beside the ltXIRW, not in its place. A table already held with ltRW counts
    // as covered, since every kind covers itself, so its count is not raised again.
    for (int32_t table : TablesWith(list, ltXIRW)) {
        bool covered = false;
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.Item(i).LocksFilePageNo == table && NEVLockCovers(list.Item(i).LockType, ltRW)) covered = true;
        if (covered) continue;
        TNEVTableLocksFile locksFile(LPageManager);
        locksFile.OpenFile(table);
        // noThreadLock is true because this method already holds FCSect.
        if (!LockTable(sessionID, ltRW, true, true, FTransactionDelayMS, FTransactionTryCount, locksFile)) {
            allTaken = false;
            break;
        }
    }
    if (allTaken) return true;

    for (int32_t table : TablesWith(list, ltRW)) {
        TNEVTableLocksFile locksFile(LPageManager);
        locksFile.OpenFile(table);
        UnlockTable(sessionID, ltRW, false, false, locksFile);
        // UnlockTable puts the entry back when its tries run out, so finding it here means the
        // lock is still held.
        if (list.LockExists(ltRW, table)) NEVRaise(20234, "Some table locks still exist");
    }
    return false;
}

bool TNEVDatabaseTableLockManager::ClearTransactionLocks(int32_t sessionID) {
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    // A record being edited keeps its table's edit lock.
    for (int32_t table : TablesWith(list, ltU)) {
        // This test is required: LockTable refuses an ltSIRW the session already holds, and that
        // would be taken for a failure below.
        if (list.LockExists(ltSIRW, table)) continue;
        TNEVTableLocksFile locksFile(LPageManager);
        locksFile.OpenFile(table);
        if (!LockTable(sessionID, ltSIRW, false, true, FTransactionDelayMS, FTransactionTryCount, locksFile))
            return false;
    }
    // Dropped only after each ltSIRW is in place, so a failure above leaves these locks untouched.
    // If one of them covered a new ltSIRW, UnlockTable makes that one physical before letting go.
    for (TNEVLockType kind : {ltXIRW, ltRW}) {
        for (int32_t table : TablesWith(list, kind)) {
            TNEVTableLocksFile locksFile(LPageManager);
            locksFile.OpenFile(table);
            UnlockTable(sessionID, kind, true, false, locksFile);
        }
    }
    return true;
}

void TNEVDatabaseTableLockManager::ReleaseSessionLocks(int32_t sessionID) {
    CSLock cs(FCSect);
    TNEVTableLockList& list = List(sessionID);
    // Entries without a lock of their own first, so that releasing the
    // physical ones makes nothing physical again.
    for (int32_t i = list.Count() - 1; i >= 0; --i)
        if (!list.Item(i).HasPhysicalLock) list.RemoveLock(list.Item(i).LockType, list.Item(i).LocksFilePageNo, true);
    while (list.Count() > 0) {
        // Copied, because the unlock calls change the list while the item is still needed. Each
        // pass removes this entry, by the unlock or by the last statement, so the loop ends.
        const TNEVTableLockItem item = list.Item(list.Count() - 1);
        TNEVTableLocksFile locksFile(LPageManager);
        locksFile.OpenFile(item.LocksFilePageNo);
        if (item.LockType == ltU)
            UnlockRecord(sessionID, locksFile, item.RecordID);
        else
            UnlockTable(sessionID, item.LockType, true, true, locksFile);
        // A lock that could not be given up goes with the file handle.
        if (list.Find(item.LockType, item.LocksFilePageNo) >= 0) list.RemoveLock(item.LockType, item.LocksFilePageNo, true);
    }
}
