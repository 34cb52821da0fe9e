// Record keys: the byte layout of a key, the parts built from index
// columns, and the comparisons that order an index.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/indexes/RecordKeyRef.h"
#include "tests/engine/indexes/BTreeTestSupport.h"

namespace index_test {
namespace {

const std::vector<MemoryTable::Field> kNameTable = {{"code", bftUnsignedInt16, 2}, {"name", bftWideChar, 302}};

TEST(RecordKeyTest, PartsOfAWordColumnAndACutWideColumn) {
    MemoryTable table(kNameTable);
    TNEVRecordKeyRef keyRef;
    keyRef.Assign({{"CODE", false, false, 20}, {"Name", true, true, 20}}, &table);
    ASSERT_EQ(keyRef.PartCount(), 2);
    EXPECT_EQ(keyRef.ShortKeySize(), 3 + 23);
    EXPECT_EQ(keyRef.FullKeySize(), 3 + 303);
    EXPECT_EQ(keyRef.ReferenceSize(), 6);
    EXPECT_EQ(keyRef.CompareFieldCount(), 2);
    const TNEVKeyPart& code = keyRef.Parts[0];
    EXPECT_EQ(code.ShortSize, 3);
    EXPECT_EQ(code.AddedSize, 0);
    EXPECT_EQ(code.OffsetInRecordBuffer, 1);
    const TNEVKeyPart& name = keyRef.Parts[1];
    EXPECT_EQ(name.OffsetInShortKeyBuffer, 3);
    EXPECT_EQ(name.OffsetInFullKeyBuffer, 3);
    EXPECT_EQ(name.OffsetInRecordBuffer, 3);
    EXPECT_EQ(name.FieldNo, 1);
    EXPECT_EQ(name.ShortSize, 23);
    EXPECT_EQ(name.FullSize, 303);
    EXPECT_EQ(name.AddedSize, 2);
    EXPECT_EQ(name.DataType, bftWideChar);
    EXPECT_TRUE(name.Descending);
    EXPECT_TRUE(name.CaseInsensitive);

    // code null, name "ABCDEFGHIJKLMN": the null flag with zero value bytes,
    // then the first ten characters and two zero bytes.
    std::vector<uint8_t> record = table.NewRecord();
    table.SetWide(record, 1, u"ABCDEFGHIJKLMN");
    TNEVMemPtr key = keyRef.AllocShortKeyBuffer();
    keyRef.MakeShortKeyFromRecordBuffer(record.data(), key.get());
    std::vector<uint8_t> expected = {1, 0, 0, 0};
    for (char c = 'A'; c <= 'J'; ++c) {
        expected.push_back(uint8_t(c));
        expected.push_back(0);
    }
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(std::vector<uint8_t>(key.get(), key.get() + 26), expected);
    EXPECT_EQ(keyRef.RecordBuffer(), record.data());
}

TEST(RecordKeyTest, AssignRefusesMissingAndBlobFields) {
    MemoryTable table({{"nomer", bftUnsignedInt32, 4}, {"Pos_mas", bftBlob, 10}});
    TNEVRecordKeyRef keyRef;
    EXPECT_NEV_ERROR(keyRef.Assign({{"w_name", false, false, 20}}, &table), 20043,
                       "Cannot find index field 'w_name'");
    EXPECT_NEV_ERROR(keyRef.Assign({{"Pos_mas", false, false, 20}}, &table), 20295,
                       "Cannot index BLOB field 'Pos_mas'. Direct indexing of BLOB fields is not supported yet");
    EXPECT_NEV_ERROR(keyRef.Assign({{"nomer", false, false, 20}}, nullptr), 20044, "Pointer is nil");
    MemoryTable empty({});
    EXPECT_NEV_ERROR(keyRef.Assign({{"nomer", false, false, 20}}, &empty), 20045, "Pointer is nil");
}

TEST(RecordKeyTest, NullSortsFirstAscendingAndLastDescending) {
    MemoryTable table({{"code", bftSignedInt32, 4}});
    for (bool descending : {false, true}) {
        TNEVRecordKeyRef keyRef;
        keyRef.Assign({{"code", descending, false, 20}}, &table);
        std::vector<uint8_t> nullRecord = table.NewRecord();
        std::vector<uint8_t> valueRecord = table.NewRecord();
        table.SetInt32(valueRecord, 0, -100);
        TNEVMemPtr nullKey = keyRef.AllocShortKeyBuffer();
        TNEVMemPtr valueKey = keyRef.AllocShortKeyBuffer();
        keyRef.MakeShortKeyFromRecordBuffer(nullRecord.data(), nullKey.get());
        keyRef.MakeShortKeyFromRecordBuffer(valueRecord.data(), valueKey.get());
        const int expected = descending ? 1 : -1;
        EXPECT_EQ(keyRef.CompareShortKeys(nullKey.get(), valueKey.get(), nullptr, nullptr, kSession, true), expected);
        EXPECT_EQ(keyRef.CompareShortKeys(valueKey.get(), nullKey.get(), nullptr, nullptr, kSession, true), -expected);
        EXPECT_EQ(keyRef.CompareShortKeys(nullKey.get(), nullKey.get(), nullptr, nullptr, kSession, true), 0);
    }
}

// Integer parts are compared by a comparator chosen once per part; it must
// order every integer type exactly as the generic value comparison does,
// nulls and the ends of each range included.
TEST(RecordKeyTest, IntegerPartsOrderAsTheGenericComparison) {
    struct Case {
        TNEVBaseFieldType type;
        int32_t size;
        std::vector<int64_t> values;
    };
    const std::vector<Case> cases = {
        {bftSignedInt8, 1, {-128, -1, 0, 1, 127}},
        {bftSignedInt16, 2, {-32768, -1, 0, 1, 32767}},
        {bftSignedInt32, 4, {INT32_MIN, -1, 0, 1, INT32_MAX}},
        {bftDate, 4, {-5, 0, 730000}},
        {bftTime, 4, {0, 1, 86399999}},
        {bftSignedInt64, 8, {INT64_MIN, -1, 0, 1, INT64_MAX}},
        {bftUnsignedInt8, 1, {0, 1, 128, 255}},
        {bftUnsignedInt16, 2, {0, 1, 32768, 65535}},
        {bftUnsignedInt32, 4, {0, 1, 2147483648LL, 4294967295LL}},
    };
    for (const Case& c : cases) {
        MemoryTable table({{"v", c.type, c.size}});
        TNEVRecordKeyRef keyRef;
        keyRef.Assign({{"v", false, false, 20}}, &table);
        std::vector<TNEVMemPtr> keys;
        std::vector<std::vector<uint8_t>> values;  // empty: null
        auto addKey = [&](const std::vector<uint8_t>& record, std::vector<uint8_t> value) {
            keys.push_back(keyRef.AllocShortKeyBuffer());
            keyRef.MakeShortKeyFromRecordBuffer(record.data(), keys.back().get());
            values.push_back(std::move(value));
        };
        std::vector<uint8_t> nullRecord = table.NewRecord();
        table.SetNull(nullRecord, 0);
        addKey(nullRecord, {});
        for (const int64_t v : c.values) {
            std::vector<uint8_t> record = table.NewRecord();
            table.SetBytes(record, 0, &v, size_t(c.size));  // little-endian: the low bytes
            addKey(record, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&v),
                                                reinterpret_cast<const uint8_t*>(&v) + c.size));
        }
        for (size_t i = 0; i < keys.size(); ++i)
            for (size_t j = 0; j < keys.size(); ++j) {
                const int generic =
                    CompareDataToInt(values[i].data(), values[j].data(), c.type, c.type,
                                     {.IsNull1 = values[i].empty(), .IsNull2 = values[j].empty()}, -1,
                                     kUserDefaultLocale, c.size, c.size);
                EXPECT_EQ(keyRef.CompareShortKeys(keys[i].get(), keys[j].get(), nullptr, nullptr, kSession, true),
                          generic)
                    << "type " << int(c.type) << ", keys " << i << " and " << j;
            }
    }
}

TEST(RecordKeyTest, CutWideValuesSortByTheirFullValuesThenByRecordId) {
    // Both names share their first ten characters (the cut) and differ in
    // the twelfth.
    RecordTree tree(4056, kNameTable, {{"name", false, false, 20}});
    std::vector<uint8_t> later = tree.Table.NewRecord();
    std::vector<uint8_t> earlier = tree.Table.NewRecord();
    tree.Table.SetWide(later, 1, u"Kasparov G.Z");
    tree.Table.SetWide(earlier, 1, u"Kasparov G.A");
    const RecordId laterId{5, 0}, earlierId{5, 1}, twinId{4, 9};
    tree.Insert(laterId, later);
    tree.Insert(earlierId, earlier);
    tree.Insert(twinId, later);  // the same value as `later`: by record id
    EXPECT_GT(tree.Table.Reads(), 0);
    EXPECT_EQ(tree.WalkForward(), (std::vector<RecordId>{earlierId, twinId, laterId}));

    // Without full keys the cut parts tie, and so do the keys.
    TNEVMemPtr a = tree.KeyRef.AllocShortKeyBuffer(), b = tree.KeyRef.AllocShortKeyBuffer();
    tree.KeyRef.MakeShortKeyFromRecordBuffer(earlier.data(), a.get());
    tree.KeyRef.MakeShortKeyFromRecordBuffer(later.data(), b.get());
    EXPECT_EQ(tree.KeyRef.CompareShortKeys(a.get(), b.get(), laterId.Bytes().data(), earlierId.Bytes().data(), kSession,
                                           false),
              0);
    EXPECT_EQ(tree.KeyRef.CompareShortKeys(a.get(), b.get(), laterId.Bytes().data(), earlierId.Bytes().data(), kSession,
                                           true),
              -1);
    // A record that cannot be read leaves the tie unsettled with 20170.
    EXPECT_NEV_ERROR(tree.KeyRef.CompareShortKeys(a.get(), b.get(), RecordId{77, 7}.Bytes().data(),
                                                    earlierId.Bytes().data(), kSession, true),
                       20170, "Cannot retrieve record for index");
}

TEST(RecordKeyTest, ShortValuesBelowTheCutNeedNoRecordReads) {
    RecordTree tree(4056, kNameTable, {{"name", false, false, 20}});
    std::vector<uint8_t> record = tree.Table.NewRecord();
    tree.Table.SetWide(record, 1, u"Tal");
    tree.Insert({3, 0}, record);
    tree.Insert({3, 1}, record);
    EXPECT_EQ(tree.Table.Reads(), 0);
    EXPECT_EQ(tree.WalkForward(), (std::vector<RecordId>{{3, 0}, {3, 1}}));
}

TEST(RecordKeyTest, PartialCompareMatchesLongerTexts) {
    MemoryTable table(kNameTable);
    TNEVRecordKeyRef keyRef;
    keyRef.Assign({{"name", false, false, 20}}, &table);
    std::vector<uint8_t> search = table.NewRecord(), stored = table.NewRecord();
    table.SetWide(search, 1, u"Pet");
    table.SetWide(stored, 1, u"Petrosian");
    TNEVMemPtr searchKey = keyRef.AllocShortKeyBuffer(), storedKey = keyRef.AllocShortKeyBuffer();
    keyRef.MakeShortKeyFromRecordBuffer(stored.data(), storedKey.get());
    keyRef.MakeShortKeyFromRecordBuffer(search.data(), searchKey.get());
    EXPECT_EQ(keyRef.CompareShortKeys(searchKey.get(), storedKey.get(), nullptr, nullptr, kSession, false), -1);
    keyRef.SetPartialCompare(search.data(), true);
    EXPECT_EQ(keyRef.CompareLengths(), std::vector<int32_t>{3});
    EXPECT_EQ(keyRef.CompareShortKeys(searchKey.get(), storedKey.get(), nullptr, nullptr, kSession, false), 0);
    keyRef.SetPartialCompare(search.data(), false);
    EXPECT_EQ(keyRef.CompareLengths(), std::vector<int32_t>{-1});
}

TEST(RecordKeyTest, KeysTooLargeForThePageAreRefused) {
    // A wide text indexed with 3000 bytes: one entry nearly fills the page.
    RecordTree tree(4056, {{"memo", bftWideChar, 4002}}, {{"memo", false, false, 3000}});
    std::vector<uint8_t> record = tree.Table.NewRecord();
    tree.Table.SetWide(record, 0, u"x");
    TNEVMemPtr key = tree.KeyRef.AllocShortKeyBuffer();
    tree.KeyRef.MakeShortKeyFromRecordBuffer(record.data(), key.get());
    TNEVKeyPath path;
    EXPECT_NEV_ERROR(tree.Root()->InsertLeafEntry(kSession, key.get(), path, RecordIdBytes(3, 0).data()), 20040,
                       "Index key is too large for the page size. KeySize=3003");
}

TEST(RecordKeyTest, ReferencesCompareAsRecordIdsOrBytes) {
    EXPECT_EQ(TNEVBTreeKeyRef::CompareReferences(RecordIdBytes(-1, 5).data(), RecordIdBytes(0, 0).data(), 6), -1);
    EXPECT_EQ(TNEVBTreeKeyRef::CompareReferences(RecordIdBytes(1, 2).data(), RecordIdBytes(1, 300).data(), 6), -1);
    EXPECT_EQ(TNEVBTreeKeyRef::CompareReferences(RecordIdBytes(7, 3).data(), RecordIdBytes(7, 3).data(), 6), 0);
    const uint8_t low[2] = {0xFF, 0x00}, high[2] = {0x00, 0x01};  // 255 and 256 as 16-bit values
    EXPECT_EQ(TNEVBTreeKeyRef::CompareReferences(low, high, 2), 1);
}

}  // namespace
}  // namespace index_test
