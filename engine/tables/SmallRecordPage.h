#pragma once
// TNEVSmallRecordPage: a short-lived view over one fetched record page
// (page type 10) of a table. The page header's ObjectID holds the table id.
//
// Page data (after the 40-byte page header, PageDataSize bytes):
//
//   offset             size                          content
//   0                  ceil(MaxRecordsOnPage / 8)    slot bitmap: bit (s mod 8) of byte
//                                                    (s div 8), least significant first,
//                                                    set when slot s holds a record
//   bitmap size        MaxRecordsOnPage x RecSize    the slots; slot s at
//                                                    bitmap size + s x RecSize
//   after last slot    the rest                      unused
//
// A free slot keeps whatever bytes it held; only its bit tells it is used.
// MaxRecordsOnPage = trunc((PageDataSize - 1) / (RecSize + 0.125)).
//
// Every slot number coming from outside (a record id) is checked against
// MaxRecordsOnPage before the slot is touched, so a damaged or foreign id
// cannot reach past the page buffer.

#include <cstdint>

#include "engine/storage/DiskFormat.h"

class TNEVPage;

// Slots of one record page for a disk record of `diskRecordSize` bytes in
// `pageDataSize` bytes of page data (0 when not even one fits).
int32_t NEVMaxRecordsOnPage(int32_t pageDataSize, int32_t diskRecordSize);

class TNEVSmallRecordPage {
public:
    // Raises 20140 "Invalid number of records on page" unless the bitmap and
    // the slots fit the page data.
    TNEVSmallRecordPage(TNEVPage* page, int32_t maxRecordsOnPage, int32_t recordBufferSize);

    // Number of used slots.
    int32_t GetRecordCount() const;
    // Takes the lowest free slot (20141 "Cannot add record to page. Page is
    // full" when none), copies the disk record in, marks the page dirty.
    void AddRecord(const uint8_t* recordBuffer, TNEVPageItemID& recordID);
    // Overwrites a used slot; false (nothing changed) for a free slot.
    bool UpdateRecord(const uint8_t* recordBuffer, const TNEVPageItemID& recordID);
    // Frees a used slot; false for a free slot.
    bool DeleteRecord(const TNEVPageItemID& recordID);
    // Copies a used slot out; false for a free slot.
    bool GetRecordBuffer(const TNEVPageItemID& recordID, uint8_t* recordBuffer) const;

    // Lowest / highest used slot; false on an empty page.
    bool GetFirstRecordID(TNEVPageItemID& recordID) const;
    bool GetLastRecordID(TNEVPageItemID& recordID) const;
    // The used slot after / before recordID's slot; false when none.
    bool GetNextRecordID(TNEVPageItemID& recordID) const;
    bool GetPriorRecordID(TNEVPageItemID& recordID) const;
    // The id of the used slot with position recNoOnPage (from 0) among the
    // used slots; false when the page has fewer.
    bool GetRecordID(int32_t recNoOnPage, TNEVPageItemID& recordID) const;
    // The number of used slots before recordID's slot.
    int32_t GetRecNoOnPage(const TNEVPageItemID& recordID) const;

    bool IsSlotUsed(int32_t slot) const;
    // Copies the bytes of a slot of the page, used or free (a free slot
    // keeps what it last held); false for a slot number past the page's.
    bool ReadSlotBytes(int32_t slot, uint8_t* recordBuffer) const;
    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    int32_t RecordDataOffset() const { return FRecordDataOffset; }

private:
    void SetSlotUsed(int32_t slot, bool used);
    uint8_t* Slot(int32_t slot) const;
    bool ValidSlot(const TNEVPageItemID& recordID) const;
    TNEVPageItemID IdOf(int32_t slot) const;
    int32_t FindUsed(int32_t from, int32_t step) const;

    TNEVPage* LPage;
    int32_t FRecordBufferSize;
    int32_t FMaxRecordsOnPage;
    int32_t FRecordDataOffset;
};
