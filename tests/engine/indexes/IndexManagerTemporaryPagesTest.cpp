// The in-memory page manager that holds the pages of temporary indexes:
// the page cache's session rules over a store that vanishes with it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/indexes/TemporaryPageManager.h"

namespace {

constexpr int32_t kSession = 0;

int32_t AddCommittedPage(TNEVTemporaryPageManager& pm, uint8_t fill) {
    TNEVPageGuard page = pm.AddPageGuarded(kSession, ptTableIndex);
    std::memset(page->PageData(), fill, page->PageDataSize());
    const int32_t pageNo = page->PageNo();
    page.Release();
    pm.ApplyChanges(kSession);
    return pageNo;
}

}  // namespace

TEST(IndexManagerTemporaryPages, CommittedPagesReadBackAndNumbersAreReused) {
    TNEVTemporaryPageManager pm(4056);
    EXPECT_EQ(pm.PageDataSize(), 4016);
    const int32_t a = AddCommittedPage(pm, 0xA1);
    const int32_t b = AddCommittedPage(pm, 0xB2);
    EXPECT_EQ(a, 1);  // page 0 is never handed out: 0 means "none" in references
    EXPECT_EQ(b, 2);
    EXPECT_EQ(pm.UsedPageCount(), 2);
    pm.ClearCache();  // the next read comes from the store
    {
        TNEVPageGuard page = pm.GetPageGuarded(kSession, b, false, ptTableIndex);
        EXPECT_EQ(page->PageData()[0], 0xB2);
        EXPECT_EQ(page->PageData()[4015], 0xB2);
    }
    pm.RemovePage(kSession, a);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(pm.UsedPageCount(), 1);
    EXPECT_EQ(AddCommittedPage(pm, 0xC3), a);  // the freed number first
}

TEST(IndexManagerTemporaryPages, RolledBackPagesVanish) {
    TNEVTemporaryPageManager pm(4056);
    const int32_t kept = AddCommittedPage(pm, 0x11);
    {
        TNEVPageGuard added = pm.AddPageGuarded(kSession, ptTableIndex);
        TNEVPageGuard changed = pm.GetPageGuarded(kSession, kept, false, ptTableIndex);
        changed->PageData()[0] = 0x99;
        changed.MarkDirty();
    }
    pm.CancelChanges(kSession);
    EXPECT_EQ(pm.UsedPageCount(), 1);
    TNEVPageGuard page = pm.GetPageGuarded(kSession, kept, false, ptTableIndex);
    EXPECT_EQ(page->PageData()[0], 0x11);
    page.Release();
    // A page never written is not there to read.
    try {
        pm.GetPageGuarded(kSession, 7, false, ptTableIndex);
        ADD_FAILURE() << "read a page that does not exist";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20299);
    }
    try {
        TNEVTemporaryPageManager tiny(40);
        ADD_FAILURE();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20276);
    }
}

// A page index tree kept entirely in the temporary store.
TEST(IndexManagerTemporaryPages, CarriesABTree) {
    TNEVTemporaryPageManager pm(4056);
    TNEVBTreeBlobPageIndex index(pm);
    index.CreateIndex(kSession);
    for (int32_t pageNo = 1; pageNo <= 3000; ++pageNo) index.AddBlob(kSession, 100, pageNo * 3);
    pm.ApplyChanges(kSession);
    pm.ClearCache();
    index.CheckIntegrity(kSession);
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 2997), 100);
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 2998), -1);
    EXPECT_GT(pm.UsedPageCount(), 4);
    index.DropIndex(kSession);
    pm.ApplyChanges(kSession);
    EXPECT_EQ(pm.UsedPageCount(), 0);
}
