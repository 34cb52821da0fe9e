// Indexes bulk loaded from their sorted keys hold the same entries in the
// same order as indexes filled one insert at a time: texts in the
// platform's order, values that share the first ten characters of a cut
// text settled by their whole values, case variants, nulls and duplicates
// by record id, with the spilled runs encrypted or not.

#include <gtest/gtest.h>

#include <tuple>

#include "tests/engine/tables/RecordIndexTestSupport.h"

namespace index_test {
namespace {

// A post as the table data does it without unique indexes: the record,
// then the index maintenance, then the commit (no index is asked first).
void Append(IndexedTable& t, const Row& row) {
    IndexCursor cursor(t.RecordSize());
    cursor.Current = t.Record(row);
    ASSERT_NO_THROW(t.Records->AddRecord(kSession, cursor.Current.data(), cursor.ID));
    t.Indexes->InsertRecord(cursor);
    t.Pages.ApplyChanges(kSession);
}

// The rows of the records in the index's order, as comparable values.
std::vector<std::tuple<bool, uint16_t, bool, std::u16string>> RowsInOrder(IndexedTable& t, int32_t indexID) {
    std::vector<std::tuple<bool, uint16_t, bool, std::u16string>> out;
    std::vector<uint8_t> record;
    for (const TNEVPageItemID& id : t.Walk(indexID)) {
        EXPECT_TRUE(t.Read(id, record));
        const Row row = t.RowOf(record);
        out.emplace_back(row.CodeNull, row.CodeNull ? 0 : row.Code, row.NameNull, row.NameNull ? u"" : row.Name);
    }
    return out;
}

std::vector<Row> Rows() {
    static const std::u16string heads[] = {
        u"Анна-Мария", u"Анна Мария", u"O'Neil", u"O-Neil", u"O Neil", u"Карпов, Анатолий", u"карпов, анатолий",
        u"Ёлкин", u"Елкин", u"Zoe", u"zoe", u"Kasparov, Garry Kimovich", u"Kasparov, Garry",
    };
    std::vector<Row> rows;
    for (int i = 0; i < 6000; ++i) {
        Row row;
        row.Code = uint16_t(i * 7919 % 500);
        row.CodeNull = i % 41 == 0;
        row.NameNull = i % 29 == 0;
        // Long tails make entries carry full keys, past the sort's 1 MiB run.
        row.Name = heads[i % 13] + (i % 4 == 0 ? u"" : u" " + std::u16string(size_t(10 + i % 90), char16_t(u'а' + i % 5)));
        rows.push_back(row);
    }
    return rows;
}

TEST(RecordIndexBulkLoad, GivesTheTreesAndOrderOfInsertsOneByOne) {
    const std::vector<Row> rows = Rows();
    IndexedTable inserted;
    const int32_t byName = inserted.AddIndex("IndexName", "name", false);
    const int32_t byCode = inserted.AddIndex("IndexCode", "code", false);
    for (const Row& row : rows) Append(inserted, row);
    for (bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted runs" : "clear runs");
        IndexedTable loaded;
        EXPECT_EQ(loaded.AddIndex("IndexName", "name", false), byName);
        EXPECT_EQ(loaded.AddIndex("IndexCode", "code", false), byCode);
        loaded.Indexes->BeginBulkLoad(kSession, encrypt);
        EXPECT_TRUE(loaded.Indexes->BulkLoadUnderway());
        for (const Row& row : rows) Append(loaded, row);
        EXPECT_TRUE(loaded.Indexes->BulkLoadUnderway());
        EXPECT_EQ(loaded.Index(byName).GetEntryCount(kSession), int64_t(rows.size()));  // ends the load
        EXPECT_FALSE(loaded.Indexes->BulkLoadUnderway());
        loaded.Pages.ApplyChanges(kSession);
        for (int32_t index : {byName, byCode}) {
            loaded.Index(index).CheckIntegrity(kSession);
            // Record ids differ between the files (their pages lie
            // elsewhere) but follow the order of the posts in both, so the
            // rows in index order must be the same.
            const auto expected = RowsInOrder(inserted, index);
            const auto walked = RowsInOrder(loaded, index);
            ASSERT_EQ(walked.size(), rows.size());
            EXPECT_TRUE(walked == expected);
        }
        // Changes afterwards keep the trees sound.
        for (int i = 0; i < 200; ++i) ASSERT_TRUE(loaded.Insert(rows[size_t(i * 13)]));
        loaded.Index(byName).CheckIntegrity(kSession);
        EXPECT_EQ(loaded.Walk(byName).size(), rows.size() + 200);
    }
}

TEST(RecordIndexBulkLoad, UniqueIndexesAndIndexesWithEntriesStayIncremental) {
    IndexedTable t;
    const int32_t unique = t.AddIndex("IndexCode", "code", true);
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    ASSERT_TRUE(t.Insert(Named(u"first")));
    t.Indexes->BeginBulkLoad(kSession, false);
    EXPECT_FALSE(t.Indexes->BulkLoadUnderway());
    Row second = Named(u"second");
    second.Code = 1;
    ASSERT_TRUE(t.Insert(second));
    EXPECT_EQ(t.Walk(unique).size(), 2u);
    EXPECT_EQ(t.Walk(byName).size(), 2u);
}

}  // namespace
}  // namespace index_test
