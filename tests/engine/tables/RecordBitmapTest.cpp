/*
 * Drives a bit array and a vector<bool> through the same random changes and compares every query,
 * then tests a record bitmap built on that array over a real database file. The bitmap gives each
 * record ID one bit, page number times records per page plus item number, so record numbers and
 * walks become bit counts and bit searches. The record manager supplies this mapping and also the
 * table state, by which the bitmap knows that it is outdated.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/storage/DiskPageManager.h"
#include "engine/tables/BitsArray.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordBitmap.h"
#include "engine/tables/RecordManager.h"
#include "tests/TempDir.h"

namespace {

// Every query of the bit array against a plain vector<bool>, through growth,
// shrinking, single bits and whole-array fills.
TEST(BitsArray, AgreesWithAPlainModel) {
    std::mt19937 random(7);
    TNEVBitsArray bits;
    std::vector<bool> model;
    for (int round = 0; round < 4000; ++round) {
        const int op = int(random() % 10);
        // One round in ten resizes, and only added bits take the value. A 1 fills the whole array,
        // but just in rounds divisible by 50; otherwise it falls through to a single-bit change.
        // An empty array skips that branch, as random() % 0 is undefined.
        if (op == 0) {
            const int64_t count = int64_t(random() % 300);
            const bool value = random() % 2;
            bits.SetBitCount(count, value);
            model.resize(size_t(count), value);
        } else if (op == 1 && round % 50 == 0) {
            const bool value = random() % 2;
            bits.SetAll(value);
            model.assign(model.size(), value);
        } else if (!model.empty()) {
            const int64_t b = int64_t(random() % model.size());
            const bool value = random() % 3 != 0;
            bits.SetBit(b, value);
            model[size_t(b)] = value;
        }
        ASSERT_EQ(bits.BitCount(), int64_t(model.size()));
        int64_t set = 0;
        for (bool v : model) set += v;
        ASSERT_EQ(bits.NonZeroBitCount(), set);
        if (round % 20 != 0) continue;
        int64_t rank = 0;
        // b runs from one before the first bit to one past the last. Both read as false but are
        // valid starts for a search: next from -1 gives the first set bit, prior from the end the
        // last.
        for (int64_t b = -1; b <= int64_t(model.size()); ++b) {
            const bool inside = b >= 0 && b < int64_t(model.size());
            ASSERT_EQ(bits.GetBit(b), inside && model[size_t(b)]);
            // Until the increment below, rank counts the set bits before b, which also makes it
            // b's zero-based number among them. After the loop it equals their total, so
            // FindNthSetBit(rank) finds none.
            ASSERT_EQ(bits.CountSetBitsBelow(b < 0 ? 0 : b), b <= 0 ? 0 : rank) << b;
            int64_t next = -1, prior = -1;
            for (int64_t k = b + 1; k < int64_t(model.size()); ++k)
                if (model[size_t(k)]) { next = k; break; }
            for (int64_t k = std::min<int64_t>(b, int64_t(model.size())) - 1; k >= 0; --k)
                if (model[size_t(k)]) { prior = k; break; }
            ASSERT_EQ(bits.FindNextSetBit(b), next) << b;
            ASSERT_EQ(bits.FindPriorSetBit(b), prior) << b;
            if (inside && model[size_t(b)]) {
                ASSERT_EQ(bits.FindNthSetBit(rank), b);
                ++rank;
            }
        }
        ASSERT_EQ(bits.FindNthSetBit(rank), -1);
    }
}

TEST(RecordBitmap, RecordsByBitNumberAndTableState) {
    testing_support::TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("bitmap.bbp"), {}, 4056, 8);
    TNEVBaseFieldManager fields;
    TNEVFieldDef& code = fields.FieldDefs().AddCreated();
    code.SetName("code");
    code.SetFieldDefDataType(aftWord, 0);
    fields.RecalcFieldOffsets();
    TNEVDiskRecordManager records(pm, nullptr, nullptr, fields, 5);
    records.Init(3, 3, 1);
    records.CreateRecordPageIndex();
    pm.ApplyChanges(kNEVSystemSessionID);
    ASSERT_EQ(records.MaxRecordsOnPage(), 1284);  // 4015 / 3.125

    TNEVRecordBitmap bitmap(records);
    EXPECT_FALSE(bitmap.Active());
    EXPECT_TRUE(bitmap.GetOutdated());  // state -1 until built
    bitmap.Activate();
    EXPECT_FALSE(bitmap.GetOutdated());

    const TNEVPageItemID a{7, 3}, b{7, 1283}, c{9, 0};
    EXPECT_EQ(records.RecordBitNo(b), 7 * 1284 + 1283);
    EXPECT_EQ(records.CompareRecordID(records.RecordIDOfBitNo(records.RecordBitNo(b)), b), 0);
    // The three IDs come in as c, a, b but are ordered by bit, so b is record 2 and c is 3. The
    // array ends at the highest bit, c's: 9 * 1284 + 0 + 1 bits.
    bitmap.ShowRecord(c);
    bitmap.ShowRecord(a);
    bitmap.ShowRecord(b);
    EXPECT_EQ(bitmap.Bitmap().BitCount(), 9 * 1284 + 1);
    bitmap.HideRecord({20, 0});  // past the end: the array grows, the record stays hidden
    EXPECT_EQ(bitmap.GetRecordCount(), 3);
    EXPECT_EQ(bitmap.Bitmap().BitCount(), 20 * 1284 + 1);
    EXPECT_TRUE(bitmap.IsRecordVisible(b));
    EXPECT_FALSE(bitmap.IsRecordVisible({7, 4}));
    TNEVPageItemID found{};
    ASSERT_TRUE(bitmap.GetRecordIDByRecNo(2, found));
    EXPECT_EQ(records.CompareRecordID(found, b), 0);
    EXPECT_EQ(bitmap.GetRecNoByRecordID(c), 3);
    // The first flag asks for the end of the order, the second gives the direction; without the
    // first, the search goes on from the given ID and excludes it.
    ASSERT_TRUE(bitmap.FindRecord(true, true, found, {}));
    EXPECT_EQ(records.CompareRecordID(found, a), 0);
    ASSERT_TRUE(bitmap.FindRecord(false, true, found, b));
    EXPECT_EQ(records.CompareRecordID(found, c), 0);
    ASSERT_TRUE(bitmap.FindRecord(true, false, found, {}));
    EXPECT_EQ(records.CompareRecordID(found, c), 0);
    EXPECT_FALSE(bitmap.FindRecord(false, false, found, a));
    bitmap.HideRecord(b);
    EXPECT_EQ(bitmap.GetRecordCount(), 2);

    // A change to the table outdates the bitmap.
    std::vector<uint8_t> record = {0x00, 1, 0};
    TNEVPageItemID id{};
    ASSERT_NO_THROW(records.AddRecord(0, record.data(), id));
    EXPECT_TRUE(bitmap.GetOutdated());

    // An index-based bitmap cannot place single records: it drops itself.
    bitmap.Activate(true);
    bitmap.ShowRecord(a);
    EXPECT_FALSE(bitmap.Active());
    EXPECT_EQ(bitmap.GetRecordCount(), 0);
    // Drops the record added above, which was never applied, before the file is closed.
    pm.CancelChanges(0);
    pm.CloseDatabase();
}

}  // namespace
