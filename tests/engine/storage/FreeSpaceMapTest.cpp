// The free-space map: PFS and EAM pages at their fixed numbers, allocation
// with growth, release with shrinking, and the map's errors.

#include "engine/storage/DiskPageManager.h"
#include "engine/storage/FreeSpaceMap.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

class FreeSpaceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("db.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
    }

    TNEVDatabaseFreeSpaceManager& Map() { return *FPM.FreeSpaceManager(); }
    // Data byte i of a map page, straight from the file once the changes a
    // file held alone (as a created one is) keeps in memory are written.
    uint8_t MapByte(int32_t pageNo, int i) {
        FPM.WriteDeferredChanges();
        return ReadValue<uint8_t>(FPath, FPM.GetPageOffset(pageNo) + 40 + i);
    }
    int32_t Total() { return FPM.DBHeader()->TotalPageCount; }
    int32_t LastUsed() { return FPM.DBHeader()->LastUsedPageNo; }

    TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager FPM;
};

TEST_F(FreeSpaceMapTest, FirstAllocationGrowsBySixAndReturnsPageTwo) {
    EXPECT_EQ(Map().AddPagesStep(), 6);
    EXPECT_EQ(Map().GetPage(), 2);
    EXPECT_EQ(Total(), 6);
    EXPECT_EQ(LastUsed(), 2);
    EXPECT_EQ(ReadValue<uint16_t>(FPath, FPM.GetPageOffset(0) + 8), ptPFS);
    EXPECT_EQ(ReadValue<uint16_t>(FPath, FPM.GetPageOffset(1) + 8), ptEAM);
    EXPECT_EQ(MapByte(0, 0), 0x07);  // pages 0, 1, 2
    EXPECT_EQ(MapByte(1, 0), 0x01);  // extent 0 partly used
    EXPECT_EQ(+ReadHeader(FPath).TotalPageCount, 6);
    for (int32_t expected : {3, 4, 5}) EXPECT_EQ(Map().GetPage(), expected);
    EXPECT_EQ(Total(), 6) << "pages 3 to 5 were free: no growth";
    EXPECT_EQ(MapByte(0, 0), 0x3F);
    EXPECT_TRUE(Map().GetPageUsageFromPFS(5));
    EXPECT_EQ(Map().GetPage(), 6);
    EXPECT_EQ(Total(), 14);  // max(6 div 10, 8)
}

TEST_F(FreeSpaceMapTest, SixtyThreeUsedPagesGrowByOneExtent) {
    while (LastUsed() < 62) Map().GetPage();
    // Cuts the 7 spare pages, fewer than the 8 that a release would need before cutting anything.
    FPM.TruncateDatabase();
    ASSERT_EQ(Total(), 63);
    EXPECT_EQ(MapByte(1, 0), 0xFF);  // extents 0-3 full
    EXPECT_EQ(MapByte(1, 1), 0x7F);  // extents 4-6 full, extent 7 partly (page 63 does not exist)
    for (int i = 0; i < 7; ++i) EXPECT_EQ(MapByte(0, i), 0xFF);
    EXPECT_EQ(MapByte(0, 7), 0x7F);
    // A tenth of 63 is 6, below the extent size, so the step is 8.
    EXPECT_EQ(Map().AddPagesStep(), 8);
    EXPECT_EQ(Map().GetPage(), 63);
    EXPECT_EQ(Total(), 71);
    EXPECT_EQ(MapByte(1, 1), 0xFF);
    EXPECT_EQ(MapByte(1, 2), 0x00);  // extent 8 (pages 64-70) all free
}

TEST_F(FreeSpaceMapTest, ReleaseCutsWholeStepsOfSparePagesOffTheEnd) {
    while (LastUsed() < 62) Map().GetPage();
    ASSERT_EQ(Total(), 70);  // 7 spare pages: nothing is cut
    // Page 62 is still in use behind these, so the last used page cannot move yet.
    for (int32_t p = 55; p <= 61; ++p) Map().FreePage(p);
    EXPECT_EQ(Total(), 70);
    EXPECT_EQ(LastUsed(), 62);
    // The last used page falls back over the whole free run to 54. Of the 15 spare pages one full
    // step of 8 goes, 70 to 62, and 7 stay.
    Map().FreePage(62);  // now 15 spare pages past page 54
    EXPECT_EQ(LastUsed(), 54);
    EXPECT_EQ(Total(), 62);
    EXPECT_EQ(+ReadHeader(FPath).TotalPageCount, 62);
    EXPECT_EQ(+ReadHeader(FPath).LastUsedPageNo, 54);
    EXPECT_EQ(int64_t(std::filesystem::file_size(FPath)), 380 + 62 * 4056);
    // Freed pages are found again before the file grows.
    EXPECT_EQ(Map().GetPage(), 55);
    EXPECT_EQ(Total(), 62);
}

TEST_F(FreeSpaceMapTest, MapPageNumbersAreRefused) {
    // 4016 data bytes hold 32128 page bits, or 16064 two-bit extent entries, which at 8 pages each
    // cover 128512 pages.
    EXPECT_EQ(Map().PFSPagesAddressed(), 32128);
    EXPECT_EQ(Map().EAMPagesAddressed(), 128512);
    // PFS pages sit at multiples of 32128 and EAM pages at multiples of 128512. Those coincide, so
    // the EAM page moves up by one: 128512 is PFS, 128513 EAM.
    for (int32_t p : {0, 1, 32128, 64256, 128512, 128513, 257024, 257025})
        EXPECT_NEV_ERROR(Map().CheckPageNoForSystemPages(p), 30434,
                         "Cannot delete PFS or EAM page. PageNo=" + std::to_string(p));
    for (int32_t p : {2, 32129, 128514, 257026}) EXPECT_FALSE(Map().IsSystemPage(p)) << p;
    EXPECT_NEV_ERROR(FPM.GetPage(0, 1, true, ptEAM), 30434, "PageNo=1");
    EXPECT_NEV_ERROR(FPM.RemovePage(0, 0), 30434, "PageNo=0");
}

TEST_F(FreeSpaceMapTest, OddExtentSizePlacesEamPagesApart) {
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(FDir.File("odd.bbp"), {}, 4056, 3);
    const auto& map = *pm.FreeSpaceManager();
    EXPECT_EQ(map.EAMPagesAddressed(), 16064 * 3);
    EXPECT_EQ(map.EAMPageNo(1), 48192);  // not a multiple of 32128: no PFS page there
    EXPECT_EQ(map.EAMPageNo(2), 96384 + 1);  // 96384 = 3 * 32128
    EXPECT_TRUE(map.IsSystemPage(48192));
    EXPECT_FALSE(map.IsSystemPage(48193));
}

// The map pages' numbers against their definition (a multiple of the pages
// one PFS or one EAM page addresses, or one past a multiple of both), for
// page sizes and extent sizes whose divisors are even, odd or a power of
// two: at and around each multiple, and up to the largest page number.
TEST_F(FreeSpaceMapTest, SystemPagesAreTheMultiplesOfWhatTheMapPagesAddress) {
    struct Geometry {
        uint16_t PageSize;
        int32_t Extent;
    };
    const Geometry geometries[] = {{4056, 8}, {4056, 3}, {1024, 1}, {4096, 16}, {16384, 7}};
    int file = 0;
    for (const Geometry& g : geometries) {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(FDir.File("geometry" + std::to_string(file++) + ".bbp"), {}, g.PageSize, g.Extent);
        const TNEVDatabaseFreeSpaceManager& map = *pm.FreeSpaceManager();
        const int64_t P = map.PFSPagesAddressed(), E = map.EAMPagesAddressed();
        auto model = [&](int64_t p) { return p % P == 0 || p % E == 0 || ((p - 1) % P == 0 && (p - 1) % E == 0); };
        std::vector<int64_t> pages;
        for (int64_t k = 0; k * std::min(P, E) <= INT32_MAX; k += 1 + k / 64) {
            for (const int64_t base : {k * P, k * E, k * P * E})
                for (int64_t d = -2; d <= 2; ++d) pages.push_back(base + d);
        }
        for (int64_t p = INT32_MAX - 3; p <= INT32_MAX; ++p) pages.push_back(p);
        for (const int64_t p : pages) {
            if (p < 0 || p > INT32_MAX) continue;
            ASSERT_EQ(map.IsSystemPage(p), model(p)) << "page " << p << ", page size " << g.PageSize << ", extent "
                                                      << g.Extent;
        }
    }
}

TEST_F(FreeSpaceMapTest, DoubleReleaseAndOutOfRangeAreErrors) {
    for (int i = 0; i < 4; ++i) Map().GetPage();
    Map().FreePage(3);
    // The headers before and after are compared byte by byte to show that the refused release
    // changed no count.
    const TNEVDBHeader before = ReadHeader(FPath);
    EXPECT_NEV_ERROR(Map().FreePage(3), 30427, "Page: 3 already free");
    const TNEVDBHeader after = ReadHeader(FPath);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_NEV_ERROR(Map().FreePage(100), 30430, "Page: 100 cannot be addressed. TotalPageCount=6");
}

// A file held alone keeps its map pages in memory between operations; one
// that other processes may change reads them again for each operation.
TEST_F(FreeSpaceMapTest, DamagedMapPagesAreReportedNotTrusted) {
    for (int i = 0; i < 3; ++i) Map().GetPage();
    FPM.SetHeldAlone(false);
    WriteValue<uint16_t>(FPath, FPM.GetPageOffset(0) + 8, ptTableList);
    EXPECT_NEV_ERROR(Map().GetPage(), 30423, "Wrong page type. Found 'TableList Page', but expecting: 'PFS Page'");
    EXPECT_NEV_ERROR(Map().FreePage(3), 30424, "Found 'TableList Page', but expecting: 'PFS Page'");
    WriteValue<uint16_t>(FPath, FPM.GetPageOffset(0) + 8, ptPFS);
    WriteValue<uint16_t>(FPath, FPM.GetPageOffset(1) + 8, ptUnknown);
    EXPECT_NEV_ERROR(Map().GetPage(), 30423, "Found 'Unknown Page', but expecting: 'EAM Page'");
}

// Held alone, a change to the map and to the header's counters reaches the
// file with the next commit (or WriteDeferredChanges), not at once; not held
// alone, at once.
TEST_F(FreeSpaceMapTest, HeldAloneTheMapIsWrittenWhenAsked) {
    ASSERT_EQ(Map().GetPage(), 2);
    FPM.WriteDeferredChanges();
    const uint8_t before = ReadValue<uint8_t>(FPath, FPM.GetPageOffset(0) + 40);
    ASSERT_EQ(before, 0x07);
    for (int32_t expected : {3, 4, 5, 6}) ASSERT_EQ(Map().GetPage(), expected);
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(0) + 40), before) << "deferred";
    EXPECT_EQ(+ReadHeader(FPath).LastUsedPageNo, 2) << "deferred";
    EXPECT_TRUE(Map().GetPageUsageFromPFS(6)) << "the map in memory has it";
    FPM.WriteDeferredChanges();
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(0) + 40), 0x7F);
    EXPECT_EQ(+ReadHeader(FPath).LastUsedPageNo, 6);
    EXPECT_EQ(+ReadHeader(FPath).TotalPageCount, 14);

    FPM.SetHeldAlone(false);
    EXPECT_EQ(Map().GetPage(), 7);
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(0) + 40), 0xFF) << "at once";
    EXPECT_EQ(+ReadHeader(FPath).LastUsedPageNo, 7) << "at once";
    FPM.SetHeldAlone(true);
    Map().FreePage(7);
    FPM.SetHeldAlone(false);  // writes what was deferred first
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(0) + 40), 0x7F);
}

TEST_F(FreeSpaceMapTest, TruncatedFileGivesAnEngineError) {
    for (int i = 0; i < 3; ++i) Map().GetPage();
    FPM.SetHeldAlone(false);
    FPM.DatabaseFile().SetSize(380 + 40);  // page 0 cut short
    EXPECT_NEV_ERROR(Map().GetPage(), 30473, "Cannot read free-space map page 1");
}

// The map pages kept in memory while the file is held alone are the file's
// once written: the same allocations and releases, across two PFS groups,
// leave the same map in a file held alone as in one whose map is read and
// written for every operation (but for the pages' State, which counts writes).
// A search for a free page skips the map's leading bytes of used pages and
// full extents eight at a time: a page freed anywhere among 3000 used ones,
// at a word's first or last byte or inside one, is the page taken next.
TEST_F(FreeSpaceMapTest, APageFreedAmongUsedOnesIsTakenNext) {
    while (LastUsed() < 3000) Map().GetPage();
    for (const int32_t freed : {2, 3, 63, 64, 65, 255, 256, 519, 1024, 2047, 2049, 2999}) {
        Map().FreePage(freed);
        EXPECT_FALSE(Map().GetPageUsageFromPFS(freed));
        EXPECT_EQ(Map().GetPage(), freed);
    }
}

TEST(FreeSpaceMapHeldAloneTest, KeptMapPagesGiveTheSameMapAsReadingThemEachTime) {
    TempDir dir;
    const std::string paths[2] = {dir.File("alone.bbp"), dir.File("shared.bbp")};
    TNEVDiskPageManager managers[2];
    std::vector<int32_t> taken[2];
    for (int m = 0; m < 2; ++m) {
        managers[m].CreateAndOpenDatabase(paths[m], {}, 4056, 8);
        managers[m].SetHeldAlone(m == 0);
        TNEVDatabaseFreeSpaceManager& map = *managers[m].FreeSpaceManager();
        uint32_t seed = 12345;
        for (int i = 0; i < 70000; ++i) {
            seed = seed * 1103515245u + 12345u;
            if (!taken[m].empty() && (seed >> 16) % 4 == 0) {  // free one page in four
                const size_t at = (seed >> 8) % taken[m].size();
                map.FreePage(taken[m][at]);
                taken[m][at] = taken[m].back();
                taken[m].pop_back();
            } else {
                taken[m].push_back(map.GetPage());
            }
        }
    }
    EXPECT_EQ(taken[0], taken[1]);
    managers[0].WriteDeferredChanges();
    const int32_t total = managers[0].DBHeader()->TotalPageCount;  // a packed field: copied first
    ASSERT_EQ(total, int32_t(managers[1].DBHeader()->TotalPageCount));
    ASSERT_GT(total, int32_t(managers[0].FreeSpaceManager()->PFSPagesAddressed())) << "one PFS group only";
    for (int32_t p = 0; p < total; ++p) {
        if (!managers[0].FreeSpaceManager()->IsSystemPage(p)) continue;
        std::string pages[2] = {ReadBytes(paths[0], managers[0].GetPageOffset(p), 4056),
                                ReadBytes(paths[1], managers[1].GetPageOffset(p), 4056)};
        for (std::string& page : pages) page.replace(kNEVPageStateOffset, 4, 4, '\0');
        EXPECT_TRUE(pages[0] == pages[1]) << "map page " << p;
    }
}

}  // namespace
