#pragma once
// TNEVLargeBlobPages: a BLOB value on pages of its own (all of page type 11).
//
//   where                        content
//   first page, data offset 0    22-byte BLOB header (its item id unused)
//   first page, data offset 22   10-byte page-list locator: 32-bit page where
//                                the list begins, 16-bit offset of the list
//                                in that page's data, 32-bit entry count
//   first page, offset 32 ..     the first stored bytes
//   each further data page       the following stored bytes over the whole
//                                page data; every data page is filled
//                                completely except the last
//   page list                    one 32-bit page number per data page, the
//                                first page included, in data order
//
// The list begins in the last data page right after the last stored byte.
// An entry is never split between pages: where fewer than 4 bytes remain,
// the list goes on at offset 0 of a new page, and the header's NextPageNo of
// the page where it stopped holds that page's number. When the last data
// page has fewer than 4 bytes left, the list begins at offset 0 of a new page
// (the locator names it).
//
// So with page data size D a value of s stored bytes takes
// 1 + ceil(max(0, s - (D - 32)) / D) data pages.

#include <cstdint>
#include <vector>

#include "engine/foundation/NEVMemory.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BlobFormat.h"

struct TNEVBlobPageListLocator {
    static constexpr int32_t kOffset = kNEVBlobHeaderSize;  // in the first page's data
    static constexpr int32_t kSize = 10;

    int32_t ListPageNo = -1;
    uint16_t ListOffset = 0;
    int32_t EntryCount = 0;
};

class TNEVLargeBlobPages {
public:
    // Offset of the stored bytes in the first page's data.
    static constexpr int32_t kFirstDataOffset = TNEVBlobPageListLocator::kOffset + TNEVBlobPageListLocator::kSize;

    explicit TNEVLargeBlobPages(TNEVPageManager& pageManager) : LPageManager(pageManager) {}

    static int64_t DataPageCount(int64_t storedSize, int32_t pageDataSize);

    // Writes the value on new pages and returns the first page's number.
    int32_t Write(int32_t sessionID, const TNEVBlobHeader& header, const uint8_t* data);
    // Reads the value whose first page is firstPageNo. The stored bytes go
    // into `data` (nullptr for an empty value). Damaged pages raise 20281.
    TNEVBlobHeader Read(int32_t sessionID, int32_t firstPageNo, TNEVMemPtr& data);
    // Removes every data page and every list page that is not a data page.
    void Delete(int32_t sessionID, int32_t firstPageNo);
    // Whether the page reads as the first page of a large BLOB by its
    // numbers: with n list entries and s stored bytes, (n - 2) x D < s <= n x D.
    bool LooksLarge(int32_t sessionID, int32_t pageNo);

private:
    struct FirstPage {
        TNEVBlobHeader Header;
        TNEVBlobPageListLocator Locator;
    };
    FirstPage ReadFirstPage(int32_t sessionID, int32_t firstPageNo);
    // The data page numbers in order; listPages receives the pages that hold the list.
    std::vector<int32_t> ReadPageList(int32_t sessionID, int32_t firstPageNo, const FirstPage& first,
                                      std::vector<int32_t>* listPages);
    [[noreturn]] static void RaiseDamaged(int32_t pageNo);

    TNEVPageManager& LPageManager;
};
