#pragma once
// TNEVTableLockList: the table locks one session holds in this process.
//
// One entry per (lock kind, table), the table named by the start page of
// its locks file. An entry counts how often the session took that kind on
// that table; it owns the operating-system lock (HasPhysicalLock) unless a
// covering lock of the same session on the same table already holds one,
// in which case the entry is non-physical and is made physical when that
// covering lock goes. A record lock (ltU) entry also keeps the id of the
// locked record, so that it can be made physical the same way.
//
// Coverage: kind A covers kind B when every kind that may be granted to
// another session while A is held may also be granted while B is held
// (ltRW covers ltS, ltX covers everything, every kind covers itself).

#include <cstdint>
#include <vector>

#include "engine/storage/DiskFormat.h"
#include "engine/storage/TableLocksFile.h"

// True when holding `stronger` protects everything `weaker` protects.
bool NEVLockCovers(TNEVLockType stronger, TNEVLockType weaker);

struct TNEVTableLockItem {
    TNEVLockType LockType = ltIS;
    int32_t LocksFilePageNo = -1;
    int32_t Count = 0;  // re-entries
    bool HasPhysicalLock = false;
    bool IsXIRWAfterSIRWAllowed = false;
    TNEVPageItemID RecordID{-1, 0};  // ltU entries only
};

class TNEVTableLockList {
public:
    TNEVTableLockList() = default;
    // Destroying a list that still holds entries is a bookkeeping fault;
    // the owner calls CheckEmpty first (a destructor cannot raise).
    ~TNEVTableLockList() = default;

    // An existing entry of that kind and table only gets its count raised.
    void AddLock(TNEVLockType lockType, int32_t locksFilePageNo, bool isXIRWAfterSIRWAllowed, bool hasPhysicalLock,
                 const TNEVPageItemID& recordID = TNEVPageItemID{-1, 0});
    // Lowers the count; the entry goes when it reaches 0 or `ignoreCount`
    // is set, and only then is its HasPhysicalLock reported (false while the
    // entry stays). Missing entry: 20202.
    bool RemoveLock(TNEVLockType lockType, int32_t locksFilePageNo, bool ignoreCount);
    bool LockExists(TNEVLockType lockType, int32_t locksFilePageNo) const;
    bool LockExists(TNEVLockType lockType, int32_t locksFilePageNo, bool isXIRWAfterSIRWAllowed) const;
    // An entry of another kind on the same table that covers `lockType`.
    bool StrongerLockExists(TNEVLockType lockType, int32_t locksFilePageNo) const;
    // Entry `itemNo` is covered by `lockType` and holds no physical lock.
    bool IsWeakerNonPhysicalLock(int32_t itemNo, TNEVLockType lockType) const;
    void SetPhysicalLock(int32_t itemNo);
    // Index of the entry, or -1.
    int32_t Find(TNEVLockType lockType, int32_t locksFilePageNo) const;

    // 20201 "Some table locks still exist" while entries remain.
    void CheckEmpty() const;

    int32_t Count() const { return int32_t(FItems.size()); }
    const TNEVTableLockItem& Item(int32_t itemNo) const { return FItems[size_t(itemNo)]; }
    // Puts an entry back exactly as given (after a failed unlock).
    void Restore(const TNEVTableLockItem& item) { FItems.push_back(item); }

private:
    std::vector<TNEVTableLockItem> FItems;
};
