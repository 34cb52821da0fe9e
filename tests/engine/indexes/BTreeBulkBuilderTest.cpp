// Trees built bottom up from sorted entries: every size from empty to many
// levels is a valid tree whose pages hold what the split and merge rules
// expect, walks in order, and takes inserts and deletes afterwards; the
// bounded-memory sort gives the order of an in-memory sort across spilled
// runs and merge passes, encrypted or not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreeBulkBuilder.h"
#include "engine/indexes/BTreePage.h"
#include "engine/indexes/BulkKeySorter.h"
#include "engine/indexes/PageKeyRef.h"
#include "tests/engine/indexes/BTreeTestSupport.h"

namespace index_test {
namespace {

// A page-index kind of tree, built bottom up, with the walks that check it.
class BulkTree : public PageTree {
public:
    explicit BulkTree(uint16_t pageSize) : PageTree(pageSize) {}
    void Build(const std::vector<std::pair<int32_t, uint16_t>>& entries) {
        TNEVBTreeBulkBuilder builder(PM, KeyRef, kSession, RootPageNo, int64_t(entries.size()));
        // Between pages the caller may commit: no page may be held then.
        builder.BetweenPages = [&] {
            const TNEVSessionPageInfo* session = PM.Session(kSession);
            EXPECT_TRUE(!session || session->PinnedPageCount == 0);
            ++PagesWritten;
        };
        for (const auto& [key, value] : entries)
            builder.Add(reinterpret_cast<const uint8_t*>(&key), reinterpret_cast<const uint8_t*>(&value));
        builder.Finish();
    }
    std::vector<std::pair<int32_t, uint16_t>> Walk() {
        std::vector<std::pair<int32_t, uint16_t>> out;
        TNEVKeyPath path;
        auto root = Page(RootPageNo);
        if (!root->GetFirstPosition(kSession, path)) return out;
        do out.push_back(EntryAt(path));
        while (root->GetNextPosition(kSession, path));
        return out;
    }
    // Fewest entries on a page other than the root, per level from the root
    // down, and the number of levels.
    void Shape(int32_t pageNo, size_t depth, std::vector<int32_t>& fewest, std::vector<int32_t>& capacity) {
        auto page = Page(pageNo);
        if (fewest.size() <= depth) {
            fewest.push_back(INT32_MAX);
            capacity.push_back((page->PageDataSize() - TNEVBTreePage::kHeaderSize) / page->EntrySize());
        }
        if (!page->IsRoot()) fewest[depth] = std::min<int32_t>(fewest[depth], page->EntryCount());
        ++Pages;
        if (page->IsLeaf()) {
            ++Leaves;
            return;
        }
        std::vector<int32_t> children;
        for (int32_t i = 0; i < page->EntryCount(); ++i) children.push_back(page->ChildPageNo(i));
        page->PutIndexPage();
        for (int32_t child : children) Shape(child, depth + 1, fewest, capacity);
    }
    int64_t PagesWritten = 0;  // BetweenPages calls
    int64_t Pages = 0, Leaves = 0;
};

// The tree's order: by key, then by the reference's bytes.
bool TreeOrder(const std::pair<int32_t, uint16_t>& a, const std::pair<int32_t, uint16_t>& b) {
    if (a.first != b.first) return a.first < b.first;
    return std::memcmp(&a.second, &b.second, 2) < 0;
}

// Entries in tree order: keys with runs of duplicates.
std::vector<std::pair<int32_t, uint16_t>> SortedEntries(int64_t count, int duplicates) {
    std::vector<std::pair<int32_t, uint16_t>> entries;
    for (int64_t i = 0; i < count; ++i) entries.emplace_back(int32_t(i / duplicates) - 50, uint16_t(i % 60000));
    std::sort(entries.begin(), entries.end(), TreeOrder);
    return entries;
}

TEST(BTreeBulkBuilderTest, EveryShapeIsAValidTreeWithinTheSplitFill) {
    // Page data of 256 - 40 bytes: 36 leaf entries (6 bytes) and 27 node
    // entries (8 bytes) a page, so a few thousand entries make four levels.
    constexpr uint16_t kPageSize = 256;
    const int32_t leafCapacity = (kPageSize - 40 - 18) / 6;
    struct Case {
        const char* name;
        int64_t count;
        int duplicates;
    };
    const Case cases[] = {
        {"empty", 0, 1},
        {"one entry", 1, 1},
        {"exactly one full leaf", leafCapacity, 1},
        {"one more than a leaf", leafCapacity + 1, 1},
        {"two leaves and one entry", 2 * leafCapacity + 1, 1},
        {"many levels", 40000, 1},
        {"many levels of duplicate keys", 20000, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BulkTree tree(kPageSize);
        const auto entries = SortedEntries(c.count, c.duplicates);
        tree.Build(entries);
        EXPECT_NO_THROW(tree.CheckIntegrity());
        EXPECT_EQ(tree.Walk(), entries);
        auto root = tree.Page(tree.RootPageNo);
        EXPECT_TRUE(root->IsRoot());
        EXPECT_EQ(root->IsLeaf(), c.count <= leafCapacity);
        root->PutIndexPage();
        std::vector<int32_t> fewest, capacity;
        tree.Shape(tree.RootPageNo, 0, fewest, capacity);
        // Once after every page but the root, which is written last.
        EXPECT_EQ(tree.PagesWritten, c.count == 0 ? 0 : tree.Pages - 1);
        for (size_t level = 1; level < fewest.size(); ++level) {
            // No page below what a split of a full page leaves.
            EXPECT_GE(fewest[level], (capacity[level] + 1) / 2) << "level " << level;
        }
        if (c.count == 40000) {
            EXPECT_EQ(fewest.size(), 4u);
            // Full leaves: as few as the entries need.
            EXPECT_EQ(tree.Leaves, (c.count + leafCapacity - 1) / leafCapacity);
        }
    }
}

TEST(BTreeBulkBuilderTest, ABulkBuiltTreeTakesInsertsAndDeletes) {
    BulkTree tree(256);
    auto entries = SortedEntries(5000, 3);
    tree.Build(entries);
    // Delete every other entry (merges), then insert new keys in between and
    // past both ends (splits of full pages).
    std::vector<std::pair<int32_t, uint16_t>> kept;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i % 2 == 0) {
            ASSERT_TRUE(tree.Delete(entries[i].first, entries[i].second)) << i;
        } else {
            kept.push_back(entries[i]);
        }
    }
    for (int32_t key = -100; key < 2000; key += 7) {
        tree.Insert(key, uint16_t(61000 + (key + 100) % 4000));
        kept.emplace_back(key, uint16_t(61000 + (key + 100) % 4000));
    }
    std::sort(kept.begin(), kept.end(), TreeOrder);
    EXPECT_NO_THROW(tree.CheckIntegrity());
    EXPECT_EQ(tree.Walk(), kept);
}

TEST(BTreeBulkBuilderTest, RefusesATreeThatIsNotEmptyAndACountNotKept) {
    BulkTree tree(256);
    tree.Insert(1, 1);
    try {
        TNEVBTreeBulkBuilder builder(tree.PM, tree.KeyRef, kSession, tree.RootPageNo, 1);
        FAIL() << "built into a tree with entries";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30630);
    }
    BulkTree fresh(256);
    TNEVBTreeBulkBuilder builder(fresh.PM, fresh.KeyRef, kSession, fresh.RootPageNo, 2);
    const int32_t key = 5;
    const uint16_t value = 1;
    builder.Add(reinterpret_cast<const uint8_t*>(&key), reinterpret_cast<const uint8_t*>(&value));
    try {
        builder.Finish();
        FAIL() << "finished with an entry missing";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30638);
    }
}

TEST(BTreeBulkBuilderTest, TheSortSpillsRunsAndMergesThemInOrder) {
    // Entries of 3 to 40 bytes, a byte-wise order on their first 3 bytes
    // only, so that equal entries keep the order they were added in.
    std::mt19937 random(7);
    std::vector<std::vector<uint8_t>> entries;
    for (int i = 0; i < 30000; ++i) {
        std::vector<uint8_t> entry(3 + random() % 38);
        entry[0] = uint8_t(random() % 7);
        entry[1] = uint8_t(random() % 256);
        entry[2] = uint8_t(random() % 3);
        for (size_t j = 3; j < entry.size(); ++j) entry[j] = uint8_t(i >> (8 * (j % 3)));
        entries.push_back(entry);
    }
    auto compare = [](const uint8_t* a, size_t, const uint8_t* b, size_t) { return std::memcmp(a, b, 3); };
    std::vector<std::vector<uint8_t>> expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const auto& a, const auto& b) { return compare(a.data(), 0, b.data(), 0) < 0; });
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "clear");
        TNEVBulkKeySorter sorter(compare, encrypt, TNEVBulkKeySorter::kBlockBytes);
        for (const auto& entry : entries) sorter.Add(entry.data(), entry.size());
        // More runs than one merge takes: a pass merges groups of them first.
        EXPECT_GT(sorter.SpilledRuns(), TNEVBulkKeySorter::kMergeWidth);
        std::vector<std::vector<uint8_t>> sorted;
        const uint8_t* entry = nullptr;
        size_t size = 0;
        while (sorter.Next(entry, size)) sorted.emplace_back(entry, entry + size);
        EXPECT_EQ(sorted, expected);
    }
    TNEVBulkKeySorter empty(compare, false);
    const uint8_t* entry = nullptr;
    size_t size = 0;
    EXPECT_FALSE(empty.Next(entry, size));
}

}  // namespace
}  // namespace index_test
