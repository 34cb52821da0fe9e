// The record page index and the BLOB page index: registering pages and
// their counts, finding a page with room, numbering records in physical
// order and validating the stored record count.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/indexes/BTreePageIndex.h"
#include "tests/engine/indexes/IndexTestSupport.h"

namespace index_test {
namespace {

class RecordPageIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        Index.SetMaxRecordsOnPage(95);
        Index.CreateIndex(kSession);
    }
    MemoryPageManager PM;
    TNEVBTreeRecordPageIndex Index{PM};
};

TEST_F(RecordPageIndexTest, FullPagesAreSkippedAndEmptiedPagesLeave) {
    EXPECT_NE(Index.RootPageNo(), -1);
    int32_t pageNo = -1;
    EXPECT_FALSE(Index.FindPageForNewRecord(kSession, pageNo));
    Index.AddRecord(kSession, 40, 94);
    Index.AddRecord(kSession, 41, 3);
    EXPECT_TRUE(Index.FindPageForNewRecord(kSession, pageNo));
    EXPECT_EQ(pageNo, 41);  // the last leaf from its end
    Index.AddRecord(kSession, 41, 92);
    ASSERT_TRUE(Index.FindPageForNewRecord(kSession, pageNo));
    EXPECT_EQ(pageNo, 40);
    Index.AddRecord(kSession, 40, 1);  // 95: full
    EXPECT_FALSE(Index.FindPageForNewRecord(kSession, pageNo));
    EXPECT_NEV_ERROR(Index.AddRecord(kSession, 40, 1), 20106, "Cannot add data item to page. Page is full");

    Index.DeleteRecord(kSession, 41, 94);
    EXPECT_EQ(Index.GetPageRecordCount(kSession, 41), 94);
    Index.DeleteRecord(kSession, 41, 0);  // the page's last record: the entry goes
    EXPECT_EQ(Index.GetPageRecordCount(kSession, 41), -1);
    EXPECT_EQ(Index.GetRecordCount(kSession), 95);
    EXPECT_NEV_ERROR(Index.DeleteRecord(kSession, 41, 3), 20110, "Invalid page number");
}

TEST_F(RecordPageIndexTest, OnlyTheFirstAndLastLeafPagesAreSearched) {
    // 2000 full record pages fill several leaf pages (666 entries each).
    for (int32_t page = 100; page < 2100; ++page) Index.AddRecord(kSession, page, 95);
    ASSERT_NO_THROW(Index.CheckIntegrity(kSession));
    Index.DeleteRecord(kSession, 1000, 50);  // room, but in a middle leaf page
    int32_t pageNo = -1;
    EXPECT_FALSE(Index.FindPageForNewRecord(kSession, pageNo));
    Index.DeleteRecord(kSession, 105, 10);  // first leaf page
    ASSERT_TRUE(Index.FindPageForNewRecord(kSession, pageNo));
    EXPECT_EQ(pageNo, 105);
    Index.DeleteRecord(kSession, 2090, 10);  // last leaf page, searched first
    ASSERT_TRUE(Index.FindPageForNewRecord(kSession, pageNo));
    EXPECT_EQ(pageNo, 2090);

    // Walking every page in page-number order across the leaf pages.
    int32_t current = -1, count = 1;
    ASSERT_TRUE(Index.GetFirstRecordPage(kSession, current));
    EXPECT_EQ(current, 100);
    int32_t next = -1;
    while (Index.GetNextRecordPage(kSession, current, next)) {
        ASSERT_EQ(next, current + 1);
        current = next;
        ++count;
    }
    EXPECT_EQ(count, 2000);
    int32_t last = -1;
    ASSERT_TRUE(Index.GetLastRecordPage(kSession, last));
    EXPECT_EQ(last, 2099);
    int32_t prior = -1;
    ASSERT_TRUE(Index.GetPriorRecordPage(kSession, 766, prior));
    EXPECT_EQ(prior, 765);
    EXPECT_FALSE(Index.GetPriorRecordPage(kSession, 100, prior));
    EXPECT_NEV_ERROR(Index.GetNextRecordPage(kSession, 99, next), 20104, "Invalid page number");
    EXPECT_NEV_ERROR(Index.GetPriorRecordPage(kSession, 5000, prior), 20105, "Invalid page number");
}

// Adds to the pages of an index over several leaves, in random order, some
// to pages it has and some to new ones: each changes its own page's count
// only, as in a model, and a page that reaches the limit refuses one more.
TEST_F(RecordPageIndexTest, AddsInRandomOrderKeepEveryPagesCount) {
    std::mt19937 random(3);
    std::map<int32_t, int32_t> model;
    for (int op = 0; op < 6000; ++op) {
        const int32_t page = 100 + int32_t(random() % 2500);
        const int32_t add = 1 + int32_t(random() % 3);
        int32_t& count = model[page];
        if (count + add > 95) {
            if (count < 95) continue;
            EXPECT_NEV_ERROR(Index.AddRecord(kSession, page, add), 20106, "Cannot add data item to page. Page is full");
            continue;
        }
        Index.AddRecord(kSession, page, add);
        count += add;
    }
    ASSERT_NO_THROW(Index.CheckIntegrity(kSession));
    int32_t lastPage = -1;
    ASSERT_TRUE(Index.GetLastRecordPage(kSession, lastPage));
    ASSERT_NE(lastPage, -1);
    int64_t sum = 0;
    for (const auto& [page, count] : model) {
        EXPECT_EQ(Index.GetPageRecordCount(kSession, page), count) << page;
        sum += count;
    }
    EXPECT_EQ(Index.GetRecordCount(kSession), sum);
    EXPECT_EQ(Index.GetPageRecordCount(kSession, 99), -1);
}

// Records mostly go to the page the last one went to, whose entry is then
// changed where the last add found it: entries inserted before it, entries
// that go, merged leaves and cancelled changes move it, and every count must
// still land on its own page's entry.
TEST_F(RecordPageIndexTest, RunsOfAddsToOnePageFollowTheirEntryWhereverItMoves) {
    std::mt19937 random(11);
    std::map<int32_t, int32_t> model;
    auto expectModel = [&] {
        ASSERT_NO_THROW(Index.CheckIntegrity(kSession));
        int64_t sum = 0;
        for (const auto& [page, count] : model) {
            ASSERT_EQ(Index.GetPageRecordCount(kSession, page), count) << page;
            sum += count;
        }
        EXPECT_EQ(Index.GetRecordCount(kSession), sum);
    };
    int32_t current = 2500;  // entries on both sides of the run's
    std::map<int32_t, int32_t> committed;
    for (int op = 0; op < 20000; ++op) {
        const int kind = int(random() % 10);
        if (kind < 7) {
            // The run's page, until it is full.
            if (model[current] == 95) current += 1 + int32_t(random() % 3);
            Index.AddRecord(kSession, current, 1);
            ++model[current];
        } else if (kind < 9) {
            // Another page joins (its entry goes in before or after the run's).
            const int32_t page = 1 + int32_t(random() % 6000);
            if (model[page] == 95) continue;
            Index.AddRecord(kSession, page, 1);
            ++model[page];
        } else if (!model.empty()) {
            // A page near the run's empties: its entry goes (the leaf may merge).
            auto it = model.lower_bound(current - 1 - int32_t(random() % 300));
            if (it == model.end() || it->first == current) continue;
            if (it->second == 0) continue;
            Index.DeleteRecord(kSession, it->first, 0);
            model.erase(it);
        }
        for (auto it = model.begin(); it != model.end();) it = it->second == 0 ? model.erase(it) : std::next(it);
        if (op == 12000) {
            expectModel();
            PM.ApplyChanges(kSession);
            committed = model;
        }
    }
    expectModel();
    // Changes since the commit cancelled: the entries are as committed.
    PM.CancelChanges(kSession);
    model = committed;
    expectModel();
    for (int i = 0; i < 200; ++i) {
        if (model[current] == 95) ++current;
        Index.AddRecord(kSession, current, 1);
        ++model[current];
    }
    expectModel();
}

TEST_F(RecordPageIndexTest, RecordNumbersInPhysicalOrder) {
    Index.AddRecord(kSession, 30, 2);
    Index.AddRecord(kSession, 10, 3);
    Index.AddRecord(kSession, 20, 5);
    struct Case {
        int64_t RecNo;
        int32_t PageNo, RecNoOnPage;
    };
    for (const Case& c : {Case{0, 10, 0}, Case{2, 10, 2}, Case{3, 20, 0}, Case{7, 20, 4}, Case{9, 30, 1}}) {
        int32_t pageNo = -1, onPage = -1;
        Index.GetRecordByRecNo(kSession, pageNo, onPage, c.RecNo);
        EXPECT_EQ(pageNo, c.PageNo) << c.RecNo;
        EXPECT_EQ(onPage, c.RecNoOnPage) << c.RecNo;
        EXPECT_EQ(Index.GetRecNoByRecord(kSession, pageNo, onPage), c.RecNo);
    }
    int32_t pageNo = -1, onPage = -1;
    EXPECT_NEV_ERROR(Index.GetRecordByRecNo(kSession, pageNo, onPage, 10), 20113,
                       "Cannot set RecNo greater than RecordCount");
    EXPECT_NEV_ERROR(Index.GetRecNoByRecord(kSession, 15, 0), 20114, "Invalid page number");
}

TEST_F(RecordPageIndexTest, ValidateComparesTheCountsWithTheStoredRecordCount) {
    Index.AddRecord(kSession, 12, 60);
    Index.AddRecord(kSession, 13, 35);
    EXPECT_NO_THROW(Index.Validate(kSession, 95));
    EXPECT_NEV_ERROR(Index.Validate(kSession, 94), 20292,
                       "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=95, "
                       "MostUpdated.RecordCount=94 - Native error: 20292");
}

TEST_F(RecordPageIndexTest, EmptyKeepsTheRootAndDropFreesEverything) {
    for (int32_t page = 100; page < 1500; ++page) Index.AddRecord(kSession, page, 1);
    PM.ApplyChanges(kSession);
    const int32_t root = Index.RootPageNo();
    EXPECT_GT(PM.UsedPageCount(), 2u);
    Index.EmptyIndex(kSession);
    PM.ApplyChanges(kSession);
    EXPECT_EQ(Index.RootPageNo(), root);
    EXPECT_EQ(PM.UsedPageCount(), 1u);
    EXPECT_EQ(Index.GetRecordCount(kSession), 0);
    Index.AddRecord(kSession, 7, 1);
    EXPECT_EQ(Index.GetRecordCount(kSession), 1);
    Index.DropIndex(kSession);
    PM.ApplyChanges(kSession);
    EXPECT_EQ(Index.RootPageNo(), -1);
    EXPECT_EQ(PM.UsedPageCount(), 0u);
    EXPECT_NEV_ERROR(Index.GetRecordCount(kSession), 20037, "Invalid page number");
}

TEST(BlobPageIndexTest, AllocatedBytesStayBelowThePageDataSize) {
    MemoryPageManager pm;  // 4016 data bytes
    TNEVBTreeBlobPageIndex index(pm);
    index.CreateIndex(kSession);
    index.AddBlob(kSession, 4000, 50);
    EXPECT_NO_THROW(index.AddBlob(kSession, 13, 50));  // 4013 < 4014
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 50), 4013);
    EXPECT_NEV_ERROR(index.AddBlob(kSession, 1, 50), 20106, "Cannot add data item to page. Page is full");
    int32_t pageNo = -1;
    EXPECT_FALSE(index.FindPageForNewBlob(kSession, 1, pageNo));
    index.AddBlob(kSession, 100, 51);
    ASSERT_TRUE(index.FindPageForNewBlob(kSession, 3900, pageNo));
    EXPECT_EQ(pageNo, 51);
    EXPECT_FALSE(index.FindPageForNewBlob(kSession, 3914, pageNo));

    index.DeleteBlob(kSession, 13, 50);
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 50), 4000);
    index.DeleteBlob(kSession, 4000, 50);  // nothing left: the entry goes
    EXPECT_EQ(index.GetBlobPageAllocatedSpace(kSession, 50), -1);
    EXPECT_NEV_ERROR(index.DeleteBlob(kSession, 5, 50), 20111, "Invalid page number");
    index.AddBlob(kSession, 0, 52);
    EXPECT_NEV_ERROR(index.DeleteBlob(kSession, 1, 52), 20112, "Index error: page is empty");
}

}  // namespace
}  // namespace index_test
