// Index trees in a real database file: built in one session, committed,
// and read back by a new page manager after the file was closed.

#include <gtest/gtest.h>

#include "engine/indexes/BTreePage.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "tests/TempDir.h"
#include "tests/engine/indexes/IndexTestSupport.h"

namespace index_test {
namespace {

TEST(DiskPageIndexTest, RecordPageIndexSurvivesCommitAndReopen) {
    testing_support::TempDir dir;
    const std::string path = dir.File("pages.bbp");
    int32_t root = -1;
    {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, 4056, 8);
        TNEVBTreeRecordPageIndex index(pm);
        index.SetMaxRecordsOnPage(95);
        index.CreateIndex(kSession);
        root = index.RootPageNo();
        for (int32_t page = 1000; page < 3000; ++page) index.AddRecord(kSession, page, page % 95 + 1);
        for (int32_t page = 1000; page < 3000; page += 3) index.DeleteRecord(kSession, page, 0);
        pm.ApplyChanges(kSession);
        // Emptying and refilling in a second batch that is rolled back
        // leaves the committed tree as it was.
        index.EmptyIndex(kSession);
        index.AddRecord(kSession, 5, 1);
        pm.CancelChanges(kSession);
        pm.CloseDatabase();
    }
    TNEVDiskPageManager pm;
    TNEVOpenMode mode{};
    pm.OpenDatabase(path, {}, mode);
    ASSERT_FALSE(mode.RepairNeeded);
    TNEVBTreeRecordPageIndex index(pm);
    index.SetMaxRecordsOnPage(95);
    index.OpenIndex(root);
    int64_t expected = 0;
    for (int32_t page = 1000; page < 3000; ++page)
        if ((page - 1000) % 3 != 0) expected += page % 95 + 1;
    EXPECT_NO_THROW(index.CheckIntegrity(kSession));
    EXPECT_NO_THROW(index.Validate(kSession, expected));
    EXPECT_EQ(index.GetPageRecordCount(kSession, 1001), 1001 % 95 + 1);
    EXPECT_EQ(index.GetPageRecordCount(kSession, 1002 + 1), -1);
    // The root page kept its number through every split.
    TNEVPageKeyRef keyRef;
    TNEVBTreePage rootPage(pm, keyRef);
    rootPage.GetIndexPage(kSession, root);
    EXPECT_TRUE(rootPage.IsRoot());
    EXPECT_FALSE(rootPage.IsLeaf());
    rootPage.PutIndexPage();
    pm.CloseDatabase();
}

}  // namespace
}  // namespace index_test
