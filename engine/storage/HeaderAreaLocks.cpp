/*
 * Takes and drops single-byte file locks at offsets given by the layout, the header lock through a
 * counter and the other two directly. LockDBHeaderRetried repeats LockDBHeader until it succeeds
 * or the tries run out, then raises.
 */
#include "engine/storage/HeaderAreaLocks.h"

#include "engine/foundation/NEVExcept.h"

bool TNEVHeaderAreaLocks::LockDBHeader() {
    // A failed byte lock returns before the count moves, so a retry starts from the same state.
    if (FLockDBHeaderCount == 0 && !LHeldAlone &&
        !LDatabaseFile.LockByte(LLayout.OffsetToLockedBytes + kNEVDBHeaderByteOffset))
        return false;
    ++FLockDBHeaderCount;
    return true;
}

bool TNEVHeaderAreaLocks::UnlockDBHeader() {
    if (FLockDBHeaderCount <= 0) return false;
    // The count drops before the file is touched, so after a failed byte unlock the next
    // LockDBHeader starts from 0 again.
    if (--FLockDBHeaderCount > 0) return true;
    if (LHeldAlone) return true;
    return LDatabaseFile.IsOpened() &&
           LDatabaseFile.UnlockByte(LLayout.OffsetToLockedBytes + kNEVDBHeaderByteOffset);
}

void TNEVHeaderAreaLocks::LockDBHeaderRetried(int32_t errorCode) {
    if (!TryRepeatedly(FLockTryCount, FLockDelayMS, [this] { return LockDBHeader(); }))
        NEVRaiseKind(platform::ErrorKind::Locked, errorCode, "Database is locked");
}

bool TNEVHeaderAreaLocks::LockTables() {
    return LDatabaseFile.LockByte(LLayout.OffsetToLockedBytes + kNEVTablesByteOffset);
}
bool TNEVHeaderAreaLocks::UnlockTables() {
    return LDatabaseFile.UnlockByte(LLayout.OffsetToLockedBytes + kNEVTablesByteOffset);
}
bool TNEVHeaderAreaLocks::LockLastObjectID() {
    return LDatabaseFile.LockByte(LLayout.OffsetToLastObjectID);
}
bool TNEVHeaderAreaLocks::UnlockLastObjectID() {
    return LDatabaseFile.UnlockByte(LLayout.OffsetToLastObjectID);
}
