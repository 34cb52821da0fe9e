/*
 * Reads and edits the packed entries of one small-BLOB page in place. The page has no table of
 * offsets, so finding an entry, the end of the entries or a free item id means walking from the
 * first entry, each step taken from a size checked against the page data. AddEntry and DeleteEntry
 * change the page's bytes directly and then mark the page dirty. The view keeps a plain pointer
 * into the page, so the page must stay held while the view is in use.
 */
#include "engine/tables/BlobSmallPage.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"

TNEVSmallBlobPage::TNEVSmallBlobPage(TNEVPage* page)
    : LPage(page), LData(page->PageData()), FDataSize(page->PageDataSize()) {}

uint16_t TNEVSmallBlobPage::EntryCount() const {
    uint16_t count;
    std::memcpy(&count, LData, 2);
    return count;
}

void TNEVSmallBlobPage::SetEntryCount(uint16_t count) { std::memcpy(LData, &count, 2); }

int32_t TNEVSmallBlobPage::CheckedEntrySize(int32_t offset) const {
    if (offset + kNEVBlobHeaderSize > FDataSize)
        NEVRaise(20280, "Invalid BLOB page. PageNo=%d, Offset=%d", LPage->PageNo(), offset);
    const int64_t stored = EntryHeader(offset).StoredSize;
    // The bound is built by subtraction, so a huge 64-bit StoredSize cannot overflow it. With 1000
    // data bytes and offset 2, at most 976 stored bytes pass, which also makes the narrowing cast
    // below lossless.
    if (stored < 0 || stored > FDataSize - offset - kNEVBlobHeaderSize)
        NEVRaise(30753, "Invalid BLOB page. PageNo=%d, Offset=%d", LPage->PageNo(), offset);
    return kNEVBlobHeaderSize + int32_t(stored);
}

int32_t TNEVSmallBlobPage::FindEntry(uint16_t itemID) const {
    int32_t offset = kEntriesOffset;
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) {
        const int32_t size = CheckedEntrySize(offset);
        if (uint16_t(EntryHeader(offset).ItemID) == itemID) return offset;
        offset += size;
    }
    return -1;
}

int32_t TNEVSmallBlobPage::EndOfEntries() const {
    int32_t offset = kEntriesOffset;
    for (uint16_t i = 0, n = EntryCount(); i < n; ++i) offset += CheckedEntrySize(offset);
    return offset;
}

uint16_t TNEVSmallBlobPage::ChooseItemID() const {
    uint32_t candidate = EntryCount();
    // Each restart moves the candidate past one id in use, so at most
    // EntryCount + 1 rounds are needed.
    for (;;) {
        if (candidate == kNEVLargeBlobItemNo) NEVRaise(20172, "Invalid blob field ID");
        if (FindEntry(uint16_t(candidate)) < 0) return uint16_t(candidate);
        candidate = candidate >= 65534 ? 0 : candidate + 1;
    }
}

bool TNEVSmallBlobPage::Fits(int64_t storedSize) const {
    return storedSize >= 0 && EndOfEntries() + kNEVBlobHeaderSize + storedSize <= FDataSize;
}

void TNEVSmallBlobPage::RaisePageFull(int64_t storedSize, int32_t sizeInBlobPageIndex) const {
    NEVRaise(20290,
             "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
             "SizeInBlobPageIndex=%d",
             int(EntryCount()), EndOfEntries(), int64_t(storedSize + kNEVBlobHeaderSize), FDataSize,
             sizeInBlobPageIndex);
}

uint16_t TNEVSmallBlobPage::AddEntry(int32_t numBlocks, int64_t storedSize, int64_t uncompressedSize,
                                     const uint8_t* data) {
    if (!Fits(storedSize)) RaisePageFull(storedSize, -1);
    const uint16_t count = EntryCount();
    const int32_t offset = EndOfEntries();
    const uint16_t itemID = ChooseItemID();
    TNEVBlobHeader header;
    header.ItemID = int16_t(itemID);
    header.NumBlocks = numBlocks;
    header.StoredSize = storedSize;
    header.UncompressedSize = uncompressedSize;
    header.Write(LData + offset);
    if (storedSize > 0) std::memcpy(LData + offset + kNEVBlobHeaderSize, data, size_t(storedSize));
    // The count is raised last: until then the new bytes lie beyond every walk.
    SetEntryCount(uint16_t(count + 1));
    LPage->SetIsDirty(true);
    return itemID;
}

int32_t TNEVSmallBlobPage::DeleteEntry(int32_t entryOffset) {
    const int32_t size = CheckedEntrySize(entryOffset);
    const int32_t end = EndOfEntries();
    // Source and target may overlap, hence memmove. With entries at 2 (32 bytes) and 34 (50 bytes)
    // the end is 84; deleting the first moves 84 - 2 - 32 = 50 bytes down to 2. For the last entry
    // the length is 0.
    std::memmove(LData + entryOffset, LData + entryOffset + size, size_t(end - entryOffset - size));
    SetEntryCount(uint16_t(EntryCount() - 1));
    LPage->SetIsDirty(true);
    return size;
}
