#pragma once
// The stored forms of BLOB values.
//
// A record holds a BLOB field as a 6-byte reference (TNEVPageItemID):
//
//   PageNo        PageItemNo   meaning
//   0 or -1       any          no stored value (a fresh record has 0; a
//                              deleted value leaves -1 and 65535)
//   page number   65535        large BLOB whose first page is PageNo
//   page number   255          small or large: the page's content decides
//                              (see NEVLooksLikeLargeBlob)
//   page number   other        small BLOB: the entry with that item id on
//                              the small-BLOB page PageNo
//
// In the memory record buffer the field is 10 bytes: the reference, then a
// 32-bit handle of the field's BLOB cache entry (0: none). Only the first 6
// bytes are ever stored.
//
// BLOB header (22 bytes, packed, little-endian), at the start of every
// small-BLOB entry and of the page data of a large BLOB's first page:
//
//   offset size field
//   0      2    ItemID            16-bit signed; the PageItemNo of a small
//                                 BLOB; unused on a large BLOB's first page
//   2      4    NumBlocks         compressed blocks; 0 for an uncompressed value
//   6      8    StoredSize        bytes stored (the compressed stream's content)
//   14     8    UncompressedSize  length of the value
//
// Every BLOB page has page type 11. Which form a value takes: a value whose
// stored size + 24 is less than the page data size is small, any other large.

#include <cstdint>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/PageManager.h"

inline constexpr uint16_t kNEVLargeBlobItemNo = 65535;
inline constexpr uint16_t kNEVAmbiguousBlobItemNo = 255;
inline constexpr int32_t kNEVBlobHeaderSize = 22;
// Extra bytes beyond the stored size that the small form must leave free.
inline constexpr int32_t kNEVSmallBlobSlack = 24;

struct TNEVBlobHeader {
    int16_t ItemID = 0;
    int32_t NumBlocks = 0;
    int64_t StoredSize = 0;
    int64_t UncompressedSize = 0;

    static TNEVBlobHeader Read(const uint8_t* at) {
        TNEVBlobHeader h;
        std::memcpy(&h.ItemID, at, 2);
        std::memcpy(&h.NumBlocks, at + 2, 4);
        std::memcpy(&h.StoredSize, at + 6, 8);
        std::memcpy(&h.UncompressedSize, at + 14, 8);
        return h;
    }
    void Write(uint8_t* at) const {
        std::memcpy(at, &ItemID, 2);
        std::memcpy(at + 2, &NumBlocks, 4);
        std::memcpy(at + 6, &StoredSize, 8);
        std::memcpy(at + 14, &UncompressedSize, 8);
    }
};

// The reference stored in a record buffer's BLOB field (its first 6 bytes).
inline TNEVPageItemID NEVReadBlobReference(const uint8_t* field) {
    TNEVPageItemID ref;
    std::memcpy(&ref.PageNo, field, 4);
    std::memcpy(&ref.PageItemNo, field + 4, 2);
    return ref;
}
inline void NEVWriteBlobReference(uint8_t* field, const TNEVPageItemID& ref) {
    std::memcpy(field, &ref.PageNo, 4);
    std::memcpy(field + 4, &ref.PageItemNo, 2);
}
// The reference a deleted value leaves.
inline constexpr TNEVPageItemID kNEVDeletedBlobReference{-1, kNEVLargeBlobItemNo};

// True when the reference names a stored value.
inline bool NEVBlobReferenceNamesValue(const TNEVPageItemID& ref) { return ref.PageNo != 0 && ref.PageNo != -1; }

// A BLOB page fetched for the value at `pageNo`: the page manager checks the
// type only when it reads the page from the file, so a cached page of
// another kind (a damaged reference) is refused here with `errorCode`.
inline TNEVPageGuard NEVGetBlobPage(TNEVPageManager& pageManager, int32_t sessionID, int32_t pageNo,
                                    int32_t errorCode) {
    TNEVPageGuard page = pageManager.GetPageGuarded(sessionID, pageNo, true, ptTableBlob);
    if (page->PageHeader()->PageType != ptTableBlob)
        NEVRaise(errorCode, "Invalid BLOB page. PageNo=%d, Offset=%d", pageNo, -1);
    return page;
}

// True when a value of that stored size is written as a small BLOB.
inline bool NEVIsSmallBlob(int64_t storedSize, int32_t pageDataSize) {
    return storedSize + kNEVSmallBlobSlack < pageDataSize;
}
