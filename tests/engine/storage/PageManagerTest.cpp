// The page cache and per-session changes: pins, commit with the crash
// marker, rollback, eviction, and the sorted page list under it.

#include <map>
#include <random>

#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageLRUList.h"
#include "engine/storage/PageTable.h"
#include "tests/support/FileFaultInjection.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

constexpr int32_t kA = 7;  // two sessions of multi-user mode
constexpr int32_t kB = 8;

// These tests watch pages move between the file, the shared cache of clean pages and a session's
// DirtyPages. A guard pins a page while it lives, and MarkDirty makes the change part of the
// session's work. ApplyChanges writes those pages and leaves them in the cache as clean ones;
// CancelChanges drops them. Both refuse while the session still pins a changed page, so many
// guards here live in a block of their own that ends before the commit. ReadValue and ReadHeader
// look at the file behind the cache.
class PageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("db.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
        // The argument is the last page number, not a count: after 5 the next page added is 6.
        AddCommittedPages(FPM, 5);  // pages 2..5 in use
    }

    TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager FPM;
};

TEST_F(PageManagerTest, AddedPageIsFreshDirtyAndPrivateUntilCommit) {
    TNEVPageGuard page = FPM.AddPageGuarded(kA, ptTableBlob);
    EXPECT_EQ(page->PageNo(), 6);
    EXPECT_TRUE(page->IsDirty());
    EXPECT_EQ(page->UseCount(), 1);
    const TNEVDiskPageHeader* h = page->PageHeader();
    EXPECT_EQ(std::string(h->Signature, 4), "NEVP");
    // The unary plus turns a header field into a plain temporary value, so the macro does not bind
    // a reference to the field itself.
    EXPECT_EQ(+h->PageType, ptTableBlob);
    EXPECT_EQ(+h->NextPageNo, -1);
    EXPECT_EQ(+h->ObjectID, -1);
    EXPECT_EQ(+h->RecordID.PageNo, -1);
    EXPECT_GE(+h->State, 0);
    // The upper limit leaves room to count the state up at commits, and keeps a fresh page apart
    // from the 0x7FFFFFFF of a removed one.
    EXPECT_LE(+h->State, 0x3FFFFFFE);
    // Copied now, because the guard is released below and the commit changes the state.
    const int32_t state = h->State;
    page->PageData()[0] = 0xAB;
    page.Release();
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 1);
    EXPECT_EQ(+FPM.DBHeader()->LastUsedPageNo, 6) << "the number is taken from the map at once";
    EXPECT_NE(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(6) + 40), 0xAB) << "nothing written before commit";

    FPM.ApplyChanges(kA);
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(6) + 40), 0xAB);
    // The state sits at offset 4 of the page and goes up by one with the commit. Another manager
    // can tell by it that its cached copy is old.
    EXPECT_EQ(ReadValue<int32_t>(FPath, FPM.GetPageOffset(6) + 4), state + 1);
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 0);
    EXPECT_NE(FPM.SharedPages().Find(6), nullptr) << "kept as a clean cached page";
}

TEST_F(PageManagerTest, CommitWritesTheCrashMarkerAroundThePages) {
    const int32_t stateBefore = FPM.DBHeader()->State;
    {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);
        page->PageData()[5] = 1;
        page.MarkDirty();
    }
    FPM.ApplyChanges(kA);
    TNEVDBHeader h = ReadHeader(FPath);
    // 2 is the value at rest and 1 the marker while pages are being written. A finished commit
    // therefore shows 2, with the header's own state one higher.
    EXPECT_EQ(+h.WriteChangesState, 2);
    EXPECT_EQ(+h.State, stateBefore + 1);

    // The first page write of a commit fails: the file is left marked.
    platform::FaultInjectionFileSystem fs(platform::FileSystem::Default());
    // A file system is given to a manager when it is constructed, so the fixture's manager closes
    // and pm takes over the file.
    FPM.CloseDatabase();
    TNEVDiskPageManager pm(fs);
    TNEVOpenMode mode{};
    pm.OpenDatabase(FPath, {}, mode);
    // Proves that the commit above left no marker, so RepairNeeded at the end can come from the
    // failed commit alone.
    ASSERT_FALSE(mode.RepairNeeded);
    {
        TNEVPageGuard page = pm.GetPageGuarded(0, 4, true, ptTableRecord);
        page.MarkDirty();
    }
    // The last argument makes two writes in a row fail, because a refused write is tried once
    // more.
    fs.FailNth(platform::FileOperation::Write, 2, EIO, 2);  // write 1 is the header with the marker
    EXPECT_NEV_ERROR(pm.ApplyChanges(0), 10469, "Input/output error");
    h = ReadHeader(FPath);
    EXPECT_EQ(+h.WriteChangesState, 1);
    EXPECT_EQ(pm.Session(0)->DirtyPages.Count(), 1) << "the lists stay as far as they were processed";
    // Drops the page still waiting in the session before the close. The marker in the file stays,
    // and the next open finds it.
    pm.CancelChanges(0);
    pm.CloseDatabase();
    TNEVDiskPageManager again;
    again.OpenDatabase(FPath, {}, mode);
    EXPECT_TRUE(mode.RepairNeeded);
}

// A file no other process can write needs no header lock and no re-read of
// the header at commit; a shared one gets both, every time.
TEST_F(PageManagerTest, CommitLocksAndReReadsTheHeaderOnlyWhenOthersMayWrite) {
    FPM.CloseDatabase();
    for (const bool exclusive : {true, false}) {
        platform::FaultInjectionFileSystem fs(platform::FileSystem::Default());
        TNEVDiskPageManager pm(fs);
        TNEVOpenMode mode{.Exclusive = exclusive};
        pm.OpenDatabase(FPath, {}, mode);
        EXPECT_EQ(pm.HeldAlone(), exclusive);
        {
            TNEVPageGuard page = pm.GetPageGuarded(0, 4, true, ptTableRecord);
            // A different value in each round, so the check of the file proves this round's commit
            // and not the one before.
            page->PageData()[1] = exclusive ? 1 : 2;
            page.MarkDirty();
        }
        // Counted from here, after the open and the page read, so the differences belong to
        // ApplyChanges alone. The shared round expects one lock and one read, both for the header.
        const int locks = fs.CallCount(platform::FileOperation::Lock);
        const int reads = fs.CallCount(platform::FileOperation::Read);
        pm.ApplyChanges(0);
        EXPECT_EQ(fs.CallCount(platform::FileOperation::Lock) - locks, exclusive ? 0 : 1) << exclusive;
        EXPECT_EQ(fs.CallCount(platform::FileOperation::Read) - reads, exclusive ? 0 : 1) << exclusive;
        EXPECT_EQ(+ReadHeader(FPath).WriteChangesState, 2);
        EXPECT_EQ(ReadValue<uint8_t>(FPath, pm.GetPageOffset(4) + 41), exclusive ? 1 : 2);
        pm.CloseDatabase();
    }
}

TEST_F(PageManagerTest, PinsAreStrict) {
    {
        // Page 4 is changed and already released, so the session has a page ready to write when
        // the commit is refused because of page 3.
        TNEVPageGuard changed = FPM.GetPageGuarded(kA, 4, true, ptTableRecord);
        changed.MarkDirty();
    }
    TNEVPageGuard a = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);
    TNEVPageGuard again = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);  // the same session may pin twice
    EXPECT_EQ(a.get(), again.get());
    EXPECT_EQ(a->UseCount(), 2);
    // While A pins the shared copy of page 3, B cannot have it, even without changing it.
    EXPECT_NEV_ERROR(FPM.GetPage(kB, 3, true, ptTableRecord), 20090, "Page is used by other session");
    a.MarkDirty();
    EXPECT_NEV_ERROR(FPM.ApplyChanges(kA), 20152, "Some session pages not released");
    EXPECT_EQ(+ReadHeader(FPath).WriteChangesState, 2) << "a refused commit leaves no marker";
    again.Release();
    a.Release();
    // Pages 3 and 4, both changed and now unpinned.
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 2);
    // The changed copy is private: B reads its own copy from the file.
    TNEVPageGuard b = FPM.GetPageGuarded(kB, 3, true, ptTableRecord);
    EXPECT_NE(b.get(), FPM.Session(kA)->DirtyPages.Find(3));
    b.Release();
    // Pins the copy that already sits in A's DirtyPages. Rollback and commit now fail on that page
    // itself, with errors other than the 20152 above, and the commit after the release still
    // succeeds.
    TNEVPageGuard pinnedDirty = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);
    EXPECT_NEV_ERROR(FPM.CancelChanges(kA), 20088, "Cannot remove used page");
    EXPECT_NEV_ERROR(FPM.ApplyChanges(kA), 20086, "Cannot write used page");
    pinnedDirty.Release();
    FPM.ApplyChanges(kA);
    EXPECT_NEV_ERROR(FPM.GetPage(-1, 3, true, ptTableRecord), 20186, "Invalid Session ID");
}

TEST_F(PageManagerTest, RollbackReturnsAddedPagesAndKeepsRemovedOnes) {
    std::vector<int32_t> added;
    // The temporary guard ends with the statement, so no added page is left pinned when
    // CancelChanges runs.
    for (int i = 0; i < 3; ++i) added.push_back(FPM.AddPageGuarded(kA, ptTableRecord)->PageNo());
    EXPECT_EQ(added, (std::vector<int32_t>{6, 7, 8}));
    FPM.RemovePage(kA, 4);
    FPM.CancelChanges(kA);
    // Rollback gives the numbers 6 to 8 back. LastUsedPageNo falls to 5, and the next page added
    // is 6 again.
    EXPECT_EQ(+FPM.DBHeader()->LastUsedPageNo, 5);
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 0);
    EXPECT_TRUE(FPM.FreeSpaceManager()->GetPageUsageFromPFS(4)) << "a removal is undone by rollback";
    EXPECT_FALSE(FPM.FreeSpaceManager()->GetPageUsageFromPFS(6));
    EXPECT_EQ(FPM.AddPageGuarded(kA, ptTableRecord)->PageNo(), 6);
    FPM.CancelChanges(kA);

    // A committed removal frees the page and marks it in the file.
    FPM.RemovePage(kA, 4);
    FPM.ApplyChanges(kA);
    EXPECT_FALSE(FPM.FreeSpaceManager()->GetPageUsageFromPFS(4));
    // The state field at offset 4 takes this value when the removal is committed; until then a
    // rollback can still bring the page back.
    EXPECT_EQ(ReadValue<int32_t>(FPath, FPM.GetPageOffset(4) + 4), 0x7FFFFFFF);
    EXPECT_EQ(FPM.SharedPages().Find(4), nullptr);
}

TEST_F(PageManagerTest, ReadPagesAreTypeCheckedAndDamageIsReported) {
    // Drops cached pages so that the reads below go to the file, where type and length are
    // checked.
    FPM.ClearCache();
    EXPECT_NEV_ERROR(FPM.GetPage(kA, 3, true, ptTableIndex), 20153,
                     "Invalid page type. Possible data corruption. Expecting type 12, but found 10");
    EXPECT_EQ(FPM.SharedPages().Find(3), nullptr) << "the page object was dropped";
    // kNEVAnyPageType switches the type check off, so the page refused above can be read.
    TNEVPageGuard any = FPM.GetPageGuarded(kA, 3, true, kNEVAnyPageType);
    any.Release();
    EXPECT_NEV_ERROR(FPM.GetPage(kA, 40, true, ptTableRecord), 20299,
                     "Error reading database file page. Page No: 40, type 10");
    // A page the file ends inside of is not read from stale bytes.
    FPM.DatabaseFile().SetSize(FPM.GetPageOffset(5) + 100);
    EXPECT_NEV_ERROR(FPM.GetPage(kA, 5, true, ptTableRecord), 20299, "Page No: 5");
}

TEST_F(PageManagerTest, CacheShrinksBackToCapacityOncePinsAreReleased) {
    AddCommittedPages(FPM, 20);
    // The capacity gives way to pins: nine pinned pages stand in a cache of three, and the surplus
    // goes once the guards are cleared.
    FPM.SetCacheCapacity(3);
    FPM.ClearCache();
    std::vector<TNEVPageGuard> pins;
    for (int32_t p = 2; p <= 10; ++p) pins.push_back(FPM.GetPageGuarded(kA, p, true, ptTableRecord));
    EXPECT_EQ(FPM.SharedPages().Count(), 9) << "pinned pages are never evicted";
    pins.clear();
    EXPECT_EQ(FPM.SharedPages().Count(), 3);
    // The most recently released pages stay.
    EXPECT_NE(FPM.SharedPages().Find(10), nullptr);
    EXPECT_EQ(FPM.SharedPages().Find(2), nullptr);
    EXPECT_LE(FPM.CacheCapacity(), 1000);
}

TEST_F(PageManagerTest, EvictsTheLeastRecentlyUsedCleanPageAndKeepsWrittenOnes) {
    AddCommittedPages(FPM, 12);
    FPM.SetCacheCapacity(3);
    FPM.ClearCache();
    // Reads a page and lets it go at once, which makes it the newest in the eviction order.
    auto touch = [&](int32_t p) { FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release(); };
    auto cached = [&](std::vector<int32_t> pages) {
        // Looks with Find and not GetPage, so the check reads no pages and leaves the eviction
        // order as it was.
        std::vector<int32_t> found;
        for (int32_t p = 2; p <= 12; ++p)
            if (FPM.SharedPages().Find(p)) found.push_back(p);
        EXPECT_EQ(found, pages);
    };
    // From oldest to newest the order is 2 3 4, then 3 4 2 after the second touch of 2. Page 5
    // pushes out 3 and leaves 4 2 5; page 6 pushes out 4 and leaves 2 5 6.
    touch(2), touch(3), touch(4);
    touch(2);  // used again: now the newest
    touch(5);
    cached({2, 4, 5});  // 3 was the oldest
    touch(6);
    cached({2, 5, 6});
    EXPECT_EQ(FPM.EvictablePages().Oldest()->PageNo(), 2);

    // A page this run has written stays cached: it is not read again.
    {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, 9, true, ptTableRecord);
        page->PageData()[0] = 0x77;
        page.MarkDirty();
    }
    FPM.ApplyChanges(kA);
    // Page 2, the oldest, made room for 9.
    cached({5, 6, 9});
    TNEVPageGuard again = FPM.GetPageGuarded(kA, 9, true, ptTableRecord);
    EXPECT_FALSE(again->Reloaded()) << "served from the cache";
    EXPECT_EQ(again->PageData()[0], 0x77);
}

// An evicted page's buffer serves the next page read or added: no buffer
// is allocated per cache miss, the spares stay bounded, and a page added on
// a reused buffer starts zeroed with a fresh header.
TEST_F(PageManagerTest, EvictedPagesLendTheirBuffersToTheNextPages) {
    AddCommittedPages(FPM, 300);
    FPM.ClearCache();
    // Emptied so that counting starts at zero and the one spare found below must be page 7's
    // buffer.
    FPM.SpareBuffers().Clear();
    {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, 7, true, ptTableRecord);
        std::memset(page->PageData(), 0xEE, 4016);  // changed, never marked dirty
    }
    FPM.ClearCache();
    ASSERT_EQ(FPM.SpareBuffers().Count(), 1u) << "its buffer, full of 0xEE, is a spare now";
    {
        // Takes the spare full of 0xEE. The comparison covers the whole data area, so a single
        // byte left from page 7 would fail it.
        TNEVPageGuard added = FPM.AddPageGuarded(kA, ptTableBlob);
        EXPECT_EQ(FPM.SpareBuffers().Count(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(added->PageData()), 4016), std::string(4016, '\0'));
        EXPECT_EQ(std::string(added->PageHeader()->Signature, 4), "NEVP");
        EXPECT_EQ(+added->PageHeader()->NextPageNo, -1);
    }
    FPM.CancelChanges(kA);

    // With room for two pages, reading 299 of them keeps evicting earlier ones and taking over
    // their buffers. All 4056 bytes are compared, header included, so remains of an earlier page
    // would show.
    FPM.SetCacheCapacity(2);
    for (int32_t p = 2; p <= 300; ++p) {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, p, true, ptTableRecord);
        EXPECT_EQ(ReadBytes(FPath, FPM.GetPageOffset(p), 4056),
                  std::string(reinterpret_cast<const char*>(page->PageBuffer()), 4056))
            << "page " << p << " read whole into a reused buffer";
        EXPECT_LE(FPM.SpareBuffers().Count(), 2u) << "each miss takes the buffer the last eviction left";
    }
    // The opposite case: 299 pages are cached and then freed together, and the spares must stop at
    // kMaxBuffers.
    FPM.SetCacheCapacity(1000);
    FPM.ClearCache();
    for (int32_t p = 2; p <= 300; ++p) FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release();
    FPM.ClearCache();  // 299 pages freed at once
    EXPECT_EQ(FPM.SpareBuffers().Count(), TNEVSparePageBuffers::kMaxBuffers) << "bounded";
}

TEST_F(PageManagerTest, DirtyPagesAreNeverEvictedBeforeTheirCommit) {
    AddCommittedPages(FPM, 20);
    FPM.SetCacheCapacity(2);
    FPM.ClearCache();
    for (int32_t p = 2; p <= 6; ++p) {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, p, true, ptTableRecord);
        page->PageData()[0] = uint8_t(p);
        page.MarkDirty();
    }
    // An added page is uncommitted like the changed ones, which makes 5 + 1 = 6.
    TNEVPageGuard added = FPM.AddPageGuarded(kA, ptTableRecord);
    added->PageData()[0] = 0xAD;
    const int32_t addedNo = added->PageNo();
    added.Release();
    // Fourteen clean reads press on a cache already over its capacity of 2. Half the capacity
    // stays open to clean pages, so one of them remains: 6 + 1 = 7 pages.
    for (int32_t p = 7; p <= 20; ++p) FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release();
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 6);
    EXPECT_EQ(FPM.CachedPageCount(), 7) << "the uncommitted pages and half the capacity of clean ones";
    EXPECT_EQ(FPM.EvictablePages().Count(), 1);
    // Checked in memory now and in the file after the commit. A changed page dropped in between
    // would have lost its value.
    for (int32_t p = 2; p <= 6; ++p) EXPECT_EQ(FPM.Session(kA)->DirtyPages.Find(p)->PageData()[0], p);

    FPM.ApplyChanges(kA);
    // Once written the pages are clean, so the cache can go back to its capacity.
    EXPECT_LE(FPM.CachedPageCount(), 2);
    for (int32_t p = 2; p <= 6; ++p) EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(p) + 40), p);
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(addedNo) + 40), 0xAD);
}

TEST_F(PageManagerTest, PagesWrittenBeforeAFailedWriteOfTheCommitStayEvictable) {
    // Two runs of pages, the second refused: the first run's pages are clean
    // cached pages the cache may free again, the second's stay uncommitted.
    AddCommittedPages(FPM, 8);
    platform::FaultInjectionFileSystem fs(platform::FileSystem::Default());
    FPM.CloseDatabase();
    TNEVDiskPageManager pm(fs);
    TNEVOpenMode mode{};
    pm.OpenDatabase(FPath, {}, mode);
    // 3 and 6 are not neighbours, so the commit needs a separate write for each.
    for (int32_t p : {3, 6}) {
        TNEVPageGuard page = pm.GetPageGuarded(0, p, true, ptTableRecord);
        page->PageData()[0] = uint8_t(p);
        page.MarkDirty();
    }
    fs.FailNth(platform::FileOperation::Write, 3, EIO, 2);  // the header, page 3, then page 6 (and its retry)
    EXPECT_NEV_ERROR(pm.ApplyChanges(0), 10469, "Input/output error");
    const TNEVPage* written = pm.SharedPages().Find(3);
    ASSERT_NE(written, nullptr);
    // Page 3 reached the file, so it is clean and may be evicted, although the commit as a whole
    // failed. Page 6 still belongs to the session.
    EXPECT_FALSE(written->IsDirty());
    EXPECT_TRUE(pm.EvictablePages().Contains(written));
    EXPECT_NE(pm.Session(0)->DirtyPages.Find(6), nullptr);
    EXPECT_EQ(ReadValue<uint8_t>(FPath, pm.GetPageOffset(3) + 40), 3);
    // The two failures set above are used up, so this commit goes through.
    pm.ApplyChanges(0);  // the retry writes what is left
    EXPECT_EQ(ReadValue<uint8_t>(FPath, pm.GetPageOffset(6) + 40), 6);
    // With nothing pinned or changed, each shared page has to be in the evictable list; one left
    // out could not be freed to make room.
    EXPECT_EQ(pm.EvictablePages().Count(), pm.SharedPages().Count());
}

TEST_F(PageManagerTest, ALargeBatchLeavesCleanPagesTheFloorAndItsCommitTheWholeBudget) {
    // A budget for a batch and the clean pages around it: the batch takes
    // the clean pages' room down to kMinCleanBytes (less than half of this
    // capacity), and after its commit the pages it wrote fill the budget.
    const int32_t capacity = 3000;
    const int32_t cleanFloor = int32_t(TNEVPageManager::kMinCleanBytes / FPM.PageSize());
    // Small caches hold half their capacity open to clean pages. The floor must lie below 1500
    // here, or that half would be what the test measures.
    ASSERT_LT(cleanFloor, capacity / 2);
    AddCommittedPages(FPM, 5000);
    // 3000 * 4056 = 12168000 bytes, which must come back as a capacity of 3000 pages.
    FPM.SetCacheBytes(uint64_t(capacity) * FPM.PageSize());
    ASSERT_EQ(FPM.CacheCapacity(), capacity);
    FPM.ClearCache();
    // 1998 clean pages are fewer than the capacity, so nothing is evicted before the batch starts.
    for (int32_t p = 2; p < 2000; ++p) FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release();
    EXPECT_EQ(FPM.EvictablePages().Count(), 1998);
    // 2500 changed pages leave 500 places in the budget. The clean pages are pushed out as the
    // batch grows, but not below the floor.
    for (int32_t p = 2000; p < 4500; ++p) {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, p, true, ptTableRecord);
        page->PageData()[0] = uint8_t(p);
        page.MarkDirty();
    }
    EXPECT_EQ(FPM.Session(kA)->DirtyPages.Count(), 2500);
    EXPECT_EQ(FPM.EvictablePages().Count(), cleanFloor);
    EXPECT_NE(FPM.SharedPages().Find(1999), nullptr) << "the most recently used clean pages stay";
    // The clean pages left run from 2000 - cleanFloor to 1999, so the one just before them must be
    // gone.
    EXPECT_EQ(FPM.SharedPages().Find(2000 - cleanFloor - 1), nullptr);

    FPM.ApplyChanges(kA);
    // The 2500 written pages and the 500 newest clean ones, 1500 to 1999, make up the 3000. That
    // is why 1499 is missing and 1500 is present below.
    EXPECT_EQ(FPM.CachedPageCount(), capacity);
    EXPECT_NE(FPM.SharedPages().Find(2000), nullptr) << "written pages stay cached up to the budget";
    // The clean pages used before the batch go first, the oldest of them.
    EXPECT_EQ(FPM.SharedPages().Find(1499), nullptr);
    EXPECT_NE(FPM.SharedPages().Find(1500), nullptr);
    // The cast wraps as it did when the byte was written: 2000 gives 208, 3333 gives 5 and 4499
    // gives 147.
    for (int32_t p : {2000, 3333, 4499}) EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(p) + 40), uint8_t(p));
}

TEST_F(PageManagerTest, PinnedPagesStayAndAreCountedPerSession) {
    AddCommittedPages(FPM, 10);
    FPM.SetCacheCapacity(1);
    FPM.ClearCache();
    TNEVPageGuard a = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);
    TNEVPageGuard a2 = FPM.GetPageGuarded(kA, 3, true, ptTableRecord);
    TNEVPageGuard b = FPM.GetPageGuarded(kB, 4, true, ptTableRecord);
    // Three pins already hold two pages against a capacity of 1, so each page read here leaves the
    // cache when it is released.
    for (int32_t p = 5; p <= 10; ++p) FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release();
    EXPECT_EQ(FPM.Session(kA)->PinnedPageCount, 1) << "one page pinned twice";
    EXPECT_EQ(FPM.Session(kB)->PinnedPageCount, 1);
    EXPECT_EQ(FPM.SharedPages().Count(), 2) << "only the pinned pages remain";
    EXPECT_FALSE(FPM.EvictablePages().Contains(a.get()));
    a.Release();
    // The count follows pages, not pins, so it drops only when the last pin on page 3 goes.
    EXPECT_EQ(FPM.Session(kA)->PinnedPageCount, 1);
    a2.Release();
    EXPECT_EQ(FPM.Session(kA)->PinnedPageCount, 0);
    {
        TNEVPageGuard changed = FPM.GetPageGuarded(kA, 6, true, ptTableRecord);
        changed.MarkDirty();
    }
    FPM.ApplyChanges(kA) ;  // B's pin does not stop A's commit
    b.Release();
    EXPECT_EQ(FPM.Session(kB)->PinnedPageCount, 0);
    EXPECT_LE(FPM.CachedPageCount(), 1);
}

// A random mix of reads, changes, releases, commits and rollbacks on a tiny
// cache, checked after every step against a model of the page contents: every
// page read shows the committed or the session's own bytes, the evictable
// list holds exactly the unpinned clean shared pages, and the pages held
// exceed the capacity only by pinned and changed pages and at most half the
// capacity of clean ones.
TEST_F(PageManagerTest, RandomWorkloadStaysBoundedAndMatchesAModel) {
    constexpr int32_t kLast = 41;
    AddCommittedPages(FPM, kLast);
    FPM.SetCacheCapacity(6);
    FPM.ClearCache();
    // The model: committed is what the file should hold, pending what the session has changed
    // since. A commit merges pending into committed, and a rollback just clears it.
    std::map<int32_t, uint8_t> committed, pending;
    for (int32_t p = 2; p <= kLast; ++p) committed[p] = 0;
    auto expected = [&](int32_t p) { return pending.count(p) ? pending[p] : committed[p]; };
    std::vector<TNEVPageGuard> pins;
    // With a fixed seed the standard defines the whole sequence, so a failing step can be
    // repeated.
    std::mt19937 rng(19);
    auto releaseAll = [&] { pins.clear(); };
    for (int step = 0; step < 4000; ++step) {
        // A branch whose condition on the pins fails passes its range on to the next. With four
        // pins held, a value below 40 changes a page; with none held, 40 to 94 means commit. From
        // 95 on it is a rollback.
        const uint32_t op = rng() % 100;
        if (op < 40 && pins.size() < 4) {
            const int32_t p = 2 + int32_t(rng() % uint32_t(kLast - 1));
            pins.push_back(FPM.GetPageGuarded(kA, p, true, ptTableRecord));
            ASSERT_EQ(pins.back()->PageData()[0], expected(p)) << "page " << p << " at step " << step;
        } else if (op < 60 && !pins.empty()) {
            // Two guards may pin the same page. They share one page object, so a change made
            // through one also shows through the other.
            TNEVPageGuard& page = pins[rng() % pins.size()];
            const uint8_t value = uint8_t(rng());
            page->PageData()[0] = value;
            page.MarkDirty();
            pending[page->PageNo()] = value;
        } else if (op < 85 && !pins.empty()) {
            pins.erase(pins.begin() + std::ptrdiff_t(rng() % pins.size()));
        } else if (op < 95) {
            // The pins go first, because commit and rollback refuse changed pages that are still
            // pinned.
            releaseAll();
            FPM.ApplyChanges(kA);
            for (const auto& [p, v] : pending) committed[p] = v;
            pending.clear();
        } else {
            releaseAll();
            FPM.CancelChanges(kA);
            pending.clear();
        }
        // Applies the rule, unpinned and unchanged, to each shared page and then compares the
        // total. The total catches an entry in the evictable list that is no longer among the
        // shared pages.
        int32_t evictable = 0;
        FPM.SharedPages().ForEach([&](const TNEVPage& page) {
            const bool shouldBe = page.UseCount() == 0 && !page.IsDirty();
            EXPECT_EQ(FPM.EvictablePages().Contains(&page), shouldBe) << "page " << page.PageNo();
            evictable += shouldBe ? 1 : 0;
        });
        ASSERT_EQ(FPM.EvictablePages().Count(), evictable);
        if (FPM.CachedPageCount() > FPM.CacheCapacity()) {
            // With a capacity of 6, at most 3 clean unpinned pages may remain while the cache is
            // over it, so the surplus must be pinned or changed pages.
            ASSERT_LE(evictable, FPM.CacheCapacity() / 2) << "step " << step;
        }
    }
    releaseAll();
    // A last commit brings the file level with the model, so pages 2 to 41 can be compared on
    // disk.
    FPM.ApplyChanges(kA);
    for (const auto& [p, v] : pending) committed[p] = v;
    for (int32_t p = 2; p <= kLast; ++p) EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(p) + 40), committed[p]);
}

TEST_F(PageManagerTest, MultiUserCachedPageIsResynchronisedByItsState) {
    FPM.CloseDatabase();
    TNEVOpenMode mode{.MultiUser = true};
    TNEVDiskPageManager a, b;
    a.OpenDatabase(FPath, {}, mode);
    b.OpenDatabase(FPath, {}, mode);
    // Leaves a with a copy of page 3 that carries the state from before b's commit.
    a.GetPageGuarded(kA, 3, true, ptTableRecord).Release();  // cached in a
    {
        TNEVPageGuard page = b.GetPageGuarded(kB, 3, true, ptTableRecord);
        page->PageData()[0] = 0x5A;
        page.MarkDirty();
    }
    b.ApplyChanges(kB);
    {
        // The third argument asks for synchronisation. With false the cached copy is served as it
        // is; with true, below, the state raised by b's commit shows the copy to be old and the
        // page is read again.
        TNEVPageGuard stale = a.GetPageGuarded(kA, 3, false, ptTableRecord);
        EXPECT_NE(stale->PageData()[0], 0x5A) << "no synchronisation asked";
    }
    TNEVPageGuard fresh = a.GetPageGuarded(kA, 3, true, ptTableRecord);
    EXPECT_EQ(fresh->PageData()[0], 0x5A);
}

TEST(PageTable, FindsPagesByNumberAndReportsMisuse) {
    TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("db.bbp"), {}, 4096, 8);
    TNEVPageTable table;
    // An empty table has an error of its own, apart from the one for a number that is not found.
    EXPECT_NEV_ERROR(table.Delete(1), 20165, "TSortedPageList.Delete - no elements in array!");
    for (int32_t no : {30, 10, 20}) {
        auto page = std::make_unique<TNEVPage>(&pm);
        // The number is set before Insert, which files the page under it. No buffer is needed,
        // since the table works with the number alone.
        page->SetPageNo(no);
        EXPECT_EQ(table.Insert(std::move(page))->ParentList(), &table);
    }
    std::vector<int32_t> sorted;
    for (const TNEVPage* p : table.SortedByPageNo()) sorted.push_back(p->PageNo());
    EXPECT_EQ(sorted, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(table.Find(15), nullptr);
    EXPECT_NEV_ERROR(table.Delete(15), 20166, "element not found, key = 15, itemCount = 3");
    auto dup = std::make_unique<TNEVPage>(&pm);
    dup->SetPageNo(20);
    // A refused duplicate leaves the table as it was: three pages before, and two after the one
    // Delete below.
    EXPECT_NEV_ERROR(table.Insert(std::move(dup)), 30476, "key = 20");
    // Delete hands the page back together with its ownership and clears ParentList.
    std::unique_ptr<TNEVPage> out = table.Delete(20);
    EXPECT_EQ(out->PageNo(), 20);
    EXPECT_EQ(out->ParentList(), nullptr);
    EXPECT_EQ(table.Count(), 2);
}

// Inserts, deletions and moves between two tables at random, with page
// numbers that collide in the slots, against a model of which table holds
// which number.
TEST(PageTable, RandomWorkAgreesWithAModel) {
    TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("db.bbp"), {}, 4096, 8);
    TNEVPageTable tables[2];
    std::map<int32_t, int> model;  // page number -> table
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // Multiples of 64 land in few home slots; the rest spread.
        const int32_t no = random() % 2 ? int32_t(random() % 300) * 64 : int32_t(random() % 3000);
        const int t = int(random() % 2);
        const auto it = model.find(no);
        // An absent number is inserted into the drawn table. A present one is deleted half of the
        // time; otherwise it moves to the drawn table, unless it is already there.
        if (it == model.end()) {
            auto page = std::make_unique<TNEVPage>(&pm);
            page->SetPageNo(no);
            tables[t].Insert(std::move(page));
            model[no] = t;
        } else if (random() % 2) {
            // The page comes back in a temporary, which destroys it at the end of the statement.
            EXPECT_EQ(tables[it->second].Delete(no)->PageNo(), no);
            model.erase(it);
        } else if (it->second != t) {
            EXPECT_EQ(tables[t].MoveFrom(tables[it->second], no)->ParentList(), &tables[t]);
            it->second = t;
        }
        if (step % 1000 == 999 || step < 200) {
            std::vector<int32_t> held[2];
            // The map runs in number order, so held comes out sorted and can be compared with
            // SortedByPageNo directly.
            for (const auto& [n, where] : model) {
                held[where].push_back(n);
                ASSERT_NE(tables[where].Find(n), nullptr) << "page " << n << " at step " << step;
                ASSERT_EQ(tables[1 - where].Find(n), nullptr) << "page " << n << " at step " << step;
            }
            for (int w = 0; w < 2; ++w) {
                ASSERT_EQ(tables[w].Count(), int32_t(held[w].size()));
                std::vector<int32_t> sorted;
                for (const TNEVPage* p : tables[w].SortedByPageNo()) sorted.push_back(p->PageNo());
                ASSERT_EQ(sorted, held[w]);
            }
        }
    }
    // Covers both ranges of numbers, to find any that were deleted or never inserted and still
    // turn up.
    for (int32_t n = 0; n < 20000; ++n)
        if (!model.count(n)) {
            EXPECT_EQ(tables[0].Find(n) || tables[1].Find(n), false) << n;
        }
}

TEST_F(PageManagerTest, WrittenPagesJoinTheEvictionOrderByTheirLastUse) {
    // Written in page-number order, but evicted in the order they were used:
    // a page changed early in a batch goes before one read late in it.
    AddCommittedPages(FPM, 12);
    FPM.SetCacheCapacity(4);
    FPM.ClearCache();
    auto touch = [&](int32_t p) { FPM.GetPageGuarded(kA, p, true, ptTableRecord).Release(); };
    auto change = [&](int32_t p) {
        TNEVPageGuard page = FPM.GetPageGuarded(kA, p, true, ptTableRecord);
        page->PageData()[0] = uint8_t(p);
        page.MarkDirty();
    };
    auto cached = [&](std::vector<int32_t> pages) {
        std::vector<int32_t> found;
        for (int32_t p = 2; p <= 12; ++p)
            if (FPM.SharedPages().Find(p)) found.push_back(p);
        EXPECT_EQ(found, pages);
    };
    // The order of use is 2 11 3 9 4 10, with 11, 9 and 10 changed. Clean pages are held to two,
    // so 2 goes and 3 and 4 stay.
    touch(2), change(11), touch(3), change(9), touch(4), change(10);
    cached({3, 4});  // three changed pages leave two of the four to clean ones
    // The written pages take their places by last use, giving 11 3 9 4 10. That is five pages for
    // a capacity of four, so 11 goes.
    FPM.ApplyChanges(kA);
    cached({3, 4, 9, 10});  // 11, changed first, was the oldest of five
    EXPECT_EQ(FPM.EvictablePages().Oldest()->PageNo(), 3);
    // From 3 9 4 10, page 5 pushes out 3, page 6 pushes out 9 and page 7 pushes out 4. Had the
    // written pages been queued at commit time, 9 would have outlived 4.
    touch(5);
    cached({4, 5, 9, 10});
    touch(6);
    cached({4, 5, 6, 10});
    touch(7);
    cached({5, 6, 7, 10});
}

TEST(PageLRUList, KeepsUseOrderAndUnlinksDestroyedPages) {
    TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("db.bbp"), {}, 4096, 8);
    TNEVPageLRUList lru;
    // Declared after lru and so destroyed before it: pages still linked at that point leave a list
    // that exists.
    std::vector<std::unique_ptr<TNEVPage>> pages;
    for (int32_t no = 0; no < 4; ++no) {
        pages.push_back(std::make_unique<TNEVPage>(&pm));
        pages.back()->SetPageNo(no);
        lru.Touch(pages.back().get());
    }
    lru.Touch(pages[0].get());  // 1 2 3 0
    lru.Remove(pages[2].get());  // 1 3 0
    lru.Remove(pages[2].get());  // not linked: nothing
    pages[1].reset();  // a destroyed page leaves the list: 3 0
    ASSERT_EQ(lru.Count(), 2);
    EXPECT_EQ(lru.Oldest()->PageNo(), 3);
    EXPECT_FALSE(lru.Contains(pages[2].get()));
    lru.Touch(pages[3].get());  // 0 3
    EXPECT_EQ(lru.Oldest()->PageNo(), 0);
    lru.Remove(pages[0].get());
    lru.Remove(pages[3].get());
    EXPECT_EQ(lru.Oldest(), nullptr);
    EXPECT_EQ(lru.Count(), 0);
}

TEST(Page, BufferOperations) {
    TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("db.bbp"), {}, 4096, 8);
    TNEVPage page(&pm);
    EXPECT_NEV_ERROR(page.EnlargePageBuffer(5000), 20038, "Invalid page buffer. Buffer is Nil");
    page.AllocPageBuffer();
    EXPECT_EQ(page.PageDataSize(), 4056);
    // 100 is less than the 4096 bytes the buffer has, and enlarging does not shrink.
    EXPECT_NEV_ERROR(page.EnlargePageBuffer(100), 20039, "Invalid page modification");
    page.PageData()[0] = 7;
    // Growing keeps the old content and fills the added part with zeros, up to its last byte at
    // 8999.
    page.EnlargePageBuffer(9000);
    EXPECT_EQ(page.PageData()[0], 7);
    EXPECT_EQ(page.PageBuffer()[8999], 0);
    int32_t state = 0;
    // The return value tells whether a state was set, and the state itself comes through the
    // argument, so a missing state cannot be taken for 0.
    EXPECT_FALSE(page.GetTableState(3, state));
    page.SetTableState(3, 42);
    EXPECT_TRUE(page.GetTableState(3, state));
    EXPECT_EQ(state, 42);
    EXPECT_FALSE(page.GetTableState(-2, state));
}

}  // namespace

namespace {

TEST(TablePagesCacheManager, WorkTableStateIsKnownOnlyWhileLockedAndLoaded) {
    TNEVDiskTablePagesCacheManager cache;
    int32_t state = 0;
    EXPECT_FALSE(cache.GetWorkTableState(3, state)) << "empty work stack";
    // GetWorkTableState is given no table number. It answers for the table the session has begun
    // to work with, here table 100.
    cache.BeginWorkWithTable(3, 100);
    cache.SetIsMostUpdatedLoaded(3, 100, 55);
    EXPECT_FALSE(cache.GetWorkTableState(3, state)) << "loaded but not locked";
    // A state loaded before the lock could have been changed by others in the meantime, so the 55
    // is discarded and the state has to be loaded again under the lock.
    cache.TableIsSLocked(3, 100);  // first lock resets the entry
    EXPECT_FALSE(cache.GetIsMostUpdatedLoaded(3, 100));
    cache.SetIsMostUpdatedLoaded(3, 100, 56);
    cache.SetIsMostUpdatedLoaded(3, 100, 99);  // only the first load counts
    ASSERT_TRUE(cache.GetWorkTableState(3, state));
    EXPECT_EQ(state, 56);
    // S is still held, so this is not a first lock and the 56 survives. Releasing S keeps it too,
    // because RW remains.
    cache.TableIsRWLocked(3, 100);
    cache.TableIsSUnlocked(3, 100);
    EXPECT_TRUE(cache.GetWorkTableState(3, state)) << "still RW-locked";
    cache.TableIsRWUnlocked(3, 100);
    cache.TableIsRWUnlocked(3, 100);  // never below 0
    EXPECT_FALSE(cache.GetWorkTableState(3, state));
    EXPECT_FALSE(cache.GetIsMostUpdatedLoaded(3, 100)) << "last unlock resets the entry";
    // Session -2 can begin and end work but has no state to give, while -3 is refused outright.
    cache.BeginWorkWithTable(-2, 7);
    cache.EndWorkWithTable(-2, 7);
    EXPECT_FALSE(cache.GetWorkTableState(-2, state));
    EXPECT_NEV_ERROR(cache.BeginWorkWithTable(-3, 1), 30744, "Invalid Session ID");
}

}  // namespace
