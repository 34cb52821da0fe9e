/*
 * Drives a table dataset through opening, inserting, editing, deleting, moving, searching and
 * filtering, and checks the records and the error numbers that come back. A table finds its
 * database by name alone, so the database object must carry the same name before the table opens;
 * opening the table then connects it. Changes follow one path: Append or Edit, set field values,
 * then Post or Cancel. Several tests close and reopen the table, or open a second one on the same
 * records, so that the values compared come from storage and not from the dataset's own buffer.
 */
#include "engine/components/NEVTable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/foundation/NEVExcept.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using testing_support::TempDir;
using testing_support::TemplateFile;

// Shares one database object between the tables of a test. Tables are local to the test body, so
// they are destroyed before the database they refer to.
class TableTest : public ::testing::Test {
protected:
    // Names the database and sets its file without connecting; the first Open of a table does
    // that.
    void SetUp() override {
        db.SetSessionName("Default");
        db.SetDatabaseName("table_test");
        db.SetDatabaseFileName(file.Path());
    }
    // Returns a closed table. The database name must equal the one given in SetUp, as nothing else
    // links the two. With an empty index name SetIndexName is not called at all.
    std::unique_ptr<TNEVTable> Table(const std::string& name, const std::string& index = {}) {
        auto t = std::make_unique<TNEVTable>();
        t->DatabaseName = "table_test";
        t->SetTableName(name);
        if (!index.empty()) t->SetIndexName(index);
        return t;
    }
    // Needs an open table, because fields refuse values while browsing. A Post that is rejected
    // throws out of this helper, leaving the table in its insert state.
    void AddPlayer(TNEVTable& t, int64_t code, const std::u16string& name) {
        t.Append();
        t.FieldByName("code").SetAsLargeInt(code);
        t.FieldByName("name").SetAsWideString(name);
        t.Post();
    }
    // Declared before db, so it is destroyed after it: the database object is gone before its file
    // object.
    TemplateFile file;
    TNEVDatabase db;
};

TEST_F(TableTest, OpensByNameCaseInsensitivelyWithTheStoredTypes) {
    auto events = Table("event", "IndexCode");
    // Asking a closed table for its count gives 0 and does not throw.
    EXPECT_EQ(events->RecordCount(), 0);  // closed
    events->Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(events->RecordCount(), 0);
    // Moving in an empty table must not throw; it ends with Eof set at once.
    events->First();
    EXPECT_TRUE(events->Eof());
    EXPECT_TRUE(events->IsEmpty());
    events->Close();

    // The blob test opens the same table as "BParty", so the spelling of the name must not matter.
    auto games = Table("BPARTY", "IndexNomer");
    games->Open();
    struct Expected {
        const char* name;
        TFieldType type;
        int32_t size;
    };
    const Expected expected[] = {
        {"nomer", ftLargeint, 0}, {"w_name", ftWord, 0},  {"b_name", ftWord, 0},   {"Event_name", ftWord, 0},
        {"Site_name", ftWord, 0}, {"Pos_mas", ftBlob, 0}, {"kom_name", ftMemo, 0}, {"rasmer", ftLargeint, 0},
        {"data", ftLargeint, 0},  {"result", ftWord, 0},  {"rnd", ftWord, 0},      {"info", ftWord, 0}};
    // Must stop the test on a mismatch, since the loop below indexes FieldDefs with the positions
    // of the expected list.
    ASSERT_EQ(games->FieldDefs().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(games->FieldDefs()[i].Name, expected[i].name);
        EXPECT_EQ(games->FieldDefs()[i].DataType, expected[i].type) << expected[i].name;
    }
    // Compares addresses: both spellings must lead to the same field object, not to two equal
    // ones.
    EXPECT_EQ(&games->FieldByName("KOM_NAME"), &games->FieldByName("kom_name"));
    EXPECT_THROW(games->FieldByName("nope"), EDatabaseError);
    auto players = Table("p_name");
    players->Open();
    EXPECT_EQ(players->FieldByName("name").DataType(), ftWideString);
    EXPECT_EQ(players->FieldByName("name").Size(), 150);
}

TEST_F(TableTest, UnknownIndexOrMissingNamesFailTheOpen) {
    // SetIndexName accepts an unknown name on a closed table; the name is checked when the table
    // opens.
    auto t = Table("p_name", "NoSuchIndex");
    try {
        t->Open();
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10325);
    }
    // A failed Open must leave the table closed, not half open.
    EXPECT_FALSE(t->Active());
    // A name made of blanks counts as no name.
    auto unnamed = Table("  ");
    EXPECT_THROW(unnamed->Open(), EDatabaseError);  // "Missing TableName property"
    auto missing = Table("NoSuchTable");
    EXPECT_THROW(missing->Open(), ENEVException);
    // Built without the helper, which would fill in DatabaseName.
    TNEVTable noDatabase;
    noDatabase.SetTableName("p_name");
    try {
        noDatabase.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "DatabaseName property is blank");
    }
}

// A Post that the engine rejects must not lose what the user typed: the caller can correct the
// values and post again, or cancel.
TEST_F(TableTest, AppendPostAndTheEngineErrorOfARejectedRecord) {
    auto players = Table("p_name", "IndexCode");
    players->Open();
    EXPECT_THROW(players->FieldByName("code").SetAsLargeInt(1), ENEVException);  // 10007: browsing
    AddPlayer(*players, 1, u"Первый");
    players->Append();
    // The new record has no number until it is stored.
    EXPECT_EQ(players->RecNo(), -1);
    players->FieldByName("code").SetAsLargeInt(1);
    players->FieldByName("name").SetAsWideString(u"Другой");
    try {
        players->Post();
        FAIL() << "a repeated code was stored";
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -8);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and lets further text follow.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Nevorate Engine Error # -8 Constraint unique 'C_Unique$code' violated.", 0),
                  0u)
            << e.what();
    }
    // Still inserting, with the values set.
    EXPECT_EQ(players->State(), dsInsert);
    EXPECT_EQ(players->FieldByName("name").AsWideString(), u"Другой");
    // Drops the unsaved record and returns to the one that was current before Append.
    players->Cancel();
    EXPECT_EQ(players->State(), dsBrowse);
    EXPECT_EQ(players->FieldByName("name").AsWideString(), u"Первый");
    EXPECT_EQ(players->RecordCount(), 1);
    EXPECT_EQ(players->RecNo(), 1);
}

// The bounds matter because a plain cast to 16 bits would store a wrong code silently: 65536 would
// become 0, 70000 would become 4464 and -1 would become 65535.
TEST_F(TableTest, WordFieldRefusesValuesOutsideItsRange) {
    auto players = Table("p_name", "IndexCode");
    players->Open();
    players->Append();
    for (int64_t bad : {70000LL, 65536LL, -1LL}) {
        try {
            players->FieldByName("code").SetAsLargeInt(bad);
            FAIL() << bad;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Value " + std::to_string(bad) + " is out of range for field 'code' (0 to 65535)");
        }
    }
    // A refused value leaves the field as it was, here null after Append.
    EXPECT_TRUE(players->FieldByName("code").IsNull());
    // The upper bound itself is allowed.
    players->FieldByName("code").SetAsLargeInt(65535);
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 65535);
}

TEST_F(TableTest, EditDeleteAndOrderChanges) {
    auto players = Table("p_name", "IndexCode");
    players->Open();
    // Added out of order, so that the index and not the order of insertion decides what First
    // finds. The expression u'0' + c yields one character, so c must stay between 0 and 9.
    for (int c : {3, 1, 2}) AddPlayer(*players, c, u"Игрок " + std::u16string(1, char16_t(u'0' + c)));
    players->First();
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 1);
    players->Edit();
    players->FieldByName("name").SetAsWideString(u"Переименован");
    players->Post();
    // Reopening reads the name back from storage and puts the table on its first record again,
    // code 1.
    players->Close();
    players->Open();
    EXPECT_EQ(players->FieldByName("name").AsWideString(), u"Переименован");
    players->Next();
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 2);
    // After a delete the following record becomes current, so the code read next is 3 and not 1.
    players->Delete();
    EXPECT_EQ(players->RecordCount(), 2);
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 3);  // the next record
    // Changing the index of an open table keeps the current record, not the position: code 3 was
    // second by code and becomes first by name.
    players->SetIndexName("IndexName");
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 3);  // "Игрок 3" before "Переименован"
    players->Last();
    // Standing on the last record is not yet the end; Eof is set by a Next that finds nothing
    // further.
    EXPECT_FALSE(players->Eof());
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 1);
    EXPECT_EQ(players->RecNo(), 2);
    players->Next();
    EXPECT_TRUE(players->Eof());
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 1);  // still the last record
    // Steps back from the last record, although Eof was set: from code 1 to code 3 in name order.
    players->Prior();
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 3);
}

// Edits are not locked against each other. Two tables may edit the same record, and the conflict
// is found when the second one posts: -4 if the record was changed meanwhile, -6 if it was
// deleted.
TEST_F(TableTest, PostingAnEditAfterAnotherDatasetChangedOrDeletedTheRecord) {
    auto mine = Table("p_name", "IndexCode");
    auto other = Table("p_name", "IndexCode");
    mine->Open();
    AddPlayer(*mine, 1, u"Первый");
    AddPlayer(*mine, 2, u"Второй");
    other->Open();
    mine->First();
    other->First();
    mine->Edit();
    mine->FieldByName("name").SetAsWideString(u"Мой");
    // Succeeds although the other table is already editing this record.
    other->Edit();
    other->FieldByName("name").SetAsWideString(u"Чужой");
    other->Post();
    try {
        mine->Post();
        FAIL() << "an edit overwrote another one";
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -4);
        EXPECT_STREQ(
            e.what(),
            "Nevorate Engine Error # -4 Error updating record - record was modified by another process");
    }
    // The refused edit is given up before moving; both tables then step from code 1 to code 2.
    mine->Cancel();
    mine->Next();
    other->Next();
    mine->Edit();
    mine->FieldByName("name").SetAsWideString(u"Мой");
    other->Delete();
    try {
        mine->Post();
        FAIL() << "an edit of a deleted record was stored";
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -6);
    }
    mine->Cancel();
    // The count already reflects the delete made through the other table, without reopening.
    EXPECT_EQ(mine->RecordCount(), 1);
}

TEST_F(TableTest, WalkGoesOnPastARecordAnotherDatasetDeleted) {
    auto mine = Table("p_name", "IndexCode");
    auto other = Table("p_name", "IndexCode");
    mine->Open();
    for (int c : {1, 2, 3}) AddPlayer(*mine, c, u"Игрок " + std::u16string(1, char16_t(u'0' + c)));
    other->Open();
    mine->First();
    mine->Next();
    ASSERT_EQ(mine->FieldByName("code").AsLargeInt(), 2);
    // Open left this table on code 1, so one step brings it to code 2, where the first table
    // stands.
    other->Next();
    other->Delete();
    // The current record no longer exists, so the move has to continue from its place in the
    // index: neither stopping at the end nor skipping code 3.
    mine->Next();
    ASSERT_FALSE(mine->Eof());
    EXPECT_EQ(mine->FieldByName("code").AsLargeInt(), 3);
    // Going back passes over the deleted code 2 and lands on code 1.
    mine->Prior();
    EXPECT_EQ(mine->FieldByName("code").AsLargeInt(), 1);
}

TEST_F(TableTest, BlobAndMemoFieldsThroughStreams) {
    auto games = Table("BParty", "IndexNomer");
    games->Open();
    games->Append();
    games->FieldByName("nomer").SetAsLargeInt(1);
    std::vector<uint8_t> bytes(5000);
    // The pattern passes through all 256 byte values, zero included, so a value treated as text or
    // ended at a zero byte would come back wrong.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    {
        // The inner block destroys the stream before Post, so no write stream is open on the field
        // when the record is stored.
        auto stream = games->CreateBlobStream(games->FieldByName("Pos_mas"), bomWrite);
        EXPECT_EQ(stream->Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
    }
    games->FieldByName("kom_name").SetAsWideString(u"Комментарий к партии");
    games->Post();
    // Post has put the table back to browsing, and a write stream needs a record being inserted or
    // edited.
    EXPECT_THROW(games->CreateBlobStream(games->FieldByName("Pos_mas"), bomWrite), ENEVException);  // 10111
    games->Close();
    games->Open();
    EXPECT_EQ(games->FieldByName("Pos_mas").AsBytes(), bytes);
    EXPECT_EQ(games->FieldByName("kom_name").AsWideString(), u"Комментарий к партии");
    // A field that was not set before Post stays null and does not turn into 0.
    EXPECT_TRUE(games->FieldByName("info").IsNull());
}

TEST_F(TableTest, KeySearchAndRangesInTheCurrentIndex) {
    auto players = Table("p_name", "IndexCode");
    players->Open();
    for (int c : {5, 2, 6, 1, 4, 3}) AddPlayer(*players, c, u"И" + std::u16string(1, char16_t(u'0' + c)));
    // Keys are handed over as pointers, so these variants stay alive while the search and the
    // range use them.
    TNEVVariant four, nine, two;
    four.SetAsWord(4);
    nine.SetAsWord(9);
    two.SetAsWord(2);
    ASSERT_TRUE(players->FindKey({&four}));
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 4);
    // A search that finds nothing returns false and leaves the position alone, so code 4 is still
    // current.
    EXPECT_FALSE(players->FindKey({&nine}));
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 4);
    EXPECT_THROW(players->FindKey({&four, &four, &four}), ENEVException);  // more values than columns
    // Both ends belong to the range: 2 to 4 gives the codes 2, 3 and 4, and the count covers just
    // these.
    players->SetRange({&two}, {&four});
    EXPECT_EQ(players->RecordCount(), 3);
    std::vector<int64_t> codes;
    for (players->First(); !players->Eof(); players->Next())
        codes.push_back(players->FieldByName("code").AsLargeInt());
    EXPECT_EQ(codes, (std::vector<int64_t>{2, 3, 4}));
    // Leaving the range also moves to the first record; the walk above had ended on code 4.
    players->CancelRange();
    EXPECT_EQ(players->RecordCount(), 6);
    EXPECT_EQ(players->FieldByName("code").AsLargeInt(), 1);
}

TEST_F(TableTest, RecordFilterCallbackAndFilterTexts) {
    auto players = Table("p_name", "IndexCode");
    players->Open();
    for (int c = 1; c <= 6; ++c) AddPlayer(*players, c, u"И" + std::u16string(1, char16_t(u'0' + c)));
    // Returning true keeps a record. The callback has no effect until SetFiltered(true); of the
    // codes 1 to 6 it then keeps 3 and 6.
    players->OnFilterRecord = [](TNEVDataSet& d) { return d.FieldByName("code").AsLargeInt() % 3 == 0; };
    players->SetFiltered(true);
    EXPECT_EQ(players->RecordCount(), 2);
    std::vector<int64_t> codes;
    for (players->First(); !players->Eof(); players->Next())
        codes.push_back(players->FieldByName("code").AsLargeInt());
    EXPECT_EQ(codes, (std::vector<int64_t>{3, 6}));
    players->SetFiltered(false);
    EXPECT_EQ(players->RecordCount(), 6);
    // Setting a filter text raises no error while filtering is off; switching it on does, even
    // though a callback is set as well.
    players->Filter = "code > 3";
    try {
        players->SetFiltered(true);
        FAIL() << "a filter text was accepted";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10320);
    }
}

TEST(TableCreateTest, DateAndTimeFieldsConvertBetweenEngineAndPlatformCounts) {
    TempDir dir;
    TNEVDatabase db;
    db.SetDatabaseName("dates");
    db.SetDatabaseFileName(dir.File("dates.bbp"));
    db.CreateDatabase();
    // Creating the file does not leave the database connected.
    EXPECT_FALSE(db.Connected());
    TNEVTable t;
    t.DatabaseName = "dates";
    t.SetTableName("Moments");
    // The definitions must be complete before CreateTable, which builds the table from them. Their
    // order gives the field positions used further down: id is 0, day is 1, clock is 2.
    t.AdvFieldDefs.AddFieldDef("id", aftInteger);
    t.AdvFieldDefs.AddFieldDef("day", aftDate);
    t.AdvFieldDefs.AddFieldDef("clock", aftTime);
    t.AdvFieldDefs.AddFieldDef("stamp", aftDateTime);
    t.AdvIndexDefs.AddIndexDef("IndexId", {"id"}, true);
    t.CreateTable();
    t.Open();
    EXPECT_EQ(t.FieldByName("day").DataType(), ftDate);
    t.Append();
    t.FieldByName("id").SetAsLargeInt(1);
    // 2024-02-29 is day 45351 of the platform's count (from 1899-12-30); 18:00 is 0.75 of a day.
    t.FieldByName("day").SetAsDateTime(45351.0);
    t.FieldByName("clock").SetAsDateTime(0.75);
    t.FieldByName("stamp").SetAsDateTime(45351.75);
    t.Post();
    t.Close();
    t.Open();
    EXPECT_DOUBLE_EQ(t.FieldByName("day").AsDateTime(), 45351.0);
    EXPECT_DOUBLE_EQ(t.FieldByName("clock").AsDateTime(), 0.75);
    EXPECT_DOUBLE_EQ(t.FieldByName("stamp").AsDateTime(), 45351.75);
    // The engine keeps day numbers from 0001-01-01 and milliseconds.
    TNEVVariant day, clock;
    // Reads the engine's own value by field position, without the conversion that AsDateTime
    // applies.
    t.GetFieldValue(day, 1, false);
    t.GetFieldValue(clock, 2, false);
    // 693594 is the number of 1899-12-30 when 0001-01-01 is day 1, so the stored day is 738945.
    EXPECT_EQ(day.AsNEVDate(), 45351 + 693594);
    // 0.75 of the 86400000 milliseconds in a day.
    EXPECT_EQ(clock.AsNEVTime(), 64800000);
    t.Close();
    db.Close();
    // The table is closed first, so the refusal comes from its existence and not from its being
    // open. An existing table is not overwritten.
    EXPECT_THROW(t.CreateTable(), ENEVException);  // exists already
}

// Defaults are filled in by Append and can be read at once, while the autoincrement number is
// given out by Post.
TEST(TableCreateTest, NewRecordsGetDefaultsAndAutoincrementValues) {
    TempDir dir;
    TNEVDatabase db;
    db.SetDatabaseName("defaults");
    db.SetDatabaseFileName(dir.File("defaults.bbp"));
    db.CreateDatabase();
    TNEVTable t;
    t.DatabaseName = "defaults";
    t.SetTableName("Counters");
    t.AdvFieldDefs.AddFieldDef("id", aftAutoIncInteger);
    auto fortyTwo = std::make_shared<TNEVVariant>();
    fortyTwo->SetAsInteger(42);
    t.AdvFieldDefs.AddFieldDef("amount", aftInteger).DefaultValue = fortyTwo;
    t.AdvFieldDefs.AddFieldDef("label", aftWideString, 20, true);
    t.CreateTable();
    t.Open();
    EXPECT_TRUE(t.FieldByName("label").Required());
    // The id is null until Post fills it, so requiring a value from the user would block each new
    // record.
    EXPECT_FALSE(t.FieldByName("id").Required());
    for (int i = 0; i < 3; ++i) {
        t.Append();
        EXPECT_EQ(t.FieldByName("amount").AsLargeInt(), 42);  // before anything is set
        EXPECT_TRUE(t.FieldByName("id").IsNull());
        // The refused Post keeps the record in its insert state, and the second Post below stores
        // it. It must not use up a number either: the ids still run 1, 2, 3.
        if (i == 1) {
            EXPECT_THROW(t.Post(), EDatabaseError);  // "Field 'label' must have a value"
        }
        t.FieldByName("label").SetAsWideString(u"№" + std::u16string(1, char16_t(u'0' + i)));
        t.Post();
        EXPECT_EQ(t.FieldByName("id").AsLargeInt(), i + 1);
    }
    EXPECT_EQ(t.LastAutoincValue("id"), 3);
}

// The parameter is the compression algorithm, so the same round trip runs once for each one listed
// below.
class CompressedBlobTest : public ::testing::TestWithParam<int> {};

TEST_P(CompressedBlobTest, ValuesComeBackThroughTheDecompressingStream) {
    TempDir dir;
    TNEVDatabase db;
    db.SetDatabaseName("compressed");
    db.SetDatabaseFileName(dir.File("compressed.bbp"));
    db.CreateDatabase();
    TNEVTable t;
    t.DatabaseName = "compressed";
    t.SetTableName("Games");
    t.AdvFieldDefs.AddFieldDef("id", aftInteger);
    TNEVAdvFieldDef& blob = t.AdvFieldDefs.AddFieldDef("Pos_mas", aftBlob);
    // The compression settings belong to the field definition and must be set before CreateTable.
    blob.BLOBCompressionAlgorithm = uint8_t(GetParam());
    blob.BLOBCompressionMode = 5;
    blob.BLOBBlockSize = 65536;
    t.CreateTable();
    t.Open();
    std::vector<std::vector<uint8_t>> values;
    // The first two sizes fit into one block of 65536 bytes; 204800 bytes need four, the last one
    // holding 8192.
    for (size_t size : {size_t(1), size_t(3991), size_t(200 * 1024)}) {
        std::vector<uint8_t> v(size);
        // Repeats a text of 13 characters and shifts it by 0, 1 or 2, changing the shift after 977
        // bytes. This compresses well but is not the same throughout, so mixed-up blocks would
        // show.
        for (size_t i = 0; i < size; ++i) v[i] = uint8_t("partie e4 e5 "[i % 13] + (i / 977) % 3);
        values.push_back(v);
        t.Append();
        t.FieldByName("id").SetAsLargeInt(int64_t(values.size()));
        auto stream = t.CreateBlobStream(t.FieldByName("Pos_mas"), bomWrite);
        stream->Write(v.data(), int64_t(v.size()));
        // Ends the write stream before the record is posted.
        stream.reset();
        t.Post();
    }
    t.Close();
    t.Open();
    size_t n = 0;
    // No index is set, and the walk is expected to follow the order of insertion, which pairs
    // record n with values[n].
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        ASSERT_LT(n, values.size());
        EXPECT_EQ(t.FieldByName("Pos_mas").AsBytes(), values[n]) << n;
    }
    EXPECT_EQ(n, values.size());
    // Table and database are closed before the file is measured, so nothing is still waiting to be
    // written.
    t.Close();
    db.Close();
    // Stored compressed: the file is far smaller than the 200 KB value alone.
    EXPECT_LT(std::filesystem::file_size(dir.File("compressed.bbp")), 120u * 1024);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, CompressedBlobTest,
                         ::testing::Values(int(acaZLIB), int(acaBZIP), int(acaPPM)));

}  // namespace
