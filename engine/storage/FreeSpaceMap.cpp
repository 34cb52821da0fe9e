/*
 * Hands out and takes back page numbers of a database file, using two bitmaps stored in the file
 * itself: one bit per page (PFS) and a two-bit summary per extent (EAM). GetPage looks for a
 * non-full extent in the EAM, then for a clear bit in the PFS page covering it, and grows the file
 * when neither yields a page. FreePage clears the bit, finds the highest used page again and cuts
 * unused pages off the end. Both work under the header lock and begin by reloading the two page
 * counters, on which the helpers depend. A changed PFS bit is followed by recomputing its extent's
 * EAM entry, through one cached page of each kind.
 */
#include "engine/storage/FreeSpaceMap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/Page.h"

namespace {

constexpr int32_t kFirstGrowth = 6;  // pages added to an empty file: PFS, EAM, directory, sessions, table list, one free
// Bit 1 of an entry is set only in the all-used value, so SearchEAMGroup can tell a full extent by
// testing that bit alone.
constexpr uint8_t kExtentAllFree = 0;
constexpr uint8_t kExtentSomeUsed = 1;
constexpr uint8_t kExtentAllUsed = 3;

// The first of `size` map bytes that is not 0xFF (every page or extent it
// maps in use), `size` when all are: eight bytes a step, since a search for
// a free page starts at the map's first byte and a growing file's map is
// 0xFF up to its end.
int32_t FirstByteNotAllOnes(const uint8_t* bytes, int32_t size) {
    int32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // i stays at the start of the word that differs; the byte loop below finds which of its
        // eight bytes it is, and also covers a tail shorter than eight bytes.
        if (word != ~uint64_t(0)) break;
    }
    while (i < size && bytes[i] == 0xFF) ++i;
    return i;
}

}  // namespace

// The page manager must already have its header and page size, since the geometry is computed once
// here. Members are initialised in declaration order, so the extent counts are ready when the last
// product uses them.
TNEVDatabaseFreeSpaceManager::TNEVDatabaseFreeSpaceManager(TNEVDiskPageManager* pageManager)
    : LPageManager(pageManager),
      FPageCountInExtent(pageManager->DBHeader()->PageCountInExtent),
      FPFSPage_PagesAddressed(int64_t(pageManager->PageDataSize()) * 8),
      FEAMPage_ExtentsAddressed(int64_t(pageManager->PageDataSize()) * 4),
      FEAMPage_PagesAddressed(FEAMPage_ExtentsAddressed * FPageCountInExtent) {
    // If either count is out of range both multipliers stay 0, which sends IsSystemPage to its
    // 64-bit remainder path.
    if (FPFSPage_PagesAddressed > 0 && FPFSPage_PagesAddressed <= INT32_MAX && FEAMPage_PagesAddressed > 0 &&
        FEAMPage_PagesAddressed <= INT32_MAX) {
        // 2^64 does not fit in the type, so the code divides 2^64 - 1 and adds 1, which gives the
        // rounded-up quotient for a divisor above 1.
        FPFSMultipleTest = ~uint64_t(0) / uint64_t(FPFSPage_PagesAddressed) + 1;
        FEAMMultipleTest = ~uint64_t(0) / uint64_t(FEAMPage_PagesAddressed) + 1;
    }
    LoadCounters();
}

// Defined here because unique_ptr needs the complete TNEVPage, which the header only declares. It
// writes nothing, so deferred map changes must have been written before destruction.
TNEVDatabaseFreeSpaceManager::~TNEVDatabaseFreeSpaceManager() = default;

// With 8-page extents a 50-page file grows by 8 pages and a 1000-page file by 100. DelPagesStep
// returns the same value, so a change here also moves the point at which FreePage shrinks the
// file.
int32_t TNEVDatabaseFreeSpaceManager::AddPagesStep() const {
    if (FTotalPageCount == 0) return kFirstGrowth;
    return std::max<int32_t>(FTotalPageCount / 10, FPageCountInExtent);
}

// E / P equals C / 2, so with an even C each group's EAM page is shifted by one: group 1 at 128512
// becomes page 128513. With an odd C only the even groups are shifted.
int64_t TNEVDatabaseFreeSpaceManager::EAMPageNo(int64_t group) const {
    const int64_t at = group * FEAMPage_PagesAddressed;
    return at % FPFSPage_PagesAddressed == 0 ? at + 1 : at;  // right after the PFS page sitting there
}

bool TNEVDatabaseFreeSpaceManager::IsSystemPage(int64_t p) const {
    // Asked for every page fetched: in 32 bits, by multiplication, where
    // page number and divisors fit (every file of usual geometry).
    if (p >= 0 && p <= INT32_MAX && FPFSMultipleTest != 0) {
        const uint32_t q = uint32_t(p);
        // For divisor d, d * test is 2^64 plus a remainder r below d, so n = k * d wraps to the
        // small value k * r. Any other n leaves at least test. The 31-bit limit on d keeps test
        // large enough for the two ranges not to meet.
        auto multipleOf = [](uint32_t n, uint64_t test) { return uint64_t(n) * test <= test - 1; };
        return multipleOf(q, FPFSMultipleTest) || multipleOf(q, FEAMMultipleTest) ||
               (q >= 1 && multipleOf(q - 1, FPFSMultipleTest) && multipleOf(q - 1, FEAMMultipleTest));
    }
    // Negative numbers come here too: -1 % P is -1, not 0, so -1 is no map page. FreePage's loop
    // relies on that when the cut is the whole file.
    const int64_t P = FPFSPage_PagesAddressed;
    const int64_t E = FEAMPage_PagesAddressed;
    return p % P == 0 || p % E == 0 || ((p - 1) % P == 0 && (p - 1) % E == 0);
}

void TNEVDatabaseFreeSpaceManager::CheckPageNoForSystemPages(int32_t pageNo) const {
    if (IsSystemPage(pageNo)) NEVRaise(30434, "Cannot delete PFS or EAM page. PageNo=%d", pageNo);
}

// Takes the counters from the header in memory, so GetPage and FreePage call RefreshDBHeader
// first.
void TNEVDatabaseFreeSpaceManager::LoadCounters() {
    FLastUsedPageNo = LPageManager->DBHeader()->LastUsedPageNo;
    FTotalPageCount = LPageManager->DBHeader()->TotalPageCount;
    // Another process may have changed the map since the last operation,
    // unless the file is held alone: then the map pages in memory are the
    // file's, since this manager wrote every change to them.
    if (!LPageManager->HeldAlone()) ForgetMapPages();
}

// Copying the unwritten flag into the valid flag drops a copy that matches the file and keeps one
// whose changes exist only in memory. The buffers stay allocated and are refilled on the next
// access.
void TNEVDatabaseFreeSpaceManager::ForgetMapPages() {
    // Never with changes unwritten: the page manager writes them first.
    FPFSScratchValid = FPFSScratchUnwritten;
    FEAMScratchValid = FEAMScratchUnwritten;
}

// The caller has already changed the page in memory and passes the two flags belonging to that
// copy. After a failed write the cleared valid flag makes the next access read the page from the
// file again.
void TNEVDatabaseFreeSpaceManager::WriteMapCopy(TNEVPage& page, bool& valid, bool& unwritten) {
    if (LPageManager->HeldAlone()) {
        unwritten = true;
        return;
    }
    try {
        LPageManager->InternalWritePage(&page);
    } catch (...) {
        valid = false;  // memory and file may differ now
        throw;
    }
}

void TNEVDatabaseFreeSpaceManager::WriteDeferredMapPages() {
    TNEVPage* pages[2];
    size_t count = 0;
    if (FPFSScratchUnwritten) pages[count++] = FPFSScratch.get();
    if (FEAMScratchUnwritten) pages[count++] = FEAMScratch.get();
    if (count == 0) return;
    // Ascending order lets the adjacency test look one way only. With PFS page 32128 and EAM page
    // 1 the order becomes 1, 32128, and they go out as two writes.
    if (count == 2 && pages[1]->PageNo() < pages[0]->PageNo()) std::swap(pages[0], pages[1]);
    // The PFS and EAM pages of the first group are pages 0 and 1: one write.
    if (count == 2 && pages[1]->PageNo() == pages[0]->PageNo() + 1) {
        LPageManager->InternalWritePages(pages, 2);
    } else {
        for (size_t i = 0; i < count; ++i) LPageManager->InternalWritePage(pages[i]);
    }
    // Cleared only once both writes have succeeded. If the second one throws, both pages stay
    // marked and the first is simply written again next time.
    FPFSScratchUnwritten = false;
    FEAMScratchUnwritten = false;
}

// Changes only the header in memory; GetPage and FreePage call SaveDBHeaderOrDefer afterwards when
// a counter has changed.
void TNEVDatabaseFreeSpaceManager::StoreCounters() {
    TNEVDBHeader* header = LPageManager->DBHeader();
    header->LastUsedPageNo = FLastUsedPageNo;
    header->TotalPageCount = FTotalPageCount;
}

// ---- map pages -------------------------------------------------------------

void TNEVDatabaseFreeSpaceManager::ReadMapPage(TNEVPage& page, int64_t pageNo, uint16_t pageType, int32_t typeError) {
    // This check also makes the narrowing cast below lossless, because the total is a 32-bit
    // count.
    if (pageNo >= FTotalPageCount)
        NEVRaise(30472, "Cannot read free-space map page %d: the database has %d pages", pageNo, FTotalPageCount);
    page.SetPageNo(int32_t(pageNo));
    if (!LPageManager->InternalReadPage(&page))
        NEVRaise(30473, "Cannot read free-space map page %d of database file '%s'", pageNo,
                 LPageManager->DatabaseFile().FileName());
    NEVCheckPageType(page.PageHeader()->PageType, pageType, typeError);
}

// The returned reference is to the single PFS copy, so a later call for a page of another PFS
// group overwrites its contents. Do not keep the reference or a data pointer across such a call.
TNEVPage& TNEVDatabaseFreeSpaceManager::PFSPageOf(int64_t pageNo, int32_t typeError) {
    if (!FPFSScratch) FPFSScratch = std::make_unique<TNEVPage>(LPageManager);
    const int64_t pfsPageNo = (pageNo / FPFSPage_PagesAddressed) * FPFSPage_PagesAddressed;
    if (!FPFSScratchValid || FPFSScratch->PageNo() != pfsPageNo) {
        if (FPFSScratchUnwritten) WriteDeferredMapPages();  // before the copy is replaced
        // Marked invalid before reading, so that if ReadMapPage raises, a partly read or wrongly
        // typed buffer is not taken for a good copy later.
        FPFSScratchValid = false;
        ReadMapPage(*FPFSScratch, pfsPageNo, ptPFS, typeError);
        FPFSScratchValid = true;
    }
    return *FPFSScratch;
}

TNEVPage& TNEVDatabaseFreeSpaceManager::EAMPage(int64_t group, int32_t typeError) {
    if (!FEAMScratch) FEAMScratch = std::make_unique<TNEVPage>(LPageManager);
    const int64_t eamPageNo = EAMPageNo(group);
    if (!FEAMScratchValid || FEAMScratch->PageNo() != eamPageNo) {
        if (FEAMScratchUnwritten) WriteDeferredMapPages();  // before the copy is replaced
        FEAMScratchValid = false;
        ReadMapPage(*FEAMScratch, eamPageNo, ptEAM, typeError);
        FEAMScratchValid = true;
    }
    return *FEAMScratch;
}

// With 32128 pages per PFS page, page 40003 has index 7875 in PFS page 32128, which is bit 3 of
// byte 984.
bool TNEVDatabaseFreeSpaceManager::PFSBit(int64_t pageNo, int32_t typeError) {
    const TNEVPage& pfs = PFSPageOf(pageNo, typeError);
    const int64_t i = pageNo % FPFSPage_PagesAddressed;
    return (pfs.PageData()[i / 8] >> (i % 8)) & 1;
}

bool TNEVDatabaseFreeSpaceManager::GetPageUsageFromPFS(int32_t pageNo) {
    const int64_t pfsPageNo = (pageNo / FPFSPage_PagesAddressed) * FPFSPage_PagesAddressed;
    // Compares with the last used page, not the file's size, so the result depends on
    // FLastUsedPageNo being current; GrowFile sets it before updating the map for this reason.
    if (pfsPageNo > FLastUsedPageNo) return false;
    return PFSBit(pageNo, 30430);
}

// With 16064 extents per EAM page, extent 16070 is index 6 of group 1: byte 1, shifted right by 4.
uint8_t TNEVDatabaseFreeSpaceManager::EAMEntryOfExtent(int64_t extent) {
    const TNEVPage& eam = EAMPage(extent / FEAMPage_ExtentsAddressed, 30428);
    const int64_t j = extent % FEAMPage_ExtentsAddressed;
    return uint8_t((eam.PageData()[j / 4] >> (2 * (j % 4))) & 3);
}

// Writes straight to the file even when it is held alone, then drops a cached copy of the same
// page number so that the next access reads the new contents.
void TNEVDatabaseFreeSpaceManager::WriteNewMapPage(int64_t pageNo, uint16_t pageType) {
    TNEVPage page(LPageManager);
    page.SetPageNo(int32_t(pageNo));
    page.AllocPageBuffer();
    page.PageHeader()->PageType = pageType;
    page.PageData()[0] = 1;  // PFS: its own bit; EAM: its first extent partly used
    LPageManager->InternalWritePage(&page);
    // A copy of a page beyond the old end never holds unwritten changes.
    if (FPFSScratchValid && FPFSScratch->PageNo() == pageNo) FPFSScratchValid = FPFSScratchUnwritten = false;
    if (FEAMScratchValid && FEAMScratch->PageNo() == pageNo) FEAMScratchValid = FEAMScratchUnwritten = false;
}

void TNEVDatabaseFreeSpaceManager::SetPFSBit(int64_t pageNo, bool used) {
    if (pageNo < 0 || pageNo >= FTotalPageCount)
        NEVRaise(30430, "Page: %d cannot be addressed. TotalPageCount=%d", pageNo, FTotalPageCount);
    TNEVPage& pfs = PFSPageOf(pageNo, 30424);
    const int64_t i = pageNo % FPFSPage_PagesAddressed;
    uint8_t& byte = pfs.PageData()[i / 8];
    const uint8_t mask = uint8_t(1u << (i % 8));
    // Both state checks come before the byte is changed, so taking a used page or releasing a free
    // one raises with the map untouched.
    if (used && (byte & mask)) NEVRaise(30425, "Page: %d already used", pageNo);
    if (!used && !(byte & mask)) NEVRaise(30427, "Page: %d already free", pageNo);
    byte = used ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
    WriteMapCopy(pfs, FPFSScratchValid, FPFSScratchUnwritten);
}

// Recomputes the entry from the PFS bits instead of adjusting it, so it must run after the bit has
// been changed.
void TNEVDatabaseFreeSpaceManager::UpdateEAMEntry(int64_t pageNo) {
    if (pageNo < 0 || pageNo >= FTotalPageCount)
        NEVRaise(30431, "Page: %d cannot be addressed. TotalPageCount=%d", pageNo, FTotalPageCount);
    const int64_t extent = pageNo / FPageCountInExtent;
    const int64_t group = extent / FEAMPage_ExtentsAddressed;
    const int64_t j = extent % FEAMPage_ExtentsAddressed;
    EAMPage(group, 30428);  // read before the PFS pages the loop reads
    // Pages past the end of the file have clear bits and count as free. In a 14-page file with
    // 8-page extents, extent 1 therefore stays at "some used" even when pages 8 to 13 are all
    // taken.
    bool seenUsed = false;
    bool seenFree = false;
    for (int64_t p = extent * FPageCountInExtent; p < (extent + 1) * FPageCountInExtent && !(seenUsed && seenFree); ++p) {
        if (GetPageUsageFromPFS(int32_t(p)))
            seenUsed = true;
        else
            seenFree = true;
    }
    const uint8_t entry = !seenFree ? kExtentAllUsed : !seenUsed ? kExtentAllFree : kExtentSomeUsed;
    TNEVPage& eam = EAMPage(group, 30428);
    uint8_t& byte = eam.PageData()[j / 4];
    const int shift = int(2 * (j % 4));
    // Replaces one pair and keeps the other three: byte 0x07 with j = 1 and entry 3 is cleared to
    // 0x03, then becomes 0x0F.
    const uint8_t updated = uint8_t((byte & ~(3u << shift)) | (unsigned(entry) << shift));
    // Saves a write for pages that do not change the extent's state; filling an empty 8-page
    // extent changes the entry only at the first and the eighth page.
    if (updated == byte) return;
    byte = updated;
    WriteMapCopy(eam, FEAMScratchValid, FEAMScratchUnwritten);
}

void TNEVDatabaseFreeSpaceManager::SetPageUsage(int64_t pageNo, bool used) {
    SetPFSBit(pageNo, used);
    UpdateEAMEntry(pageNo);
}

// ---- allocation ------------------------------------------------------------

int32_t TNEVDatabaseFreeSpaceManager::SearchEAMGroup(int64_t group) {
    // The group's EAM page may lie past the end of the file, where ReadMapPage would raise; here
    // that just means nothing was found.
    if (EAMPageNo(group) >= FTotalPageCount) return -1;
    const uint8_t* eam = EAMPage(group, 30423).PageData();
    const int32_t dataSize = LPageManager->PageDataSize();
    int64_t extent = -1;
    for (int32_t i = FirstByteNotAllOnes(eam, dataSize); i < dataSize && extent < 0; ++i) {
        if (eam[i] == 0xFF) continue;
        for (int e = 0; e < 4; ++e) {
            // Byte 0x1F holds the entries 3, 3, 1, 0 from the low end, so the search stops at e =
            // 2.
            if (((eam[i] >> (2 * e)) & 2) == 0) {  // 0 or 1: not full
                extent = group * FEAMPage_ExtentsAddressed + int64_t(i) * 4 + e;
                break;
            }
        }
    }
    if (extent < 0) return -1;
    // With 8-page extents, extent 5000 starts at page 40000, which PFS page 32128 covers.
    const int64_t pfsPageNo = (extent * FPageCountInExtent / FPFSPage_PagesAddressed) * FPFSPage_PagesAddressed;
    if (pfsPageNo >= FTotalPageCount) return -1;
    const uint8_t* pfs = PFSPageOf(pfsPageNo, 30423).PageData();
    for (int32_t i = FirstByteNotAllOnes(pfs, dataSize); i < dataSize; ++i) {
        if (pfs[i] == 0xFF) continue;
        int bit = 0;
        while ((pfs[i] >> bit) & 1) ++bit;
        const int64_t page = pfsPageNo + int64_t(i) * 8 + bit;
        // A partial last extent never reads as full, and extents past the end read as free, so the
        // first clear bit can lie beyond the file. That means no page is available in this group.
        if (page >= FTotalPageCount) return -1;
        SetPageUsage(page, true);
        return int32_t(page);
    }
    return -1;
}

int32_t TNEVDatabaseFreeSpaceManager::FindFreePage() {
    if (FLastUsedPageNo == -1 || FTotalPageCount <= 0) return -1;
    // The last group is tried first, then the others from 0 up. For 200000 pages and 128512 per
    // group the order is 1, 0, so the result is not necessarily the lowest free page.
    const int64_t lastGroup = (int64_t(FTotalPageCount) - 1) / FEAMPage_PagesAddressed;
    int32_t page = SearchEAMGroup(lastGroup);
    for (int64_t group = 0; page < 0 && group < lastGroup; ++group) page = SearchEAMGroup(group);
    return page;
}

int32_t TNEVDatabaseFreeSpaceManager::GrowFile() {
    const bool wasEmpty = FLastUsedPageNo == -1 || FTotalPageCount == 0;
    // -1 makes the loops below start at group 0, so an empty file gets its first PFS and EAM pages
    // too.
    const int64_t lastPFSGroup = wasEmpty ? -1 : (int64_t(FTotalPageCount) - 1) / FPFSPage_PagesAddressed;
    const int64_t lastEAMGroup = wasEmpty ? -1 : (int64_t(FTotalPageCount) - 1) / FEAMPage_PagesAddressed;

    // In an empty file the candidate starts at 0, skips the PFS page 0 and the EAM page 1, and
    // ends at 2; the growth of 6 then gives pages 0 to 5.
    int64_t candidate = int64_t(FLastUsedPageNo) + 1;
    while (IsSystemPage(candidate)) ++candidate;
    int64_t n = AddPagesStep();
    // The growth must reach the candidate itself, which skipping map pages can push beyond the
    // normal step.
    if (candidate >= FTotalPageCount + n) n = candidate - FTotalPageCount + 1;
    while (IsSystemPage(FTotalPageCount + n - 1)) ++n;
    if (FTotalPageCount + n > INT32_MAX)
        NEVRaise(30474, "Cannot add pages: the database file '%s' has reached %d pages",
                 LPageManager->DatabaseFile().FileName(), FTotalPageCount);

    LPageManager->ExtendFile(int32_t(n));
    FTotalPageCount = LPageManager->DBHeader()->TotalPageCount;

    const int64_t newLastPFSGroup = (int64_t(FTotalPageCount) - 1) / FPFSPage_PagesAddressed;
    const int64_t newLastEAMGroup = (int64_t(FTotalPageCount) - 1) / FEAMPage_PagesAddressed;
    // New map pages must be in the file before any bit is set, because the updates below read them
    // back and check their type.
    for (int64_t g = lastPFSGroup + 1; g <= newLastPFSGroup; ++g) WriteNewMapPage(PFSPageNo(g), ptPFS);
    for (int64_t g = lastEAMGroup + 1; g <= newLastEAMGroup; ++g) WriteNewMapPage(EAMPageNo(g), ptEAM);
    // Must precede the EAM updates: with the old value -1, GetPageUsageFromPFS would report the
    // candidate's whole extent as free.
    FLastUsedPageNo = int32_t(candidate);
    // WriteNewMapPage sets only a PFS page's own bit, so the EAM pages are marked here. In a new
    // file the first PFS byte goes from 1 to 3, then to 7 with the candidate.
    for (int64_t g = lastEAMGroup + 1; g <= newLastEAMGroup; ++g) SetPFSBit(EAMPageNo(g), true);
    for (int64_t g = lastPFSGroup + 1; g <= newLastPFSGroup; ++g) UpdateEAMEntry(PFSPageNo(g));
    SetPageUsage(candidate, true);
    return int32_t(candidate);
}

int32_t TNEVDatabaseFreeSpaceManager::GetPage() {
    TNEVDBHeaderLockGuard lock(*LPageManager, 20231);
    LPageManager->RefreshDBHeader();
    LoadCounters();
    const int32_t loadedLast = FLastUsedPageNo;
    const int32_t loadedTotal = FTotalPageCount;
    int32_t page = FindFreePage();
    if (page < 0) page = GrowFile();
    if (page > FLastUsedPageNo) FLastUsedPageNo = page;
    StoreCounters();
    // Reusing a hole below the last used page changes neither counter, so the header needs no
    // save.
    if (FLastUsedPageNo != loadedLast || FTotalPageCount != loadedTotal) LPageManager->SaveDBHeaderOrDefer();
    return page;
}

// ---- release ---------------------------------------------------------------

int32_t TNEVDatabaseFreeSpaceManager::FindHighestUsedPage() {
    if (FTotalPageCount <= 0) return -1;
    const int32_t dataSize = LPageManager->PageDataSize();
    // Scans backwards from the end and passes over map pages, whose bits are set permanently. A
    // file with only map pages in use therefore gives -1.
    for (int64_t group = (int64_t(FTotalPageCount) - 1) / FPFSPage_PagesAddressed; group >= 0; --group) {
        const uint8_t* pfs = PFSPageOf(PFSPageNo(group), 30432).PageData();
        for (int32_t i = dataSize - 1; i >= 0; --i) {
            if (pfs[i] == 0) continue;
            for (int bit = 7; bit >= 0; --bit) {
                if (!((pfs[i] >> bit) & 1)) continue;
                const int64_t page = PFSPageNo(group) + int64_t(i) * 8 + bit;
                if (page < FTotalPageCount && !IsSystemPage(page)) return int32_t(page);
            }
        }
    }
    return -1;
}

void TNEVDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
    TNEVDBHeaderLockGuard lock(*LPageManager, 20232);
    LPageManager->RefreshDBHeader();
    LoadCounters();
    const int32_t loadedLast = FLastUsedPageNo;
    const int32_t loadedTotal = FTotalPageCount;
    // Raises if the page is already free, before any counter changes.
    SetPageUsage(pageNo, false);
    FLastUsedPageNo = FindHighestUsedPage();
    const int32_t step = DelPagesStep();
    const int32_t spare = FTotalPageCount - FLastUsedPageNo - 1;
    if (spare >= step) {
        // Cuts whole steps only: with 200 pages, last used 150 and 8-page extents, the step is 20,
        // 49 pages are spare and 40 are cut, leaving 160.
        int32_t cut = (spare / step) * step;
        // The file never ends with a map page, so that every map group that
        // exists has both of its pages.
        while (cut > 0 && IsSystemPage(int64_t(FTotalPageCount) - cut - 1)) --cut;
        if (cut > 0) {
            StoreCounters();
            LPageManager->TruncateFile(cut);  // writes the deferred map pages first
            FTotalPageCount = LPageManager->DBHeader()->TotalPageCount;
            // A copy may belong to a map page that was just cut off, so both are read again when
            // next needed.
            ForgetMapPages();
        }
    }
    StoreCounters();
    if (FLastUsedPageNo != loadedLast || FTotalPageCount != loadedTotal) LPageManager->SaveDBHeaderOrDefer();
}
