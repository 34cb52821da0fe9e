/*
 * Answers visibility and navigation questions by turning record ids into bit numbers, and back,
 * through the record manager. Bits count from 0 while visible record numbers count from 1, so the
 * two lookups shift by one. Activate stores the table state that GetOutdated later compares with
 * the current one.
 */
#include "engine/tables/RecordBitmap.h"

#include "engine/tables/RecordManager.h"

TNEVRecordBitmap::TNEVRecordBitmap(TNEVDiskRecordManager& recordManager) : LRecordManager(&recordManager) {}

void TNEVRecordBitmap::SetRecordBit(const TNEVPageItemID& recordID, bool visible) {
    // Clear leaves FIndexBased set, so later calls end here too until Activate changes it.
    if (FIndexBased) {
        Clear();
        return;
    }
    const int64_t bitNo = LRecordManager->RecordBitNo(recordID);
    if (bitNo < 0) return;
    // The bitmap grows on demand: setting bit 20 in a 16-bit bitmap first makes it 21 bits long.
    if (bitNo >= FBitmap.BitCount()) FBitmap.SetBitCount(bitNo + 1);
    FBitmap.SetBit(bitNo, visible);
}

void TNEVRecordBitmap::ShowRecord(const TNEVPageItemID& recordID) { SetRecordBit(recordID, true); }

void TNEVRecordBitmap::HideRecord(const TNEVPageItemID& recordID) { SetRecordBit(recordID, false); }

bool TNEVRecordBitmap::IsRecordVisible(const TNEVPageItemID& recordID) const {
    return FBitmap.GetBit(LRecordManager->RecordBitNo(recordID));
}

bool TNEVRecordBitmap::GetOutdated() const { return FTableState != LRecordManager->TableState(); }

bool TNEVRecordBitmap::GetRecordIDByRecNo(int64_t recNo, TNEVPageItemID& recordID) const {
    const int64_t bitNo = FBitmap.FindNthSetBit(recNo - 1);
    if (bitNo < 0) return false;
    recordID = LRecordManager->RecordIDOfBitNo(bitNo);
    return true;
}

int64_t TNEVRecordBitmap::GetRecNoByRecordID(const TNEVPageItemID& recordID) const {
    const int64_t bitNo = LRecordManager->RecordBitNo(recordID);
    if (!FBitmap.GetBit(bitNo)) return 0;
    // With bits 2, 5 and 9 set, bit 5 has one set bit below it and so is record number 2.
    return FBitmap.CountSetBitsBelow(bitNo) + 1;
}

bool TNEVRecordBitmap::FindRecord(bool restart, bool goForward, TNEVPageItemID& foundRecordID,
                                  const TNEVPageItemID& curRecordID) const {
    // A restart begins just outside the bitmap, at -1 or at BitCount, so that the first or last
    // bit can itself be found.
    int64_t bitNo;
    if (goForward)
        bitNo = FBitmap.FindNextSetBit(restart ? -1 : LRecordManager->RecordBitNo(curRecordID));
    else
        bitNo = FBitmap.FindPriorSetBit(restart ? FBitmap.BitCount() : LRecordManager->RecordBitNo(curRecordID));
    if (bitNo < 0) return false;
    foundRecordID = LRecordManager->RecordIDOfBitNo(bitNo);
    return true;
}

void TNEVRecordBitmap::SetAllBits(int64_t bitCount) {
    FBitmap.SetBitCount(bitCount);
    FBitmap.SetAll(true);
}

void TNEVRecordBitmap::Clear() {
    FBitmap.Clear();
    FActive = false;
}

void TNEVRecordBitmap::Activate(bool indexBased) {
    FActive = true;
    FIndexBased = indexBased;
    FTableState = LRecordManager->TableState();
}
