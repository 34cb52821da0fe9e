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
// So with page data size D a value of s stored bytes takes
// 1 + ceil(max(0, s - (D - 32)) / D) data pages.
//
// Where the page list lies comes in two layouts, and files of both exist:
//
// - Literal (what this engine writes): the list begins in the last data page
//   right after the last stored byte, whenever at least one byte is left
//   there; when that page is exactly full it begins at offset 0 of a new
//   page, which the locator names. The list is one byte stream cut at page
//   ends: where a page ends it goes on at offset 0 of a new page, named by
//   the NextPageNo of the page header where it stopped, so one entry may
//   straddle two list pages.
// - Whole entries (written by earlier versions): an entry is never split.
//   Where fewer than 4 bytes are left the list goes on at offset 0 of a new
//   page (NextPageNo of the page where it stopped names it); when the last
//   data page has fewer than 4 bytes left the list begins at offset 0 of a
//   new page (the locator names it).
//
// The locator does not say which layout wrote it. A reader tries the literal
// one first and takes the whole-entry one when the page numbers the literal
// one yields are not a valid list: every entry a distinct existing page of
// type 11, the first the BLOB's first page, as many as the stored size needs.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/foundation/NEVMemory.h"
#include "engine/foundation/NEVStream.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BlobFormat.h"

// The stored bytes of a large BLOB read straight from its data pages, a page
// at a time as they are asked for, so that reading a value of any size holds
// one page; read only (writes and size changes transfer nothing). The pages
// come through the page manager, decrypted as any page is, and are released
// after each copy.
class TNEVLargeBlobStoredStream : public TNEVStream {
public:
    TNEVLargeBlobStoredStream(TNEVPageManager& pageManager, int32_t sessionID, std::vector<int32_t> dataPages,
                              int64_t storedSize);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t) override {}

private:
    TNEVPageManager& LPageManager;
    int32_t FSessionID;
    std::vector<int32_t> FDataPages;
    int64_t FSize;
    int64_t FPosition = 0;
};

struct TNEVBlobPageListLocator {
    static constexpr int32_t kOffset = kNEVBlobHeaderSize;  // in the first page's data
    static constexpr int32_t kSize = 10;

    int32_t ListPageNo = -1;
    uint16_t ListOffset = 0;
    int32_t EntryCount = 0;
};

enum class TNEVBlobPageListLayout { Literal, WholeEntries };

class TNEVLargeBlobPages {
public:
    // Offset of the stored bytes in the first page's data.
    static constexpr int32_t kFirstDataOffset =
        TNEVBlobPageListLocator::kOffset + TNEVBlobPageListLocator::kSize;

    explicit TNEVLargeBlobPages(TNEVPageManager& pageManager) : LPageManager(pageManager) {}

    static int64_t DataPageCount(int64_t storedSize, int32_t pageDataSize);

    // Writes the value on new pages and returns the first page's number.
    // Values are written in the literal layout; the other exists for files
    // of earlier writers (and the tests that stand for them).
    int32_t Write(int32_t sessionID, const TNEVBlobHeader& header, const uint8_t* data,
                  TNEVBlobPageListLayout layout = TNEVBlobPageListLayout::Literal);
    // The same with the stored bytes read in order from `stored` a page at
    // a time (20284 when it ends before header.StoredSize bytes).
    int32_t Write(int32_t sessionID, const TNEVBlobHeader& header, TNEVStream& stored,
                  TNEVBlobPageListLayout layout = TNEVBlobPageListLayout::Literal);
    // Reads the value whose first page is firstPageNo. The stored bytes go
    // into `data` (nullptr for an empty value). A value that reads in
    // neither layout raises 20281.
    TNEVBlobHeader Read(int32_t sessionID, int32_t firstPageNo, TNEVMemPtr& data);
    // The header and the data pages in data order of the value whose first
    // page is firstPageNo, checked as Read checks them, without its bytes.
    TNEVBlobHeader ReadDataPages(int32_t sessionID, int32_t firstPageNo, std::vector<int32_t>& dataPages);
    // Removes every data page and every list page that is not a data page,
    // of the layout that reads.
    void Delete(int32_t sessionID, int32_t firstPageNo);
    // Whether the page reads as the first page of a large BLOB by its
    // numbers: with n list entries and s stored bytes, (n - 2) x D < s <= n x D.
    bool LooksLarge(int32_t sessionID, int32_t pageNo);

    // Every page the value takes (data pages, then list pages that are not
    // data pages), in the layout that reads; 20281 when neither does.
    std::vector<int32_t> UsedPages(int32_t sessionID, int32_t firstPageNo);

private:
    // Fills `count` bytes at `to` with the next stored bytes.
    using StoredBytesSource = std::function<void(uint8_t* to, int64_t count)>;
    int32_t WritePages(int32_t sessionID, const TNEVBlobHeader& header, TNEVBlobPageListLayout layout,
                       const StoredBytesSource& next);

    struct FirstPage {
        TNEVBlobHeader Header;
        TNEVBlobPageListLocator Locator;
    };
    struct PageList {
        std::vector<int32_t> DataPages;  // in data order, the first page first
        std::vector<int32_t> ListPages;  // pages that hold the list, in list order
    };
    FirstPage ReadFirstPage(int32_t sessionID, int32_t firstPageNo);
    // Checks the header's numbers against the locator (20281 when they disagree).
    void CheckFirstPage(int32_t firstPageNo, const FirstPage& first) const;
    // The list as the layout reads it; nothing when the layout does not fit.
    std::optional<PageList> TryPageList(int32_t sessionID, int32_t firstPageNo, const FirstPage& first,
                                        TNEVBlobPageListLayout layout);
    PageList CollectPageList(int32_t sessionID, int32_t firstPageNo, const FirstPage& first,
                             TNEVBlobPageListLayout layout);
    bool IsValidList(int32_t sessionID, int32_t firstPageNo, const PageList& list);
    // The list in the first layout that yields a valid one; 20281 otherwise.
    PageList ReadPageList(int32_t sessionID, int32_t firstPageNo, const FirstPage& first);
    [[noreturn]] static void RaiseDamaged(int32_t pageNo);

    TNEVPageManager& LPageManager;
};
