#pragma once
// TNEVRecordBitmap: the records a cursor may see through a filter or a
// restricted view, one bit per record bit number
// (PageNo x MaxRecordsOnPage + PageItemNo, RecordManager.h). The bit space of
// a table reaches (last record page + 1) x MaxRecordsOnPage.
//
// The bitmap remembers the table state it was built at; when the record
// manager's state has moved on, it is outdated and its owner rebuilds it.
// An index-based bitmap numbers records by their position in an index
// instead of their record ids; showing or hiding a single record then
// cannot be mapped, and the whole bitmap is dropped (cleared and
// deactivated) instead.

#include <cstdint>

#include "engine/storage/DiskFormat.h"
#include "engine/tables/BitsArray.h"

class TNEVDiskRecordManager;

class TNEVRecordBitmap {
public:
    explicit TNEVRecordBitmap(TNEVDiskRecordManager& recordManager);

    void ShowRecord(const TNEVPageItemID& recordID);
    void HideRecord(const TNEVPageItemID& recordID);
    bool IsRecordVisible(const TNEVPageItemID& recordID) const;
    // True when the table changed since the bitmap was built.
    bool GetOutdated() const;
    // The number of visible records.
    int64_t GetRecordCount() const { return FBitmap.NonZeroBitCount(); }
    // The id of visible record number recNo (from 1); false when fewer.
    bool GetRecordIDByRecNo(int64_t recNo, TNEVPageItemID& recordID) const;
    // The 1-based number of a visible record among the visible ones; 0 when hidden.
    int64_t GetRecNoByRecordID(const TNEVPageItemID& recordID) const;
    // The next (GoForward) or prior visible record: from the start or end
    // when `restart`, else from `curRecordID`. False when none.
    bool FindRecord(bool restart, bool goForward, TNEVPageItemID& foundRecordID,
                    const TNEVPageItemID& curRecordID) const;
    // Every record of the table's bit space visible.
    void SetAllBits(int64_t bitCount);
    // Empty and inactive.
    void Clear();

    // Marks the bitmap as built now, at the record manager's table state.
    void Activate(bool indexBased = false);
    bool Active() const { return FActive; }
    bool IndexBased() const { return FIndexBased; }
    int32_t TableState() const { return FTableState; }
    TNEVBitsArray& Bitmap() { return FBitmap; }
    const TNEVBitsArray& Bitmap() const { return FBitmap; }

private:
    void SetRecordBit(const TNEVPageItemID& recordID, bool visible);

    TNEVDiskRecordManager* LRecordManager;  // the record manager of the cursor's table
    TNEVBitsArray FBitmap;
    bool FActive = false;
    bool FIndexBased = false;
    int32_t FTableState = -1;
};
