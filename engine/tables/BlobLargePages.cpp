#include "engine/tables/BlobLargePages.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_set>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageClaims.h"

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

// Errors by which a page named in a page list turns out not to be one of the
// value's pages: no such page (20299), a page of another type (20153,
// 20281), no page number (10471, 20064), a free-space-map page (30434: the
// page manager refuses to fetch those). A list that leads to one of them is
// not the list of the layout tried.
bool IsNotABlobPageError(int32_t code) {
    return code == 20281 || code == 20153 || code == 20299 || code == 10471 || code == 20064 || code == 30434;
}

}  // namespace

int64_t TNEVLargeBlobPages::DataPageCount(int64_t storedSize, int32_t pageDataSize) {
    const int64_t rest = std::max<int64_t>(0, storedSize - (pageDataSize - kFirstDataOffset));
    return 1 + (rest + pageDataSize - 1) / pageDataSize;
}

void TNEVLargeBlobPages::RaiseDamaged(int32_t pageNo) {
    NEVRaise(20281, "Invalid large BLOB. PageNo=%d", pageNo);
}

// ---- writing ----

int32_t TNEVLargeBlobPages::Write(int32_t sessionID, const TNEVBlobHeader& header, const uint8_t* data,
                                  TNEVBlobPageListLayout layout) {
    int64_t at = 0;
    return WritePages(sessionID, header, layout, [&](uint8_t* to, int64_t count) {
        std::memcpy(to, data + at, size_t(count));
        at += count;
    });
}

int32_t TNEVLargeBlobPages::Write(int32_t sessionID, const TNEVBlobHeader& header, TNEVStream& stored,
                                  TNEVBlobPageListLayout layout) {
    return WritePages(sessionID, header, layout,
                      [&](uint8_t* to, int64_t count) { stored.ReadBufferExact(to, count, 20284); });
}

int32_t TNEVLargeBlobPages::WritePages(int32_t sessionID, const TNEVBlobHeader& header,
                                       TNEVBlobPageListLayout layout, const StoredBytesSource& next) {
    const int32_t D = LPageManager.PageDataSize();
    TNEVPageGuard first = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
    header.Write(first->PageData());
    std::vector<int32_t> dataPages{first->PageNo()};

    // The stored bytes: from offset 32 of the first page, then whole pages.
    int64_t done = std::min<int64_t>(header.StoredSize, D - kFirstDataOffset);
    if (done > 0) next(first->PageData() + kFirstDataOffset, done);
    TNEVPageGuard current;  // the last page written when it is not the first
    int32_t position = kFirstDataOffset + int32_t(done);
    while (done < header.StoredSize) {
        current = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
        const int64_t chunk = std::min<int64_t>(header.StoredSize - done, D);
        next(current->PageData(), chunk);
        dataPages.push_back(current->PageNo());
        done += chunk;
        position = int32_t(chunk);
    }
    auto currentPage = [&]() -> TNEVPage* { return current ? current.get() : first.get(); };

    // Where the list begins: right after the last stored byte, unless the
    // layout's minimum (one byte, or one whole entry) is not left there.
    const int32_t minimum = layout == TNEVBlobPageListLayout::Literal ? 1 : kListEntrySize;
    if (position + minimum > D) {
        current = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
        position = 0;
    }
    TNEVBlobPageListLocator locator;
    locator.ListPageNo = currentPage()->PageNo();
    locator.ListOffset = uint16_t(position);
    locator.EntryCount = int32_t(dataPages.size());

    // Goes on at offset 0 of a new page linked from the page where it stopped.
    auto continueOnNewPage = [&]() {
        TNEVPageGuard next = LPageManager.AddPageGuarded(sessionID, ptTableBlob);
        currentPage()->PageHeader()->NextPageNo = next->PageNo();
        currentPage()->SetIsDirty(true);
        current = std::move(next);
        position = 0;
    };
    for (const int32_t pageNo : dataPages) {
        uint8_t entry[kListEntrySize];
        std::memcpy(entry, &pageNo, kListEntrySize);
        if (layout == TNEVBlobPageListLayout::WholeEntries && position + kListEntrySize > D)
            continueOnNewPage();
        // The literal layout cuts the byte stream at page ends.
        for (int32_t written = 0; written < kListEntrySize;) {
            if (position == D) continueOnNewPage();
            const int32_t n = std::min(kListEntrySize - written, D - position);
            std::memcpy(currentPage()->PageData() + position, entry + written, size_t(n));
            written += n;
            position += n;
        }
    }
    currentPage()->SetIsDirty(true);
    WriteLocator(first->PageData(), locator);
    first.MarkDirty();
    return dataPages.front();
}

// ---- reading ----

TNEVLargeBlobPages::FirstPage TNEVLargeBlobPages::ReadFirstPage(int32_t sessionID, int32_t firstPageNo) {
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, firstPageNo, 20281);
    FirstPage first;
    first.Header = TNEVBlobHeader::Read(page->PageData());
    first.Locator = ReadLocator(page->PageData());
    return first;
}

void TNEVLargeBlobPages::CheckFirstPage(int32_t firstPageNo, const FirstPage& first) const {
    const int32_t D = LPageManager.PageDataSize();
    const TNEVBlobHeader& header = first.Header;
    const TNEVBlobPageListLocator& locator = first.Locator;
    if (header.StoredSize < 0 || header.NumBlocks < 0 || header.UncompressedSize < 0 ||
        locator.EntryCount < 1 || header.StoredSize > int64_t(locator.EntryCount) * D ||
        locator.ListOffset > D || DataPageCount(header.StoredSize, D) != locator.EntryCount)
        RaiseDamaged(firstPageNo);
}

// Every entry read comes from a page that exists and no list page is visited
// twice, so the list (and any buffer sized from it) stays bounded by the file
// even when damaged.
TNEVLargeBlobPages::PageList TNEVLargeBlobPages::CollectPageList(int32_t sessionID, int32_t firstPageNo,
                                                                 const FirstPage& first,
                                                                 TNEVBlobPageListLayout layout) {
    const int32_t D = LPageManager.PageDataSize();
    const TNEVBlobPageListLocator& locator = first.Locator;
    PageList list;
    list.DataPages.reserve(size_t(std::min<int32_t>(locator.EntryCount, 1 << 16)));
    std::unordered_set<int32_t> visited{locator.ListPageNo};
    int32_t position = locator.ListOffset;
    TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, locator.ListPageNo, 20281);
    list.ListPages.push_back(locator.ListPageNo);
    auto nextListPage = [&]() {
        const int32_t next = page->PageHeader()->NextPageNo;
        if (next == -1 || !visited.insert(next).second) RaiseDamaged(firstPageNo);
        page = NEVGetBlobPage(LPageManager, sessionID, next, 20281);
        list.ListPages.push_back(next);
        position = 0;
    };
    while (int32_t(list.DataPages.size()) < locator.EntryCount) {
        uint8_t entry[kListEntrySize];
        if (layout == TNEVBlobPageListLayout::WholeEntries && position + kListEntrySize > D) nextListPage();
        for (int32_t got = 0; got < kListEntrySize;) {
            if (position >= D) nextListPage();
            const int32_t n = std::min(kListEntrySize - got, D - position);
            std::memcpy(entry + got, page->PageData() + position, size_t(n));
            got += n;
            position += n;
        }
        int32_t pageNo;
        std::memcpy(&pageNo, entry, kListEntrySize);
        list.DataPages.push_back(pageNo);
    }
    return list;
}

bool TNEVLargeBlobPages::IsValidList(int32_t sessionID, int32_t firstPageNo, const PageList& list) {
    if (list.DataPages.empty() || list.DataPages.front() != firstPageNo) return false;
    std::vector<int32_t> sorted = list.DataPages;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    // Every data page must be an existing BLOB page.
    for (const int32_t pageNo : list.DataPages) NEVGetBlobPage(LPageManager, sessionID, pageNo, 20281);
    return true;
}

std::optional<TNEVLargeBlobPages::PageList> TNEVLargeBlobPages::TryPageList(int32_t sessionID,
                                                                            int32_t firstPageNo,
                                                                            const FirstPage& first,
                                                                            TNEVBlobPageListLayout layout) {
    try {
        PageList list = CollectPageList(sessionID, firstPageNo, first, layout);
        if (!IsValidList(sessionID, firstPageNo, list)) return std::nullopt;
        return list;
    } catch (const ENEVException& e) {
        if (!IsNotABlobPageError(e.NativeError())) throw;
        return std::nullopt;
    }
}

TNEVLargeBlobPages::PageList TNEVLargeBlobPages::ReadPageList(int32_t sessionID, int32_t firstPageNo,
                                                              const FirstPage& first) {
    CheckFirstPage(firstPageNo, first);
    // The pages a layout tried and dropped are not the value's: a check's
    // page accounting hears only of the pages of the layout that reads.
    TNEVPageClaims::TPause pause(LPageManager.PageClaims());
    std::optional<PageList> list =
        TryPageList(sessionID, firstPageNo, first, TNEVBlobPageListLayout::Literal);
    if (!list) list = TryPageList(sessionID, firstPageNo, first, TNEVBlobPageListLayout::WholeEntries);
    pause.End();
    if (!list) RaiseDamaged(firstPageNo);
    if (TNEVPageClaims* claims = LPageManager.PageClaims()) {
        for (const int32_t pageNo : list->DataPages) claims->Note(pageNo);
        for (const int32_t pageNo : list->ListPages) claims->Note(pageNo);
    }
    // A value claiming more than the file can hold is damaged; the file's
    // page count is asked for only for values too big to be taken on trust.
    if (first.Header.StoredSize > kTrustedStoredSize &&
        int64_t(list->DataPages.size()) > LPageManager.GetPageCount())
        RaiseDamaged(firstPageNo);
    return std::move(*list);
}

TNEVBlobHeader TNEVLargeBlobPages::Read(int32_t sessionID, int32_t firstPageNo, TNEVMemPtr& data) {
    const int32_t D = LPageManager.PageDataSize();
    const FirstPage first = ReadFirstPage(sessionID, firstPageNo);
    const std::vector<int32_t> pages = ReadPageList(sessionID, firstPageNo, first).DataPages;
    const int64_t size = first.Header.StoredSize;
    data.reset();
    if (size == 0) return first.Header;
    // Every byte is copied from a page, except a tail the page list does
    // not reach, which is zeroed: no byte of the buffer is left unset.
    TNEVMemPtr buffer = NEVAllocUninitializedBuffer(uint64_t(size));
    int64_t done = 0;
    for (size_t i = 0; i < pages.size() && done < size; ++i) {
        TNEVPageGuard page = NEVGetBlobPage(LPageManager, sessionID, pages[i], 20281);
        const int32_t from = i == 0 ? kFirstDataOffset : 0;
        const int64_t chunk = std::min<int64_t>(size - done, D - from);
        std::memcpy(buffer.get() + done, page->PageData() + from, size_t(chunk));
        done += chunk;
    }
    if (done < size) std::memset(buffer.get() + done, 0, size_t(size - done));
    data = std::move(buffer);
    return first.Header;
}

TNEVBlobHeader TNEVLargeBlobPages::ReadDataPages(int32_t sessionID, int32_t firstPageNo,
                                                 std::vector<int32_t>& dataPages) {
    const FirstPage first = ReadFirstPage(sessionID, firstPageNo);
    dataPages = ReadPageList(sessionID, firstPageNo, first).DataPages;
    return first.Header;
}

TNEVLargeBlobStoredStream::TNEVLargeBlobStoredStream(TNEVPageManager& pageManager, int32_t sessionID,
                                                     std::vector<int32_t> dataPages, int64_t storedSize)
    : LPageManager(pageManager), FSessionID(sessionID), FDataPages(std::move(dataPages)), FSize(storedSize) {}

int64_t TNEVLargeBlobStoredStream::Read(void* buffer, int64_t count) {
    // Byte p of the stored bytes: on the first page at data offset 32 + p
    // while p < D - 32, else on data page 1 + (p - (D - 32)) div D at
    // offset (p - (D - 32)) mod D.
    const int64_t D = LPageManager.PageDataSize();
    const int64_t firstBytes = D - TNEVLargeBlobPages::kFirstDataOffset;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count && FPosition < FSize) {
        size_t index = 0;
        int64_t offset = TNEVLargeBlobPages::kFirstDataOffset + FPosition;
        if (FPosition >= firstBytes) {
            index = size_t(1 + (FPosition - firstBytes) / D);
            offset = (FPosition - firstBytes) % D;
        }
        if (index >= FDataPages.size()) break;  // the list was checked to cover the size
        const int64_t chunk = std::min({count - done, D - offset, FSize - FPosition});
        TNEVPageGuard page = NEVGetBlobPage(LPageManager, FSessionID, FDataPages[index], 20281);
        std::memcpy(out + done, page->PageData() + offset, size_t(chunk));
        done += chunk;
        FPosition += chunk;
    }
    return done;
}

int64_t TNEVLargeBlobStoredStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    const int64_t base = origin == TNEVSeekOrigin::soBeginning ? 0
                         : origin == TNEVSeekOrigin::soCurrent ? FPosition
                                                               : FSize;
    FPosition = std::clamp<int64_t>(base + offset, 0, FSize);
    return FPosition;
}

std::vector<int32_t> TNEVLargeBlobPages::UsedPages(int32_t sessionID, int32_t firstPageNo) {
    const FirstPage first = ReadFirstPage(sessionID, firstPageNo);
    const PageList list = ReadPageList(sessionID, firstPageNo, first);
    std::vector<int32_t> used = list.DataPages;
    // A list page is a data page too when the list began inside the last one.
    const std::unordered_set<int32_t> data(list.DataPages.begin(), list.DataPages.end());
    for (const int32_t pageNo : list.ListPages)
        if (!data.count(pageNo)) used.push_back(pageNo);
    return used;
}

void TNEVLargeBlobPages::Delete(int32_t sessionID, int32_t firstPageNo) {
    // Every page is checked before any is removed (UsedPages fetches each
    // as a BLOB page), and each is removed once.
    const std::vector<int32_t> used = UsedPages(sessionID, firstPageNo);
    const std::set<int32_t> removed(used.begin(), used.end());
    for (const int32_t pageNo : removed) LPageManager.RemovePage(sessionID, pageNo);
}

bool TNEVLargeBlobPages::LooksLarge(int32_t sessionID, int32_t pageNo) {
    const int64_t D = LPageManager.PageDataSize();
    const FirstPage first = ReadFirstPage(sessionID, pageNo);
    const int64_t n = first.Locator.EntryCount;
    const int64_t s = first.Header.StoredSize;
    return (n - 2) * D < s && s <= n * D;
}
