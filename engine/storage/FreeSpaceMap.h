#pragma once
// TNEVDatabaseFreeSpaceManager: the map of used pages, kept in the file in
// PFS and EAM pages at fixed page numbers. Its pages are read and written
// straight in the file (not through the session cache). A change is in the
// file at once, unless the file is held alone (see below).
//
// With D = PageDataSize and C = PageCountInExtent:
//   P = D * 8   pages covered by one PFS page   (32128 for 4056-byte pages)
//   X = D * 4   extents covered by one EAM page (16064)
//   E = X * C   pages covered by one EAM page   (128512 with C = 8)
//
// PFS page k is page k*P. Page k*P + i is bit (i mod 8) of data byte
// (i div 8), least significant bit first; 1 = used. A PFS page's own bit is
// set; bits of pages at or beyond TotalPageCount are 0.
//
// EAM page k is page k*E, or k*E + 1 when a PFS page sits at k*E. Extent
// k*X + j (pages e*C .. e*C + C - 1) is the bit pair 2*(j mod 4) of data byte
// (j div 4): 0 all free, 1 some used, 3 all used (2 is never written).
//
// Free-space-map pages (p mod P = 0, p mod E = 0, or p - 1 a multiple of
// both) are never handed out; GetPage and RemovePage refuse them (30434).
//
// Every allocation and release runs under the header lock and re-reads the
// header's LastUsedPageNo and TotalPageCount first: another process may
// have changed them. While the file is held alone the map pages last read
// or written stay in memory between operations, so that taking a page
// rewrites its map pages without reading them again; and a change to them
// (and to the header's two counters) stays in memory until
// WriteDeferredMapPages, which the page manager calls before a commit writes
// any page, before the file is truncated, before the file stops being held
// alone and at close. No page is written with data before the map in the
// file marks it used, so the commit protocol's guarantees are unchanged; a
// crash between commits leaves the last commit's map, which loses no space
// (pages taken since then were never written).

#include <cstdint>
#include <memory>

class TNEVDiskPageManager;
class TNEVPage;

class TNEVDatabaseFreeSpaceManager {
public:
    explicit TNEVDatabaseFreeSpaceManager(TNEVDiskPageManager* pageManager);
    ~TNEVDatabaseFreeSpaceManager();
    TNEVDatabaseFreeSpaceManager(const TNEVDatabaseFreeSpaceManager&) = delete;
    TNEVDatabaseFreeSpaceManager& operator=(const TNEVDatabaseFreeSpaceManager&) = delete;

    // Allocates a page number, growing the file when no page is free.
    int32_t GetPage();
    // Returns a page number to the map, shrinking the file when enough
    // pages at its end are unused.
    void FreePage(int32_t pageNo);
    // 30434 for a free-space-map page number.
    void CheckPageNoForSystemPages(int32_t pageNo) const;
    bool IsSystemPage(int64_t pageNo) const;
    // Drops the copies of map pages kept between operations: the file may
    // have been changed by another process (see HeldAlone).
    void ForgetMapPages();
    // The page's PFS bit (false when its PFS page lies beyond LastUsedPageNo).
    bool GetPageUsageFromPFS(int32_t pageNo);
    // For a structural check, which must not trust the header's counters:
    // the PFS bit of any page below TotalPageCount, and the EAM entry of an
    // extent whose first page lies below it (0 all free, 1 some used, 3 all
    // used; 2 is never written). The map page is read with a type check.
    bool PFSBitOfPage(int64_t pageNo) { return PFSBit(pageNo, 30430); }
    uint8_t EAMEntryOfExtent(int64_t extent);
    int32_t PageCountInExtent() const { return FPageCountInExtent; }
    // Writes the map pages changed in memory only (see above); on a failure
    // they stay marked as unwritten, so that a later call writes them.
    void WriteDeferredMapPages();

    // 6 for an empty file, else max(TotalPageCount div 10, PageCountInExtent).
    int32_t AddPagesStep() const;
    int32_t DelPagesStep() const { return AddPagesStep(); }
    bool SuppressDBHeaderErrors() const { return FSuppressDBHeaderErrors; }
    void SetSuppressDBHeaderErrors(bool suppress) { FSuppressDBHeaderErrors = suppress; }

    int64_t PFSPagesAddressed() const { return FPFSPage_PagesAddressed; }
    int64_t EAMPagesAddressed() const { return FEAMPage_PagesAddressed; }
    int64_t PFSPageNo(int64_t group) const { return group * FPFSPage_PagesAddressed; }
    int64_t EAMPageNo(int64_t group) const;

private:
    void LoadCounters();
    // Copies the working counters into the in-memory header.
    void StoreCounters();
    int32_t FindFreePage();
    int32_t SearchEAMGroup(int64_t group);
    int32_t GrowFile();
    void SetPageUsage(int64_t pageNo, bool used);
    void SetPFSBit(int64_t pageNo, bool used);
    void UpdateEAMEntry(int64_t pageNo);
    int32_t FindHighestUsedPage();
    // Reads a map page into `page` directly from the file and checks its type.
    void ReadMapPage(TNEVPage& page, int64_t pageNo, uint16_t pageType, int32_t typeError);
    void WriteNewMapPage(int64_t pageNo, uint16_t pageType);
    // The PFS page of `pageNo` (FPFSScratch), read when the copy is not valid.
    TNEVPage& PFSPageOf(int64_t pageNo, int32_t typeError);
    // The EAM page of `group` (FEAMScratch), read when the copy is not valid.
    TNEVPage& EAMPage(int64_t group, int32_t typeError);
    bool PFSBit(int64_t pageNo, int32_t typeError);
    // Writes a changed map copy at once, or (file held alone) marks it
    // unwritten for WriteDeferredMapPages.
    void WriteMapCopy(TNEVPage& page, bool& valid, bool& unwritten);

    TNEVDiskPageManager* LPageManager;
    int32_t FPageCountInExtent;
    int64_t FPFSPage_PagesAddressed;
    int64_t FEAMPage_ExtentsAddressed;
    int64_t FEAMPage_PagesAddressed;
    // ceil(2^64 / d) for d = PFS and EAM pages addressed, when both divisors
    // fit 31 bits (0 otherwise): a 32-bit n is a multiple of d exactly when
    // n x that (mod 2^64) <= that - 1, one multiplication in place of a
    // division in the test IsSystemPage makes for every page fetched.
    uint64_t FPFSMultipleTest = 0;
    uint64_t FEAMMultipleTest = 0;
    int32_t FLastUsedPageNo = -1;
    int32_t FTotalPageCount = 0;
    bool FSuppressDBHeaderErrors = false;
    // Copies of one PFS and one EAM page, each equal to the file's page while
    // its flag is set: within one operation, and across operations while the
    // file is held alone (every change to the map is written through them).
    std::unique_ptr<TNEVPage> FPFSScratch;
    std::unique_ptr<TNEVPage> FEAMScratch;
    bool FPFSScratchValid = false;
    bool FEAMScratchValid = false;
    // The copy holds changes the file's page does not have yet (valid too).
    bool FPFSScratchUnwritten = false;
    bool FEAMScratchUnwritten = false;
};
