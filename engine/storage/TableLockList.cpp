/*
 * Does the bookkeeping for a session's table locks and takes or releases no operating-system lock
 * itself. AddLock records what the caller obtained, and RemoveLock tells it whether there is a
 * physical lock to release. The covering tests serve both ends: StrongerLockExists before a lock
 * is taken, IsWeakerNonPhysicalLock with SetPhysicalLock when a covering one goes.
 */
#include "engine/storage/TableLockList.h"

#include "engine/foundation/NEVExcept.h"

// Looks for a counterexample: a kind that `stronger` lets in but `weaker` keeps out. The loop
// relies on the lock kinds being consecutive values from ltIS to ltX. Two kinds with identical
// compatibility cover each other.
bool NEVLockCovers(TNEVLockType stronger, TNEVLockType weaker) {
    for (int kind = ltIS; kind <= ltX; ++kind) {
        const auto k = TNEVLockType(kind);
        if (NEVLocksCompatible(stronger, k) && !NEVLocksCompatible(weaker, k)) return false;
    }
    return true;
}

int32_t TNEVTableLockList::Find(TNEVLockType lockType, int32_t locksFilePageNo) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].LockType == lockType && FItems[i].LocksFilePageNo == locksFilePageNo) return int32_t(i);
    return -1;
}

void TNEVTableLockList::AddLock(TNEVLockType lockType, int32_t locksFilePageNo, bool isXIRWAfterSIRWAllowed,
                                bool hasPhysicalLock, const TNEVPageItemID& recordID) {
    const int32_t found = Find(lockType, locksFilePageNo);
    if (found >= 0) {
        // The entry keeps the flags and record id of the first call; those passed now are ignored.
        ++FItems[size_t(found)].Count;
        return;
    }
    TNEVTableLockItem item;
    item.LockType = lockType;
    item.LocksFilePageNo = locksFilePageNo;
    item.Count = 1;
    item.HasPhysicalLock = hasPhysicalLock;
    item.IsXIRWAfterSIRWAllowed = isXIRWAfterSIRWAllowed;
    item.RecordID = recordID;
    FItems.push_back(item);
}

bool TNEVTableLockList::RemoveLock(TNEVLockType lockType, int32_t locksFilePageNo, bool ignoreCount) {
    const int32_t found = Find(lockType, locksFilePageNo);
    if (found < 0) NEVRaise(20202, "Cannot remove table lock. Lock not found");
    TNEVTableLockItem& item = FItems[size_t(found)];
    --item.Count;
    if (item.Count > 0 && !ignoreCount) return false;
    // Copied first, because `item` refers into the vector and the erase invalidates it. The erase
    // also shifts later entries, so item numbers obtained earlier no longer hold.
    const bool physical = item.HasPhysicalLock;
    FItems.erase(FItems.begin() + found);
    return physical;
}

bool TNEVTableLockList::LockExists(TNEVLockType lockType, int32_t locksFilePageNo) const {
    return Find(lockType, locksFilePageNo) >= 0;
}

bool TNEVTableLockList::LockExists(TNEVLockType lockType, int32_t locksFilePageNo,
                                   bool isXIRWAfterSIRWAllowed) const {
    const int32_t found = Find(lockType, locksFilePageNo);
    return found >= 0 && FItems[size_t(found)].IsXIRWAfterSIRWAllowed == isXIRWAfterSIRWAllowed;
}

bool TNEVTableLockList::StrongerLockExists(TNEVLockType lockType, int32_t locksFilePageNo) const {
    // The same kind is skipped because every kind covers itself, and an entry would otherwise
    // count as its own stronger lock.
    for (const TNEVTableLockItem& item : FItems)
        if (item.LocksFilePageNo == locksFilePageNo && item.LockType != lockType &&
            NEVLockCovers(item.LockType, lockType))
            return true;
    return false;
}

// Does not compare tables, so the caller has to match LocksFilePageNo itself. An entry of kind
// `lockType` also qualifies. `itemNo` must be a valid index.
bool TNEVTableLockList::IsWeakerNonPhysicalLock(int32_t itemNo, TNEVLockType lockType) const {
    const TNEVTableLockItem& item = FItems[size_t(itemNo)];
    return !item.HasPhysicalLock && NEVLockCovers(lockType, item.LockType);
}

void TNEVTableLockList::SetPhysicalLock(int32_t itemNo) { FItems[size_t(itemNo)].HasPhysicalLock = true; }

void TNEVTableLockList::CheckEmpty() const {
    if (!FItems.empty()) NEVRaise(20201, "Some table locks still exist");
}
