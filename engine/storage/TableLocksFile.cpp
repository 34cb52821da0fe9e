/*
 * Turns table and record locks into byte positions in one open locks file and tells whether other
 * sessions' bytes conflict with a request. OpenFile derives the session count from the file size,
 * and the positions are computed from it, so the file must be opened first. The lock and query
 * methods do not take the file-wide lock themselves: a caller that checks and then sets a byte has
 * to hold it around both steps.
 */
#include "engine/storage/TableLocksFile.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"

namespace {

// Five table lock bytes, one record lock byte and six bytes of record id. For 10 sessions that
// makes 120 bytes: 0 to 49 for table locks, 50 to 59 for record locks and 60 to 119 for ids.
constexpr int32_t kBytesPerSession = 12;
constexpr int32_t kRecordLockRow = 5;
constexpr int32_t kRecordIDRow = 6;

// Row: the lock held by another session; column: the lock requested.
constexpr bool kCompatible[7][7] = {
    // IS     S      SIRW   XIRW   RW     U      X
    {true, true, true, true, true, true, false},           // ltIS
    {true, true, true, true, false, true, false},          // ltS
    {true, true, true, false, true, true, false},          // ltSIRW
    {true, true, false, false, false, true, false},        // ltXIRW
    {true, false, true, false, false, true, false},        // ltRW
    {true, true, true, true, true, true, false},           // ltU
    {false, false, false, false, false, false, false},     // ltX
};

}  // namespace

bool NEVLocksCompatible(TNEVLockType held, TNEVLockType requested) {
    return held <= ltX && requested <= ltX && kCompatible[held][requested];
}

TNEVTableLocksFile::TNEVTableLocksFile(TNEVDiskPageManager* pageManager) : FFile(pageManager, ptTableLocks) {}

int32_t TNEVTableLocksFile::CreateFile(int32_t maxSessionCount) {
    FFile.CreateFile(kBytesPerSession * maxSessionCount);
    const int32_t start = FFile.StartPageNo();
    FFile.CloseFile();
    return start;
}

void TNEVTableLocksFile::OpenFile(int32_t startPageNo) {
    FFile.OpenFile(startPageNo);
    FMaxSessionCount = FFile.FileSize() / kBytesPerSession;
}

void TNEVTableLocksFile::CloseFile() {
    FFile.CloseFile();
    FMaxSessionCount = 0;
}

void TNEVTableLocksFile::DeleteFile() {
    CheckFile(10483);
    FFile.DeleteFile(FFile.StartPageNo());
    FMaxSessionCount = 0;
}

void TNEVTableLocksFile::CheckFile(int32_t errorCode) const {
    if (!FFile.IsOpened()) NEVRaise(errorCode, "Nil pointer occured");
}

void TNEVTableLocksFile::CheckSession(int32_t sessionID) const {
    if (sessionID < 0 || sessionID >= FMaxSessionCount)
        NEVRaise(20200,
                 "Cannot set table lock. Try to repair the database or increase number of allowed connections");
}

int32_t TNEVTableLocksFile::GetStartPageNo() const {
    CheckFile(10483);
    return FFile.StartPageNo();
}

bool TNEVTableLocksFile::LockFile() { return FFile.LockFile(); }
bool TNEVTableLocksFile::UnlockFile() { return FFile.UnlockFile(); }

bool TNEVTableLocksFile::LockTable(int32_t sessionID, TNEVLockType lockType) {
    CheckFile(10489);
    CheckSession(sessionID);
    if (lockType >= ltU) return false;  // no byte of its own
    // ltSIRW is 2, so with 10 sessions, session 3 locks byte 2 * 10 + 3 = 23.
    return FFile.LockByte(lockType * FMaxSessionCount + sessionID);
}

bool TNEVTableLocksFile::UnlockTable(int32_t sessionID, TNEVLockType lockType) {
    CheckFile(10494);
    CheckSession(sessionID);
    if (lockType >= ltU) return false;
    return FFile.UnlockByte(lockType * FMaxSessionCount + sessionID);
}

// For ltU and ltX, false only says that they have no byte here, not that nobody holds them.
bool TNEVTableLocksFile::IsTableLockedByAnyOtherSession(int32_t sessionID, TNEVLockType lockType) {
    CheckFile(10490);
    CheckSession(sessionID);
    if (lockType >= ltU) return false;
    const int32_t row = lockType * FMaxSessionCount;
    // Two regions leave out the session's own byte. With 10 sessions, ltSIRW and session 3, they
    // are bytes 20 to 22 and 24 to 29; for session 0 the first region has length 0.
    return FFile.IsRegionLocked(row, sessionID) ||
           FFile.IsRegionLocked(row + sessionID + 1, FMaxSessionCount - sessionID - 1);
}

bool TNEVTableLocksFile::OtherRecordLockBytesLocked(int32_t sessionID) {
    const int32_t row = kRecordLockRow * FMaxSessionCount;
    return FFile.IsRegionLocked(row, sessionID) ||
           FFile.IsRegionLocked(row + sessionID + 1, FMaxSessionCount - sessionID - 1);
}

// Looks in the file only for held kinds that conflict with the request; for ltRW these are ltS,
// ltXIRW and ltRW. The record lock check matters for ltX alone, as ltU is compatible with every
// other kind.
bool TNEVTableLocksFile::IsTableLockAllowed(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW) {
    CheckFile(10490);
    CheckSession(sessionID);
    for (int held = ltIS; held <= ltRW; ++held) {
        const auto heldType = TNEVLockType(held);
        if (NEVLocksCompatible(heldType, lockType)) continue;
        // The flag lifts this one conflict in one direction: ltSIRW requested beside another
        // session's ltXIRW is still refused.
        if (heldType == ltSIRW && lockType == ltXIRW && allowXIRWAfterSIRW) continue;
        if (IsTableLockedByAnyOtherSession(sessionID, heldType)) return false;
    }
    // Another session's record lock counts as a held ltU.
    if (!NEVLocksCompatible(ltU, lockType) && OtherRecordLockBytesLocked(sessionID)) return false;
    return true;
}

bool TNEVTableLocksFile::LockRecord(int32_t sessionID, const TNEVPageItemID& recordID) {
    CheckFile(10491);
    CheckSession(sessionID);
    if (!FFile.LockByte(kRecordLockRow * FMaxSessionCount + sessionID)) return false;
    // Written after the byte is locked, because readers look at an id only where the byte is held.
    // With 10 sessions, session 3's id starts at 60 + 18 = 78.
    FFile.WriteBuffer(&recordID, sizeof recordID, kRecordIDRow * FMaxSessionCount + 6 * sessionID);
    return true;
}

// The record id is not needed, since a session has a single record lock byte per table. The stored
// id stays in the file but is ignored once the byte is free.
bool TNEVTableLocksFile::UnlockRecord(int32_t sessionID, const TNEVPageItemID&) {
    CheckFile(10492);
    CheckSession(sessionID);
    return FFile.UnlockByte(kRecordLockRow * FMaxSessionCount + sessionID);
}

bool TNEVTableLocksFile::IsRecordLockedByAnyOtherSession(int32_t sessionID, const TNEVPageItemID& recordID) {
    CheckFile(10493);
    CheckSession(sessionID);
    if (!OtherRecordLockBytesLocked(sessionID)) return false;
    for (int32_t other = 0; other < FMaxSessionCount; ++other) {
        if (other == sessionID || !FFile.IsByteLocked(kRecordLockRow * FMaxSessionCount + other)) continue;
        TNEVPageItemID stored;
        FFile.ReadBuffer(&stored, sizeof stored, kRecordIDRow * FMaxSessionCount + 6 * other);
        if (stored.PageNo == recordID.PageNo && stored.PageItemNo == recordID.PageItemNo) return true;
    }
    return false;
}
