// Inserts go to the leaf the last insert of the index ended in when the
// entry falls inside it: keys that ascend, repeat, jump back, land on leaf
// boundaries, follow deletes that merge leaves and follow a cancelled
// change that took pages away still give a sound tree holding every record
// in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/engine/tables/RecordIndexTestSupport.h"

namespace index_test {
namespace {

// The (code, record id) pairs of the index on code, in walk order.
std::vector<std::pair<uint16_t, TNEVPageItemID>> CodesInOrder(IndexedTable& t, int32_t indexID) {
    std::vector<std::pair<uint16_t, TNEVPageItemID>> out;
    std::vector<uint8_t> record;
    for (const TNEVPageItemID& id : t.Walk(indexID)) {
        EXPECT_TRUE(t.Read(id, record));
        out.emplace_back(t.RowOf(record).Code, id);
    }
    return out;
}

void ExpectSound(IndexedTable& t, int32_t byCode, const std::vector<std::pair<uint16_t, TNEVPageItemID>>& stored) {
    t.Index(byCode).CheckIntegrity(kSession);
    auto expected = stored;
    // The tree's order: code, then record id (page, then item).
    auto order = [](const std::pair<uint16_t, TNEVPageItemID>& entry) {
        const int64_t pageNo = entry.second.PageNo, itemNo = entry.second.PageItemNo;
        return std::make_tuple(entry.first, pageNo, itemNo);
    };
    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) { return order(a) < order(b); });
    const auto walked = CodesInOrder(t, byCode);
    ASSERT_EQ(walked.size(), expected.size());
    for (size_t i = 0; i < walked.size(); ++i) {
        ASSERT_EQ(walked[i].first, expected[i].first) << i;
        ASSERT_TRUE(SameID(walked[i].second, expected[i].second)) << i;
    }
}

TEST(RememberedLeaf, InsertsOfEveryPatternKeepTheTreeSound) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    std::vector<std::pair<uint16_t, TNEVPageItemID>> stored;
    auto insert = [&](uint16_t code) {
        Row row;
        row.Code = code;
        TNEVPageItemID id{};
        ASSERT_TRUE(t.Insert(row, &id));
        stored.emplace_back(code, id);
    };
    // Ascending with repeats, then runs that go back into the middle of the
    // tree and to its start: the remembered leaf is hit, missed and split.
    for (int i = 0; i < 3000; ++i) insert(uint16_t(i / 3));
    ExpectSound(t, byCode, stored);
    for (int i = 0; i < 3000; ++i) insert(uint16_t((i % 7 == 0 ? 0 : 500) + i % 211));
    ExpectSound(t, byCode, stored);
    // Keys between two leaves: each equal to a leaf's first or last key.
    for (int i = 0; i < 1000; ++i) insert(uint16_t((i * 37) % 1000));
    ExpectSound(t, byCode, stored);

    // Deletes that empty and merge leaves, then inserts right after.
    std::vector<std::pair<uint16_t, TNEVPageItemID>> kept;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i].first >= 200 && stored[i].first < 700) {
            t.Delete(stored[i].second);
        } else {
            kept.push_back(stored[i]);
        }
    }
    stored = kept;
    for (int i = 0; i < 1500; ++i) insert(uint16_t(300 + i % 300));
    ExpectSound(t, byCode, stored);

    // A change cancelled after splits: the leaves it added are gone, and the
    // next inserts must not go to them.
    for (int i = 0; i < 800; ++i) {
        IndexCursor cursor(t.RecordSize());
        Row row;
        row.Code = uint16_t(5000 + i);
        cursor.Current = t.Record(row);
        ASSERT_NO_THROW(t.Records->AddRecord(kSession, cursor.Current.data(), cursor.ID));
        t.Indexes->InsertRecord(cursor);
    }
    t.Pages.CancelChanges(kSession);
    for (int i = 0; i < 800; ++i) insert(uint16_t(5000 + i));
    ExpectSound(t, byCode, stored);
}

}  // namespace
}  // namespace index_test
