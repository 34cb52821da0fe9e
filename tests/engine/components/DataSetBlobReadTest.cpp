// Reading BLOB and memo fields of a dataset: in browse state the value is
// read without a stream object, in edit and insert state through one; both
// give the value the record has now.
#include <gtest/gtest.h>

#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using testing_support::TemplateFile;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 31 + seed + i / 251);
    return v;
}

class DataSetBlobReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.SetSessionName("Default");
        db.SetDatabaseName("blob_read_test");
        db.SetDatabaseFileName(file.Path());
    }
    std::unique_ptr<TNEVTable> Games() {
        auto t = std::make_unique<TNEVTable>();
        t->DatabaseName = "blob_read_test";
        t->SetTableName("BParty");
        t->SetIndexName("IndexNomer");
        return t;
    }
    static void SetBlob(TNEVTable& t, const std::vector<uint8_t>& v) {
        auto stream = t.CreateBlobStream(t.FieldByName("Pos_mas"), bomWrite);
        if (!v.empty()) {
            ASSERT_EQ(stream->Write(v.data(), int64_t(v.size())), int64_t(v.size()));
        }
    }
    static void AddGame(TNEVTable& t, int64_t nomer, const std::vector<uint8_t>& v, const std::u16string& comment) {
        t.Append();
        t.FieldByName("nomer").SetAsLargeInt(nomer);
        SetBlob(t, v);
        if (!comment.empty()) t.FieldByName("kom_name").SetAsWideString(comment);
        t.Post();
    }
    TemplateFile file;
    TNEVDatabase db;
};

TEST_F(DataSetBlobReadTest, AWalkReadsEveryValueAsStored) {
    // Null, small and large (several pages) values, and memos, in one walk.
    const std::vector<std::vector<uint8_t>> values = {{}, Pattern(1, 1), Pattern(3000, 2), Pattern(70000, 3), {}};
    const std::u16string comments[] = {u"", u"Сицилианская защита", u"", u"Ничья", u""};
    {
        auto games = Games();
        games->Open();
        for (size_t i = 0; i < values.size(); ++i) AddGame(*games, int64_t(i + 1), values[i], comments[i]);
    }
    auto games = Games();
    games->Open();
    size_t n = 0;
    for (games->First(); !games->Eof(); games->Next(), ++n) {
        ASSERT_LT(n, values.size());
        SCOPED_TRACE(n);
        EXPECT_EQ(games->FieldByName("Pos_mas").IsNull(), values[n].empty());
        EXPECT_EQ(games->FieldByName("Pos_mas").AsBytes(), values[n]);
        EXPECT_EQ(games->FieldByName("kom_name").AsWideString(), comments[n]);
        EXPECT_EQ(games->FieldByName("nomer").AsLargeInt(), int64_t(n + 1));
    }
    EXPECT_EQ(n, values.size());
}

TEST_F(DataSetBlobReadTest, EditedAndReplacedValuesReadAsTheyAreNow) {
    auto mine = Games();
    mine->Open();
    AddGame(*mine, 1, Pattern(2000, 4), u"");
    mine->First();

    // Being edited: the new value, before and after a cancel the stored one.
    mine->Edit();
    SetBlob(*mine, Pattern(5000, 5));
    EXPECT_EQ(mine->FieldByName("Pos_mas").AsBytes(), Pattern(5000, 5));
    mine->Cancel();
    EXPECT_EQ(mine->FieldByName("Pos_mas").AsBytes(), Pattern(2000, 4));

    // Another dataset replaced the value after this one read the record:
    // the reference this one fetched names freed space now.
    auto other = Games();
    other->Open();
    other->Edit();
    SetBlob(*other, Pattern(2500, 6));
    other->Post();
    EXPECT_EQ(mine->FieldByName("Pos_mas").AsBytes(), Pattern(2500, 6));
    other->Edit();
    other->FieldByName("Pos_mas").Clear();
    other->Post();
    EXPECT_TRUE(mine->FieldByName("Pos_mas").AsBytes().empty());
}

}  // namespace
