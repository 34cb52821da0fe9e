#include "engine/tables/BlobLargePages.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/foundation/NEVExcept.h"

namespace {

constexpr int32_t kListEntrySize = 4;
constexpr int64_t kTrustedStoredSize = int64_t(64) << 20;

void WriteLocator(uint8_t* pageData, const TNEVBlobPageListLocator& locator) {
    uint8_t* at = pageData + TNEVBlobPageListLocator::kOffset;
    std::memcpy(at, &locator.ListPageNo, 4);
    std::memcpy(at + 4, &locator.ListOffset, 2);
    std::memcpy(at + 6, &locator.EntryCount, 4);
}

TNEVBlobPageListLocator ReadLocator(const uint8_t* pageData) {
    TNEVBlobPageListLocator locator;
    const uint8_t* at = pageData + TNEVBlobPageListLocator::kOffset;
    std::memcpy(&locator.ListPageNo, at, 4);
    std::memcpy(&locator.ListOffset, at + 4, 2);
    std::memcpy(&locator.EntryCount, at + 6, 4);
    return locator;
}

}  // namespace

int64_t TNEVLargeBlobPages::DataPageCount(int64_t storedSize, int32_t pageDataSize) {
    const int64_t rest = std::max<int64_t>(0, storedSize - (pageDataSize - kFirstDataOffset));
    return 1 + (rest + pageDataSize - 1) / pageDataSize;
}

void TNEVLargeBlobPages::RaiseDamaged(int32_t pageNo) {
    NEVRaise(20281, "Invalid large BLOB. PageNo=%d", pageNo);
}

int32_t TNEVLargeBlobPages::Write(int32_t sessionID, const TNEVBlobHeader& header, const uint8_t* data) {
    const int32_t D = LPageManager.PageDataSize();
    TNEVPageGuard first = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
    header.Write(first->PageData());
    std::vector<int32_t> dataPages{first->PageNo()};

    // The stored bytes: from offset 32 of the first page, then whole pages.
    int64_t done = std::min<int64_t>(header.StoredSize, D - kFirstDataOffset);
    if (done > 0) std::memcpy(first->PageData() + kFirstDataOffset, data, size_t(done));
    TNEVPageGuard current;  // the last page written when it is not the first
    int32_t position = kFirstDataOffset + int32_t(done);
    while (done < header.StoredSize) {
        current = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
        const int64_t chunk = std::min<int64_t>(header.StoredSize - done, D);
        std::memcpy(current->PageData(), data + done, size_t(chunk));
        dataPages.push_back(current->PageNo());
        done += chunk;
        position = int32_t(chunk);
    }
    auto currentPage = [&]() -> TNEVPage* { return current ? current.get() : first.get(); };

    // The page list, right after the last stored byte.
    if (position + kListEntrySize > D) {
        current = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
        position = 0;
    }
    TNEVBlobPageListLocator locator;
    locator.ListPageNo = currentPage()->PageNo();
    locator.ListOffset = uint16_t(position);
    locator.EntryCount = int32_t(dataPages.size());
    for (const int32_t pageNo : dataPages) {
        if (position + kListEntrySize > D) {
            TNEVPageGuard next = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
            currentPage()->PageHeader()->NextPageNo = next->PageNo();
            currentPage()->SetIsDirty(true);
            current = std::move(next);
            position = 0;
        }
        std::memcpy(currentPage()->PageData() + position, &pageNo, kListEntrySize);
        position += kListEntrySize;
    }
    currentPage()->SetIsDirty(true);
    WriteLocator(first->PageData(), locator);
    first.MarkDirty();
    return dataPages.front();
}

TNEVLargeBlobPages::FirstPage TNEVLargeBlobPages::ReadFirstPage(int32_t sessionID, int32_t firstPageNo) {
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, firstPageNo, 20281);
    FirstPage first;
    first.Header = TNEVBlobHeader::Read(page->PageData());
    first.Locator = ReadLocator(page->PageData());
    return first;
}

std::vector<int32_t> TNEVLargeBlobPages::ReadPageList(int32_t sessionID, int32_t firstPageNo, const FirstPage& first,
                                                      std::vector<int32_t>* listPages) {
    const int32_t D = LPageManager.PageDataSize();
    const TNEVBlobHeader& header = first.Header;
    const TNEVBlobPageListLocator& locator = first.Locator;
    if (header.StoredSize < 0 || header.NumBlocks < 0 || header.UncompressedSize < 0 || locator.EntryCount < 1 ||
        header.StoredSize > int64_t(locator.EntryCount) * D || locator.ListOffset > D ||
        DataPageCount(header.StoredSize, D) != locator.EntryCount)
        RaiseDamaged(firstPageNo);

    // Every entry read comes from a page that exists, so the list (and the
    // buffer sized from it) stays bounded by the file even when damaged.
    std::vector<int32_t> pages;
    int32_t listPageNo = locator.ListPageNo;
    int32_t position = locator.ListOffset;
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, listPageNo, 20281);
    if (listPages) listPages->push_back(listPageNo);
    while (int32_t(pages.size()) < locator.EntryCount) {
        if (position + kListEntrySize > D) {
            listPageNo = page->PageHeader()->NextPageNo;
            if (listPageNo == -1 || (listPages && std::count(listPages->begin(), listPages->end(), listPageNo)))
                RaiseDamaged(firstPageNo);
            page = NEVGetBlobPage(LPageManager, sessionID, listPageNo, 20281);
            if (listPages) listPages->push_back(listPageNo);
            position = 0;
        }
        int32_t pageNo;
        std::memcpy(&pageNo, page->PageData() + position, kListEntrySize);
        pages.push_back(pageNo);
        position += kListEntrySize;
    }
    if (pages.front() != firstPageNo) RaiseDamaged(firstPageNo);
    // A value claiming more than the file can hold is damaged; the file's
    // page count is asked for only for values too big to be taken on trust.
    if (header.StoredSize > kTrustedStoredSize && int64_t(pages.size()) > LPageManager.GetPageCount())
        RaiseDamaged(firstPageNo);
    return pages;
}

TNEVBlobHeader TNEVLargeBlobPages::Read(int32_t sessionID, int32_t firstPageNo, TNEVMemPtr& data) {
    const int32_t D = LPageManager.PageDataSize();
    const FirstPage first = ReadFirstPage(sessionID, firstPageNo);
    const std::vector<int32_t> pages = ReadPageList(sessionID, firstPageNo, first, nullptr);
    const int64_t size = first.Header.StoredSize;
    data.reset();
    if (size == 0) return first.Header;
    TNEVMemPtr buffer = NEVAllocBuffer(uint64_t(size));
    int64_t done = 0;
    for (size_t i = 0; i < pages.size() && done < size; ++i) {
        TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, pages[i], 20281);
        const int32_t from = i == 0 ? kFirstDataOffset : 0;
        const int64_t chunk = std::min<int64_t>(size - done, D - from);
        std::memcpy(buffer.get() + done, page->PageData() + from, size_t(chunk));
        done += chunk;
    }
    data = std::move(buffer);
    return first.Header;
}

void TNEVLargeBlobPages::Delete(int32_t sessionID, int32_t firstPageNo) {
    const FirstPage first = ReadFirstPage(sessionID, firstPageNo);
    std::vector<int32_t> listPages;
    const std::vector<int32_t> pages = ReadPageList(sessionID, firstPageNo, first, &listPages);
    // A damaged list may name a page twice, or a page that is no BLOB page:
    // every page is checked before any is removed, and each is removed once.
    std::set<int32_t> removed(pages.begin(), pages.end());
    removed.insert(listPages.begin(), listPages.end());
    for (const int32_t pageNo : removed) NEVGetBlobPage(LPageManager, sessionID, pageNo, 20281);
    for (const int32_t pageNo : removed) LPageManager.RemovePage(sessionID, pageNo);
}

bool TNEVLargeBlobPages::LooksLarge(int32_t sessionID, int32_t pageNo) {
    const int64_t D = LPageManager.PageDataSize();
    const FirstPage first = ReadFirstPage(sessionID, pageNo);
    const int64_t n = first.Locator.EntryCount;
    const int64_t s = first.Header.StoredSize;
    return (n - 2) * D < s && s <= n * D;
}
