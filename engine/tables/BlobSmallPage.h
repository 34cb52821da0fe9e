#pragma once
// TNEVSmallBlobPage: a short-lived view over one fetched small-BLOB page.
//
// Page data (after the 40-byte page header):
//
//   offset size      content
//   0      2         entry count (16-bit unsigned)
//   2      variable  the entries, packed one after another: a 22-byte BLOB
//                    header (BlobFormat.h) followed by StoredSize bytes; the
//                    next entry begins right after the previous entry's bytes
//
// Item ids are unique on a page but need not be in order. Every walk checks
// that each entry lies inside the page data, so a damaged page raises 20280
// instead of reading past it.

#include <cstdint>

#include "engine/storage/Page.h"
#include "engine/tables/BlobFormat.h"

class TNEVSmallBlobPage {
public:
    static constexpr int32_t kEntriesOffset = 2;

    explicit TNEVSmallBlobPage(TNEVPage* page);

    uint16_t EntryCount() const;
    // Offset in the page data of the entry with that item id, or -1.
    int32_t FindEntry(uint16_t itemID) const;
    // Offset just after the last entry.
    int32_t EndOfEntries() const;
    TNEVBlobHeader EntryHeader(int32_t entryOffset) const { return TNEVBlobHeader::Read(LData + entryOffset); }
    const uint8_t* EntryData(int32_t entryOffset) const { return LData + entryOffset + kNEVBlobHeaderSize; }

    // The item id for a new entry: from the entry count on, the first id no
    // entry carries (after 65534 the search goes on at 0); 65535 raises 20172.
    uint16_t ChooseItemID() const;
    // True when an entry of that stored size ends inside the page data.
    bool Fits(int64_t storedSize) const;
    // 20290 for an entry that does not fit (sizeInBlobPageIndex: the page's
    // space as the BLOB page index records it).
    [[noreturn]] void RaisePageFull(int64_t storedSize, int32_t sizeInBlobPageIndex) const;
    // Appends an entry after the last one and returns its item id (20290
    // when it does not fit).
    uint16_t AddEntry(int32_t numBlocks, int64_t storedSize, int64_t uncompressedSize, const uint8_t* data);
    // Removes the entry at entryOffset, moving every later entry down over
    // it (their item ids stay). Returns the bytes it took (22 + stored size).
    int32_t DeleteEntry(int32_t entryOffset);

private:
    void SetEntryCount(uint16_t count);
    // The size of the entry at `offset`, checked to lie inside the page data.
    int32_t CheckedEntrySize(int32_t offset) const;

    TNEVPage* LPage;
    uint8_t* LData;
    int32_t FDataSize;
};
