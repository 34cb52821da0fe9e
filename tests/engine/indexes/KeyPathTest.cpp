// Key paths: comparison of positions and the record numbers made from them.

#include <gtest/gtest.h>

#include "engine/indexes/KeyPath.h"
#include "tests/engine/indexes/IndexTestSupport.h"

namespace index_test {
namespace {

TNEVKeyPath MakePath(std::initializer_list<TNEVKeyPathItem> items) {
    TNEVKeyPath path;
    for (const TNEVKeyPathItem& item : items) path.AddItem(item.PageNo, item.EntryNo, item.EntryCount);
    return path;
}

TEST(KeyPathTest, CompareByEntryNumbersFromTheRoot) {
    const TNEVKeyPath a = MakePath({{2, 0, 3}, {7, 5, 9}});
    const TNEVKeyPath b = MakePath({{2, 0, 3}, {7, 6, 9}});
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_NEV_ERROR(a.Compare(MakePath({{2, 0, 3}})), 20051, "Invalid index key path");
    EXPECT_NEV_ERROR(a.Compare(MakePath({{2, 0, 3}, {8, 5, 9}})), 20052, "Invalid index key path");
}

TEST(KeyPathTest, LevelsAndItems) {
    TNEVKeyPath path = MakePath({{2, 1, 3}, {9, 4, 5}});
    EXPECT_EQ(path.Count, 2);
    EXPECT_EQ(path.ItemNo, 1);
    EXPECT_EQ(path.CurrentPageNo(), 9);
    path.DecLevel();
    EXPECT_EQ(path.CurrentPageNo(), 2);
    EXPECT_TRUE(path.PageExists(9));
    path.DeleteLastItem();
    EXPECT_FALSE(path.PageExists(9));
    for (int32_t i = path.Count; i < TNEVKeyPath::kMaxLevels; ++i) path.AddItem(100 + i, 0, 1);
    EXPECT_NEV_ERROR(path.AddItem(500, 0, 1), 20035, "Index tree is too deep. PageNo=500");
}

TEST(KeyPathTest, RecordNumbersByPosition) {
    // Root entry 1 of 2, leaf entry 3 of 4: (3 + 1 x 4) / (2 x 4).
    EXPECT_DOUBLE_EQ(MakePath({{2, 1, 2}, {5, 3, 4}}).GetApproxRecNoInPercents(), 7.0 / 8.0);
    EXPECT_DOUBLE_EQ(MakePath({{2, 0, 2}, {5, 0, 4}}).GetApproxRecNoInPercents(), 0.0);

    // Base MaxEntriesPerPage + 1 = 10, one digit EntryNo + 1 per level.
    const TNEVKeyPath path = MakePath({{2, 2, 3}, {4, 0, 9}, {6, 5, 7}});
    EXPECT_EQ(path.GetBitmapRecNoByIndexPosition(9), 316);
    TNEVKeyPath back;
    back.FillItemsByBitmapRecNo(316, 9);
    ASSERT_EQ(back.Count, 3);
    for (int32_t level = 0; level < 3; ++level) {
        EXPECT_EQ(back.Item(level).EntryNo, path.Item(level).EntryNo);
        EXPECT_EQ(back.Item(level).PageNo, -1);
        EXPECT_EQ(back.Item(level).EntryCount, 0);
    }
    // A real page's width: 667 leaf positions, 64-bit results.
    const TNEVKeyPath wide = MakePath({{2, 498, 499}, {3, 498, 499}, {4, 665, 666}});
    const int64_t recNo = wide.GetBitmapRecNoByIndexPosition(666);
    EXPECT_EQ(recNo, int64_t(499) * 667 * 667 + int64_t(499) * 667 + 666);
    back.FillItemsByBitmapRecNo(recNo, 666);
    EXPECT_EQ(back.GetBitmapRecNoByIndexPosition(666), recNo);
}

}  // namespace
}  // namespace index_test
