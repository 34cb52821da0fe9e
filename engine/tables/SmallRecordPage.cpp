/*
 * Lays out one page's data area as a slot bitmap followed by fixed-size records, and finds, adds,
 * changes and removes records in it. The view copies nothing: it works directly on the caller's
 * page, which must stay held while the view is in use. A set bit means a used slot, and lookups by
 * id go through that bitmap before touching record bytes. Methods that change the page mark it
 * dirty.
 */
#include "engine/tables/SmallRecordPage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/Page.h"

int32_t NEVMaxRecordsOnPage(int32_t pageDataSize, int32_t diskRecordSize) {
    // One eighth of a byte of slot bitmap per slot; computed in floating
    // point and truncated, as stored files were laid out.
    if (diskRecordSize <= 0 || pageDataSize <= 1) return 0;
    // The byte taken off covers rounding the bitmap up to whole bytes. With 4001 data bytes and
    // 100-byte records, 4000 / 100.125 gives 39 slots; they need 5 + 3900 = 3905 bytes.
    return int32_t(double(pageDataSize - 1) / (double(diskRecordSize) + 0.125));
}

TNEVSmallRecordPage::TNEVSmallRecordPage(TNEVPage* page, int32_t maxRecordsOnPage, int32_t recordBufferSize)
    : LPage(page),
      FRecordBufferSize(recordBufferSize),
      FMaxRecordsOnPage(maxRecordsOnPage),
      FRecordDataOffset((maxRecordsOnPage + 7) / 8) {
    // Computed in 64 bits so that a large slot count times a large record size cannot overflow
    // before the comparison.
    const int64_t needed = int64_t(FRecordDataOffset) + int64_t(maxRecordsOnPage) * recordBufferSize;
    if (maxRecordsOnPage <= 0 || recordBufferSize <= 0 || needed > page->PageDataSize())
        NEVRaise(20140, "Invalid number of records on page");
}

bool TNEVSmallRecordPage::IsSlotUsed(int32_t slot) const {
    if (slot < 0 || slot >= FMaxRecordsOnPage) return false;
    // Lowest bit first: slot 10 is bit 2 of byte 1.
    return (LPage->PageData()[slot / 8] >> (slot % 8)) & 1;
}

// Has no range check and does not mark the page dirty; the callers do both.
void TNEVSmallRecordPage::SetSlotUsed(int32_t slot, bool used) {
    uint8_t& byte = LPage->PageData()[slot / 8];
    const uint8_t mask = uint8_t(1u << (slot % 8));
    byte = used ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

// Plain address arithmetic without a range check, so callers must have checked the slot.
uint8_t* TNEVSmallRecordPage::Slot(int32_t slot) const {
    return LPage->PageData() + FRecordDataOffset + int64_t(slot) * FRecordBufferSize;
}

bool TNEVSmallRecordPage::ValidSlot(const TNEVPageItemID& recordID) const {
    return recordID.PageItemNo < FMaxRecordsOnPage && IsSlotUsed(recordID.PageItemNo);
}

TNEVPageItemID TNEVSmallRecordPage::IdOf(int32_t slot) const {
    return TNEVPageItemID{LPage->PageNo(), uint16_t(slot)};
}

int32_t TNEVSmallRecordPage::GetRecordCount() const {
    const uint8_t* bitmap = LPage->PageData();
    int32_t count = 0;
    for (int32_t i = 0; i < FRecordDataOffset; ++i) count += std::popcount(bitmap[i]);
    // Bits past the last slot are not slots; a damaged page may have them set.
    for (int32_t slot = FMaxRecordsOnPage; slot < FRecordDataOffset * 8; ++slot)
        if ((bitmap[slot / 8] >> (slot % 8)) & 1) --count;
    return count;
}

void TNEVSmallRecordPage::AddRecord(const uint8_t* recordBuffer, TNEVPageItemID& recordID) {
    int32_t slot = 0;  // the lowest free slot
    while (slot < FMaxRecordsOnPage && IsSlotUsed(slot)) ++slot;
    if (slot == FMaxRecordsOnPage) slot = -1;
    // Raised before the bitmap or the data changes, so a full page is left as it was.
    if (slot < 0) NEVRaise(20141, "Cannot add record to page. Page is full");
    SetSlotUsed(slot, true);
    std::memcpy(Slot(slot), recordBuffer, size_t(FRecordBufferSize));
    LPage->SetIsDirty(true);
    recordID = IdOf(slot);
}

bool TNEVSmallRecordPage::UpdateRecord(const uint8_t* recordBuffer, const TNEVPageItemID& recordID) {
    if (!ValidSlot(recordID)) return false;
    std::memcpy(Slot(recordID.PageItemNo), recordBuffer, size_t(FRecordBufferSize));
    LPage->SetIsDirty(true);
    return true;
}

// Only the bit is cleared. The record bytes stay until the slot is reused, which is what lets
// ReadSlotBytes recover them.
bool TNEVSmallRecordPage::DeleteRecord(const TNEVPageItemID& recordID) {
    if (!ValidSlot(recordID)) return false;
    SetSlotUsed(recordID.PageItemNo, false);
    LPage->SetIsDirty(true);
    return true;
}

bool TNEVSmallRecordPage::GetRecordBuffer(const TNEVPageItemID& recordID, uint8_t* recordBuffer) const {
    if (!ValidSlot(recordID)) return false;
    std::memcpy(recordBuffer, Slot(recordID.PageItemNo), size_t(FRecordBufferSize));
    return true;
}

// Skips the used-slot test on purpose; only the range is checked.
bool TNEVSmallRecordPage::ReadSlotBytes(int32_t slot, uint8_t* recordBuffer) const {
    if (slot < 0 || slot >= FMaxRecordsOnPage) return false;
    std::memcpy(recordBuffer, Slot(slot), size_t(FRecordBufferSize));
    return true;
}

// Steps up or down by the sign of `step`. A start outside the page gives -1 at once, so callers
// may pass a position just past either end.
int32_t TNEVSmallRecordPage::FindUsed(int32_t from, int32_t step) const {
    for (int32_t s = from; s >= 0 && s < FMaxRecordsOnPage; s += step)
        if (IsSlotUsed(s)) return s;
    return -1;
}

bool TNEVSmallRecordPage::GetFirstRecordID(TNEVPageItemID& recordID) const {
    const int32_t slot = FindUsed(0, 1);
    if (slot < 0) return false;
    recordID = IdOf(slot);
    return true;
}

bool TNEVSmallRecordPage::GetLastRecordID(TNEVPageItemID& recordID) const {
    const int32_t slot = FindUsed(FMaxRecordsOnPage - 1, -1);
    if (slot < 0) return false;
    recordID = IdOf(slot);
    return true;
}

bool TNEVSmallRecordPage::GetNextRecordID(TNEVPageItemID& recordID) const {
    const int32_t slot = FindUsed(int32_t(recordID.PageItemNo) + 1, 1);
    if (slot < 0) return false;
    recordID = IdOf(slot);
    return true;
}

bool TNEVSmallRecordPage::GetPriorRecordID(TNEVPageItemID& recordID) const {
    // An id past the last slot is pulled back, so the search starts at the last slot; from slot 0
    // it starts at -1 and finds nothing.
    const int32_t from = std::min<int32_t>(int32_t(recordID.PageItemNo), FMaxRecordsOnPage) - 1;
    const int32_t slot = FindUsed(from, -1);
    if (slot < 0) return false;
    recordID = IdOf(slot);
    return true;
}

bool TNEVSmallRecordPage::GetRecordID(int32_t recNoOnPage, TNEVPageItemID& recordID) const {
    if (recNoOnPage < 0) return false;
    for (int32_t s = 0; s < FMaxRecordsOnPage; ++s) {
        if (!IsSlotUsed(s)) continue;
        // Counts down over used slots only. With slots 0, 2 and 5 used, position 2 passes 0 and 2
        // and yields slot 5.
        if (recNoOnPage-- == 0) {
            recordID = IdOf(s);
            return true;
        }
    }
    return false;
}

// The inverse of GetRecordID: with slots 0, 2 and 5 used, slot 5 gives 2. The slot itself is not
// tested, so a free one gives the number of records before it.
int32_t TNEVSmallRecordPage::GetRecNoOnPage(const TNEVPageItemID& recordID) const {
    const int32_t end = std::min<int32_t>(int32_t(recordID.PageItemNo), FMaxRecordsOnPage);
    int32_t count = 0;
    for (int32_t s = 0; s < end; ++s)
        if (IsSlotUsed(s)) ++count;
    return count;
}
