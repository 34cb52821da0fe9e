// The shape of the tree: splits of a full root, merges back into the root,
// the page capacities, searches by condition and the integrity errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/indexes/BTreePage.h"
#include "engine/indexes/PageKeyRef.h"
#include "tests/engine/indexes/BTreeTestSupport.h"

namespace index_test {
namespace {

// With no entries, each search reports false instead of raising, even scNone with a null key
// buffer. A step is stricter than a search: the path names no entry after the failed searches, so
// GetNextPosition raises 20023.
TEST(BTreeStructureTest, EmptyRootLeaf) {
    PageTree tree;
    auto root = tree.Root();
    TNEVKeyPath path;
    EXPECT_FALSE(root->GetFirstPosition(kSession, path));
    EXPECT_FALSE(root->GetLastPosition(kSession, path));
    EXPECT_FALSE(root->FindByCondition(kSession, true, path, scGreaterEqual, Int32Bytes(0).data()));
    EXPECT_FALSE(root->FindByCondition(kSession, true, path, scNone, nullptr));
    EXPECT_FALSE(tree.Delete(5, 1));
    EXPECT_NEV_ERROR(root->GetNextPosition(kSession, path), 20023, "Index error: invalid position");
}

TEST(BTreeStructureTest, FreshRootHeader) {
    PageTree tree;
    // The 18 header bytes are two flag bytes, two 4-byte links, two more flag bytes and three
    // 16-bit numbers stored low byte first: the key size at offset 12, the entry count at 14 and
    // the prefix size at 16. DamagedHeaderIsRefusedOnFetch writes to offset 14, so a change of
    // layout has to be made in both tests.
    const uint8_t* data = tree.Root()->PageData();
    // IsRoot, IsLeaf, links -1, HasKeys, no suffixes, key size 4, no entries, no prefix.
    const uint8_t expected[18] = {1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 4, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(data, expected, sizeof expected));
    const uint16_t pageType = tree.Root()->Page()->PageHeader()->PageType;
    const int32_t objectID = tree.Root()->Page()->PageHeader()->ObjectID;
    EXPECT_EQ(pageType, ptTableIndex);
    EXPECT_EQ(objectID, -1);
}

TEST(BTreeStructureTest, FullRootLeafSplitsUnderNodeRootAndMergesBack) {
    PageTree tree;
    // 666 entries of 6 bytes fill the 4016 data bytes of a 4056-byte page.
    for (int32_t key = 0; key < 666; ++key) tree.Insert(key * 10, uint16_t(key));
    // 666 * 6 = 3996 bytes, and the root has to remain a leaf up to exactly this count.
    EXPECT_TRUE(tree.Root()->IsLeaf());
    EXPECT_EQ(tree.Root()->EntryCount(), 666);

    tree.Insert(6660, 666);  // the 667th entry
    auto root = tree.Root();
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_TRUE(root->IsRoot());
    // The root keeps its page number when it splits, which is why PageTree can store that number
    // once. The entries move out to two other pages and the old page becomes their parent.
    EXPECT_EQ(root->PageNo(), tree.RootPageNo);
    ASSERT_EQ(root->EntryCount(), 2);
    EXPECT_EQ(KeyInt(root->GetPKey(0)), 0);  // entry 0: zero key
    auto left = tree.Page(root->ChildPageNo(0));
    auto right = tree.Page(root->ChildPageNo(1));
    // An odd count gives the extra entry to the right leaf: 667 / 2 = 333 on the left and 334 on
    // the right.
    EXPECT_EQ(left->EntryCount(), 667 / 2);
    EXPECT_EQ(right->EntryCount(), 667 - 667 / 2);
    // The separator is a copy of the right leaf's first key, here 3330, while entry 0 has the zero
    // key because nothing lies to the left of it.
    EXPECT_EQ(KeyInt(root->GetPKey(1)), KeyInt(right->GetPKey(0)));
    EXPECT_FALSE(left->IsRoot());
    EXPECT_EQ(left->LeftPageNo(), -1);
    EXPECT_EQ(left->RightPageNo(), right->PageNo());
    EXPECT_EQ(right->LeftPageNo(), left->PageNo());
    EXPECT_EQ(right->RightPageNo(), -1);
    EXPECT_EQ(left->KeyPrefixSize(), 4);
    EXPECT_EQ(right->KeyPrefixSize(), 4);
    // Let go of the page objects here, because the delete below rewrites these pages; the root is
    // fetched again afterwards.
    left.reset();
    right.reset();
    root.reset();
    EXPECT_NO_THROW(tree.CheckIntegrity());
    // One root and two leaves.
    EXPECT_EQ(tree.PM.UsedPageCount(), 3u);

    // Deleting the right leaf's last entry leaves it less than half full; it
    // merges into its left neighbour, and the root, left with one child,
    // takes that child's content.
    EXPECT_TRUE(tree.Delete(6660, 666));
    root = tree.Root();
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_TRUE(root->IsRoot());
    // The merge just fits: 333 entries on the left and the 333 remaining on the right make 666,
    // the capacity of one page.
    EXPECT_EQ(root->EntryCount(), 666);
    EXPECT_EQ(root->LeftPageNo(), -1);
    EXPECT_EQ(root->RightPageNo(), -1);
    root.reset();
    EXPECT_NO_THROW(tree.CheckIntegrity());
    // The two leaves given up by the merge leave the used count when the changes are applied, so
    // the count is read after this call.
    tree.PM.ApplyChanges(kSession);
    EXPECT_EQ(tree.PM.UsedPageCount(), 1u);
}

TEST(BTreeStructureTest, LeafCapacityMatchesTheKeySize) {
    // Leaf entries per 4056-byte page: a 16-bit column (3-byte key), a 32-bit
    // column (5 bytes), a cut wide-character column (23 bytes).
    struct Case {
        MemoryTable::Field Field;
        int32_t KeySize;
        int32_t LeafCapacity;
    };
    // An entry is the key plus a 6-byte record reference, so the capacities come from 444 * 9 =
    // 3996, 363 * 11 = 3993 and 137 * 29 = 3973 bytes. One more entry of its kind would take each
    // case past 3996.
    const Case cases[] = {{{"c", bftUnsignedInt16, 2}, 3, 444},
                          {{"c", bftUnsignedInt32, 4}, 5, 363},
                          {{"c", bftWideChar, 302}, 23, 137}};
    for (const Case& c : cases) {
        RecordTree tree(4056, {c.Field}, {{"c", false, false, 20}});
        EXPECT_EQ(tree.KeyRef.ShortKeySize(), c.KeySize);
        std::vector<uint8_t> record = tree.Table.NewRecord();
        // The bound is inclusive: the loop inserts LeafCapacity + 1 records. The root must still
        // be a leaf just before the last insert and a node just after it, which pins the capacity
        // from both sides.
        for (int32_t i = 0; i <= c.LeafCapacity; ++i) {
            // The wide values repeat after 26 records, so this case also fills the leaf with equal
            // keys that differ in their references alone. The integer cases use a new key for each
            // record.
            if (c.Field.Type == bftWideChar)
                tree.Table.SetWide(record, 0, u"n" + std::u16string(1, char16_t(u'A' + i % 26)));
            else
                tree.Table.SetBytes(record, 0, &i, size_t(c.Field.Size));
            if (i == c.LeafCapacity) {
                EXPECT_TRUE(tree.Root()->IsLeaf()) << c.KeySize;
            }
            tree.Insert({3, uint16_t(i)}, record);
        }
        EXPECT_FALSE(tree.Root()->IsLeaf()) << c.KeySize;
    }
}

// The matching entry for a condition, straight from the sorted list.
std::optional<std::pair<int32_t, uint16_t>> Expected(const std::vector<std::pair<int32_t, uint16_t>>& sorted,
                                                     TNEVSearchCondition op, int32_t key, bool first) {
    auto matches = [&](int32_t value) {
        switch (op) {
            case scEqual: return value == key;
            case scLower: return value < key;
            case scGreater: return value > key;
            case scLowerEqual: return value <= key;
            case scGreaterEqual: return value >= key;
            // Conditions not listed, such as scNone, match each entry.
            default: return true;
        }
    };
    std::optional<std::pair<int32_t, uint16_t>> found;
    // Relies on the list being sorted in tree order. With first set, the loop stops at the first
    // match; otherwise later matches overwrite earlier ones and the last one remains. For key 57,
    // scLower and first false this gives the last of the three entries with key 56. No match
    // leaves the result empty.
    for (const auto& entry : sorted) {
        if (!matches(entry.first)) continue;
        found = entry;
        if (first) break;
    }
    return found;
}

TEST(BTreeStructureTest, FindByConditionOverSeveralLevels) {
    // Small pages: 23 entries per leaf, 17 per node; keys 0, 2, .. 398 three
    // times each (duplicates across leaf boundaries), values in insertion order.
    PageTree tree(200);
    std::vector<std::pair<int32_t, uint16_t>> sorted;
    uint16_t value = 0;
    for (int round = 0; round < 3; ++round)
        for (int32_t key = 398; key >= 0; key -= 2) {
            // Keys go in from high to low, so key 398 gets the values 0, 200 and 400 in the three
            // rounds.
            tree.Insert(key, value);
            sorted.push_back({key, value++});
        }
    // Equal keys in reference order; references of a size other than 6
    // compare byte by byte (the low byte of a 16-bit value first).
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // The low byte decides first, so the order differs from numeric order: for key 398 the low
        // bytes of 0, 200 and 400 are 0, 200 and 144, which puts the entries in the order 0, 400,
        // 200.
        return std::make_pair(a.second & 0xFF, a.second >> 8) < std::make_pair(b.second & 0xFF, b.second >> 8);
    });
    ASSERT_NO_THROW(tree.CheckIntegrity());
    TNEVKeyPath depth;
    ASSERT_TRUE(tree.Root()->GetFirstPosition(kSession, depth));
    // 600 entries at 23 per leaf need at least 27 leaves, more than the 17 children one node can
    // hold, so there must be a level between the root and the leaves. Without it the searches
    // below would not cover inner nodes.
    ASSERT_GE(depth.Count, 3);

    const TNEVSearchCondition ops[] = {scEqual, scLower, scGreater, scLowerEqual, scGreaterEqual};
    // The probes lie below the smallest key (-5), on both ends (0 and 398), on odd keys that are
    // absent (1, 57, 397), on inner keys that are present (2, 58, 120) and above the largest key
    // (450).
    const int32_t probes[] = {-5, 0, 1, 2, 57, 58, 120, 397, 398, 450};
    for (TNEVSearchCondition op : ops)
        for (int32_t probe : probes)
            for (bool first : {true, false}) {
                TNEVKeyPath path;
                const bool found =
                    tree.Root()->FindByCondition(kSession, first, path, op, Int32Bytes(probe).data());
                const auto expected = Expected(sorted, op, probe, first);
                ASSERT_EQ(found, expected.has_value()) << int(op) << " " << probe << " " << first;
                if (found) {
                    EXPECT_EQ(tree.EntryAt(path), *expected) << int(op) << " " << probe << " " << first;
                }
            }
    TNEVKeyPath path;
    // scNone needs no key, so the buffer may be null; with first false it finds the last entry of
    // the tree.
    ASSERT_TRUE(tree.Root()->FindByCondition(kSession, false, path, scNone, nullptr));
    EXPECT_EQ(tree.EntryAt(path), sorted.back());
}

TEST(BTreeStructureTest, StepsCrossLeafBoundariesBothWays) {
    PageTree tree(300);
    for (int32_t key = 0; key < 500; ++key) tree.Insert(key, uint16_t(key));
    TNEVKeyPath path;
    auto root = tree.Root();
    ASSERT_TRUE(root->FindByCondition(kSession, true, path, scEqual, Int32Bytes(250).data()));
    // The steps are called on the root while the path carries the position, so the same root
    // object serves for all leaves.
    for (int32_t key = 251; key < 500; ++key) {
        ASSERT_TRUE(root->GetNextPosition(kSession, path));
        ASSERT_EQ(tree.EntryAt(path).first, key);
    }
    EXPECT_FALSE(root->GetNextPosition(kSession, path));
    // Starts at 498 because the failed step forward must leave the path on entry 499. If it moved
    // or cleared the path, the first step back would not arrive here.
    for (int32_t key = 498; key >= 0; --key) {
        ASSERT_TRUE(root->GetPriorPosition(kSession, path));
        ASSERT_EQ(tree.EntryAt(path).first, key);
    }
    EXPECT_FALSE(root->GetPriorPosition(kSession, path));
}

TEST(BTreeStructureTest, FreeAllPagesKeepsOnlyTheRootWhenAsked) {
    PageTree tree(300);
    for (int32_t key = 0; key < 500; ++key) tree.Insert(key, 1);
    tree.PM.ApplyChanges(kSession);
    EXPECT_GT(tree.PM.UsedPageCount(), 10u);
    auto root = tree.Root();
    // With true, the root page itself survives. InitAsRoot then turns it into an empty root leaf,
    // and MarkDirty has to follow so that the new content is kept when the changes are applied.
    root->FreeAllPages(kSession, true);
    root->InitAsRoot();
    root->MarkDirty();
    root.reset();
    tree.PM.ApplyChanges(kSession);
    EXPECT_EQ(tree.PM.UsedPageCount(), 1u);
    // With false, the root goes too, so nothing may fetch RootPageNo after this.
    tree.Root()->FreeAllPages(kSession, false);
    tree.PM.ApplyChanges(kSession);
    EXPECT_EQ(tree.PM.UsedPageCount(), 0u);
}

// A two-leaf tree whose pages the test damages.
class DamagedTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 667 entries are one more than a leaf holds, so the root has two children: keys 0 to 3320
        // on the left and 3330 to 6660 on the right.
        for (int32_t key = 0; key < 667; ++key) Tree.Insert(key * 10, 1);
        auto root = Tree.Root();
        LeftNo = root->ChildPageNo(0);
        RightNo = root->ChildPageNo(1);
    }
    PageTree Tree;
    // Page numbers are kept rather than page objects, so each test fetches the pages itself and
    // can let go of them before the check.
    int32_t LeftNo = -1, RightNo = -1;
};

TEST_F(DamagedTreeTest, UnsortedLeafEntries) {
    auto left = Tree.Page(LeftNo);
    // Entry 5 had key 50 and entry 6 has 60, so 1000 breaks the order between them. The error
    // names the first entry of the pair. The value still lies within the left leaf's range, so the
    // separators stay correct.
    std::memcpy(left->GetPKey(5), Int32Bytes(1000).data(), 4);
    left.reset();
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20028, "Index integrity error. PageNo=" + std::to_string(LeftNo) +
                                                          " EntryNo=5");
}

TEST_F(DamagedTreeTest, WrongLeafLinks) {
    Tree.Page(RightNo)->SetLeftPageNo(RightNo + 100);
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20033, "Index integrity error. Invlaid leaf link.");
    // Repaired first, so that the second check meets just the other damage: a left leaf that
    // claims to have no right neighbour.
    Tree.Page(RightNo)->SetLeftPageNo(LeftNo);
    Tree.Page(LeftNo)->SetRightPageNo(-1);
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20034, "Index integrity error. Invlaid leaf link.");
}

TEST_F(DamagedTreeTest, ChildLinkBackToTheRoot) {
    const int32_t rootNo = Tree.RootPageNo;
    // In a node the reference of an entry is the 4-byte number of its child page, so entry 1 now
    // leads back to the page it is stored on.
    std::memcpy(Tree.Root()->GetPReference(1), &rootNo, 4);
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20032, "Index integrity error. Circular links.");
}

TEST_F(DamagedTreeTest, SeparatorsOutOfRange) {
    auto root = Tree.Root();
    // The separator is 3330. Lowered to 3310 it falls below the left leaf's last key 3320 (20030);
    // raised to 3335 it passes the right leaf's first key 3330 (20031). Both values are computed
    // from the saved one, so the second write also undoes the first.
    const int32_t separator = KeyInt(root->GetPKey(1));
    std::memcpy(root->GetPKey(1), Int32Bytes(separator - 20).data(), 4);  // below the left leaf's last key
    root.reset();
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20030, "Index integrity error.");
    std::memcpy(Tree.Root()->GetPKey(1), Int32Bytes(separator + 5).data(), 4);  // above the right leaf's first key
    EXPECT_NEV_ERROR(Tree.CheckIntegrity(), 20031, "Index integrity error.");
}

TEST_F(DamagedTreeTest, DamagedHeaderIsRefusedOnFetch) {
    // The pages must be written out first: the damage is done to the stored image, and the next
    // fetch has to read that image.
    Tree.PM.CommitAndFlush();
    std::vector<uint8_t>& image = Tree.PM.Image(RightNo);
    const uint16_t hugeCount = 60000;
    // Offset 14 is the entry count in the index header. A page of 4056 bytes cannot hold 60000
    // entries, so the header is refused before any entry is read.
    std::memcpy(image.data() + kNEVPageHeaderSize + 14, &hugeCount, 2);
    EXPECT_NEV_ERROR(Tree.Page(RightNo), 20026, "Invalid index page. PageNo=" + std::to_string(RightNo));
    // A walk that reaches the page stops with the same error.
    TNEVKeyPath path;
    EXPECT_NEV_ERROR(Tree.Root()->GetLastPosition(kSession, path), 20026, "Invalid index page.");
}

TEST(BTreeStructureTest, SeparatorsOutOfOrder) {
    PageTree tree;
    for (int32_t key = 0; key < 2000; ++key) tree.Insert(key, 1);
    auto root = tree.Root();
    // Entries 1 and 2 are both needed below. 2000 keys take at least four leaves, since three hold
    // 1998 at most.
    ASSERT_GE(root->EntryCount(), 3);
    // Entry 1 now has a key one above that of entry 2, and the error again names the first entry
    // of the pair.
    std::memcpy(root->GetPKey(1), Int32Bytes(KeyInt(root->GetPKey(2)) + 1).data(), 4);
    root.reset();
    EXPECT_NEV_ERROR(tree.CheckIntegrity(), 20029, "Index integrity error. PageNo=" +
                                                         std::to_string(tree.RootPageNo) + " EntryNo=1");
}

TEST(BTreeStructureTest, EqualKeysWithReferencesOutOfOrder) {
    // One key throughout: the references alone order the entries, within a
    // leaf (20028) and across a leaf boundary (20194).
    PageTree tree;
    // Stored high byte first, so that byte order is value order.
    for (uint32_t value = 0; value < 1000; ++value) tree.Insert(7, uint16_t((value >> 8) | ((value & 0xFF) << 8)));
    ASSERT_NO_THROW(tree.CheckIntegrity());
    auto root = tree.Root();
    auto left = tree.Page(root->ChildPageNo(0));
    auto right = tree.Page(root->ChildPageNo(1));
    // The left leaf's last reference and the right leaf's first trade
    // places: each leaf stays in order, the boundary does not.
    uint8_t* last = left->GetPReference(left->EntryCount() - 1);
    uint8_t* first = right->GetPReference(0);
    // A reference has two bytes, so both are exchanged. The two references are neighbours in
    // order, which is why each still fits at the edge of its new leaf.
    std::swap(last[0], first[0]);
    std::swap(last[1], first[1]);
    left.reset();
    right.reset();
    root.reset();
    EXPECT_NEV_ERROR(tree.CheckIntegrity(), 20194, "Index integrity error. PageNo=" +
                                                         std::to_string(tree.RootPageNo) + " EntryNo=1");
    // Two neighbours of one leaf trading places.
    root = tree.Root();
    left = tree.Page(root->ChildPageNo(0));
    // The damage at the boundary is still in place. That 20028 is expected now shows that the
    // order within the left leaf is checked before the boundary to the right leaf.
    std::swap(left->GetPReference(3)[0], left->GetPReference(4)[0]);
    std::swap(left->GetPReference(3)[1], left->GetPReference(4)[1]);
    const int32_t leftNo = left->PageNo();
    left.reset();
    root.reset();
    EXPECT_NEV_ERROR(tree.CheckIntegrity(), 20028, "Index integrity error. PageNo=" + std::to_string(leftNo) +
                                                         " EntryNo=3");
}

TEST(BTreeStructureTest, InsertNodeEntryOnALeafIsAnInternalError) {
    PageTree tree;
    TNEVKeyPath path;
    auto root = tree.Root();
    // A fresh root is a leaf, and the node operations refuse it with an error of their own for
    // insert and delete.
    EXPECT_NEV_ERROR(root->InsertNodeEntry(kSession, Int32Bytes(1).data(), path, Int32Bytes(1).data()), 20020,
                       "Internal index error");
    EXPECT_NEV_ERROR(root->DeleteNodeEntry(kSession, path, true), 20024, "Internal index error");
}

}  // namespace
}  // namespace index_test
