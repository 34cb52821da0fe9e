/*
 * Exercises the engine's table cursor directly, below the dataset: walking and numbering records,
 * buffer layout, field conversion, constraints, BLOB streams, filters, ranges and projections.
 * Most tests take a fresh desktop file, add games through the store if they need rows, then open a
 * cursor on the same path. To write, a test prepares the lent buffer with InternalInitRecord,
 * fills it with SetFieldData and stores it with InternalPost. A table's refusal then shows in
 * FErrorCode, while a bad value or argument throws. To read, InternalFirst places the cursor
 * before the first record, and each GetRecordBuffer call moves it and fills the buffer that
 * GetFieldData reads.
 */
#include "engine/components/NEVLocalCursor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/components/NEVLocalBLOBStream.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using baselift::EngineDesktopStore;
using baselift::FieldValue;
using testing_support::OpenCursor;
using testing_support::TemplateFile;

// Games with these nomer values, appended in this order.
void AddGames(const std::string& path, const std::vector<int64_t>& nomers) {
    EngineDesktopStore store;
    store.SetFileName(path);
    store.Open();
    // No index is named because the append order matters to the callers: it becomes the physical
    // order that some tests check.
    auto& games = store.OpenTable("BParty", "");
    for (int64_t n : nomers) {
        games.Append();
        games.SetValue("nomer", FieldValue::Integer(n));
        games.Post();
    }
    // Ends the store's work on the file before the caller opens a session of its own on the same
    // path.
    store.Close();
}

// Field numbers are positions among the visible fields, the numbering that GetFieldData and
// SetFieldData take. A projection can change them, so a number must be looked up again after one.
int32_t FieldNo(OpenCursor& c, const std::string& name) {
    return c->FVisibleFieldDefs->GetDefNumberByName(name);
}

// Reads the lent buffer, so a GetRecordBuffer call must have returned grrOK before. The value is
// 64 bits wide because nomer reaches 4294967295, and the starting -1 is a value the field can
// never hold.
int64_t Nomer(OpenCursor& c) {
    int64_t v = -1;
    EXPECT_TRUE(c->GetFieldData(FieldNo(c, "nomer"), &v, c.Buffer()));
    return v;
}

struct Walked {
    int64_t nomer;
    TNEVPageItemID id;
};

// Collects the visible records in the cursor's current order, copying each id before the next step
// changes FCurrentRecordID. The buffer and the position are left at the end of the walk.
std::vector<Walked> WalkAll(OpenCursor& c) {
    std::vector<Walked> out;
    c->InternalFirst();
    while (c->GetRecordBuffer(grmNext) == grrOK) out.push_back({Nomer(c), c->FCurrentRecordID});
    // The loop stops on any result other than grrOK, so this tells a walk that reached the end
    // from one cut short by an error.
    EXPECT_TRUE(c->FLastPosition);
    return out;
}

// Orders ids by page first and by item only within one page: page 4 item 9 comes before page 5
// item 0.
bool IdBefore(const TNEVPageItemID& a, const TNEVPageItemID& b) {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.PageItemNo < b.PageItemNo;
}

class CursorTest : public ::testing::Test {
protected:
    TemplateFile file;
};

TEST_F(CursorTest, IndexNomerWalksInAscendingNomerWithTiesInRecordIdOrder) {
    // The largest 32-bit value shows that keys compare as unsigned: read as signed it would be -1
    // and come before 0. The repeated 3s and 5s are appended apart from each other to test the
    // order of ties.
    AddGames(file.Path(), {5, 3, 4294967295LL, 5, 0, 3, 5});
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    // An unknown index name raises nothing and falls back to physical order, so the test first
    // makes sure that the index was found.
    ASSERT_NE(c->FIndexID, -1);
    const std::vector<Walked> walked = WalkAll(c);
    ASSERT_EQ(walked.size(), 7u);
    std::vector<int64_t> nomers;
    for (const Walked& w : walked) nomers.push_back(w.nomer);
    EXPECT_EQ(nomers, (std::vector<int64_t>{0, 3, 3, 5, 5, 5, 4294967295LL}));
    for (size_t i = 1; i < walked.size(); ++i)
        if (walked[i].nomer == walked[i - 1].nomer) {
            EXPECT_TRUE(IdBefore(walked[i - 1].id, walked[i].id)) << i;
        }
    // Past the end the cursor stays at the end; from there grmPrior gives the last record.
    EXPECT_EQ(c->GetRecordBuffer(grmNext), grrEOF);
    // InternalLast stands past the last record, not on it, which is why a step back is needed to
    // read that record.
    c->InternalLast();
    ASSERT_EQ(c->GetRecordBuffer(grmPrior), grrOK);
    EXPECT_EQ(Nomer(c), 4294967295LL);
}

TEST_F(CursorTest, UnknownIndexNameGivesPhysicalOrder) {
    AddGames(file.Path(), {5, 3, 9});
    OpenCursor c(file.Path(), "BParty", "NoSuchIndex");
    // The cursor accepts a wrong name quietly, whereas the store's OpenTable throws for one. In a
    // table that started empty, physical order is append order: 5, 3, 9.
    EXPECT_EQ(c->FIndexID, -1);
    const std::vector<Walked> walked = WalkAll(c);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked[0].nomer, 5);
    EXPECT_EQ(walked[1].nomer, 3);
    EXPECT_EQ(walked[2].nomer, 9);
    EXPECT_TRUE(IdBefore(walked[0].id, walked[1].id) && IdBefore(walked[1].id, walked[2].id));
}

TEST_F(CursorTest, RecordNumbersInIndexOrder) {
    AddGames(file.Path(), {30, 10, 20});
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    EXPECT_EQ(c->GetRecordCount(), 3);
    c->InternalFirst();
    // No record has been fetched yet, so there is no number to give.
    EXPECT_EQ(c->GetRecNo(), -1);
    ASSERT_EQ(c->GetRecordBuffer(grmNext), grrOK);
    EXPECT_EQ(c->GetRecNo(), 1);
    ASSERT_EQ(c->GetRecordBuffer(grmNext), grrOK);
    // The numbers follow the index and not the append order: 20 was stored third but is number 2
    // of 10, 20, 30.
    EXPECT_EQ(Nomer(c), 20);
    EXPECT_EQ(c->GetRecNo(), 2);
    // Beyond the count: the last record.
    c->SetRecNo(100);
    // SetRecNo chooses the record, and this grmCurrent read brings it into the buffer that Nomer
    // looks at.
    ASSERT_EQ(c->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(Nomer(c), 30);
    EXPECT_EQ(c->GetRecNo(), 3);
    c->SetRecNo(1);
    ASSERT_EQ(c->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(Nomer(c), 10);
}

TEST_F(CursorTest, RecordBufferLayout) {
    OpenCursor c(file.Path(), "p_name", "IndexCode");
    // Null bitmap (1 byte), code (Word, 2), name (WideChar 150: 302).
    const int32_t m = 1 + 2 + 302;
    EXPECT_EQ(c->FFieldValuesOffset, 1);
    // With m = 305, the values fill bytes 1 to 304 and the bookmark takes the seven bytes from
    // 305. The name's 302 bytes are 150 characters of two bytes plus a terminator. The table has
    // no calculated fields, so their offset, 312, is also the size of the whole buffer. The key
    // data of a key buffer starts at the same 305.
    EXPECT_EQ(c->FBookmarkOffset, m);
    EXPECT_EQ(c->FKeyOffset, m);
    EXPECT_EQ(c->FRecordSize, m + 7);
    EXPECT_EQ(c->FRecordBufferSize, m + 7);
    EXPECT_EQ(c->FCalculatedFieldsOffset, m + 7);
    EXPECT_EQ(c->FKeyBufferSize, m + 6);
    // A new record: every field null; the post stores its id and flag 3 in the bookmark.
    c->InternalInitRecord(c.Buffer(), true);
    // A set bit in the bitmap means null. The whole byte is filled, although p_name has only two
    // fields.
    EXPECT_EQ(c.Buffer()[0], 0xFF);
    const uint16_t code = 7;
    c->SetFieldData(0, &code, c.Buffer());
    const std::u16string name = u"Петров";
    std::vector<char16_t> text(name.begin(), name.end());
    // SetFieldData gets a bare pointer and no length, so the text must carry its own terminating
    // zero.
    text.push_back(0);
    c->SetFieldData(1, text.data(), c.Buffer());
    c->InternalPost(true);
    ASSERT_EQ(c->FErrorCode, 0) << c->FErrorMessage;
    EXPECT_EQ(c->BookmarkFlag(c.Buffer()), kNEVBookmarkInserted);
    const TNEVPageItemID id = c->BookmarkRecordID(c.Buffer());
    // The bookmark written into the buffer and the cursor's own position must both name the record
    // just inserted.
    EXPECT_EQ(id.PageNo, c->FCurrentRecordID.PageNo);
    EXPECT_EQ(id.PageItemNo, c->FCurrentRecordID.PageItemNo);
}

TEST_F(CursorTest, TextValuesAndTheirLimits) {
    OpenCursor c(file.Path(), "p_name", "IndexCode");
    c->InternalInitRecord(c.Buffer(), true);
    TNEVVariant value;
    // The longest text the field takes. With 151 characters the call must throw, not cut the text
    // short.
    value.SetAsWideString(std::u16string(150, u'Ж'));
    c->SetFieldValue(value, 1, nullptr, false);
    TNEVVariant back;
    c->GetFieldValue(back, 1, false);
    EXPECT_EQ(back.AsWideString(), std::u16string(150, u'Ж'));
    value.SetAsWideString(std::u16string(151, u'Ж'));
    try {
        c->SetFieldValue(value, 1, nullptr, false);
        FAIL() << "a 151-character text went into a 150-character field";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20056);
        EXPECT_EQ(std::string(e.what()), "Buffer size exceeded - Native error: 20056");
    }
    // An empty text is stored as null.
    const char16_t empty[1] = {0};
    c->SetFieldData(1, empty, c.Buffer());
    // With a null destination GetFieldData copies nothing and only tells whether the field has a
    // value.
    EXPECT_FALSE(c->GetFieldData(1, nullptr, c.Buffer()));
    // p_name has fields 0 and 1, so 2 is the first number out of range.
    EXPECT_THROW(c->GetFieldData(2, nullptr, c.Buffer()), ENEVException);  // 10005
}

TEST_F(CursorTest, NarrowedIntegersRefuseValuesTheFieldCannotHold) {
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    c->InternalInitRecord(c.Buffer(), true);
    const int32_t nomer = FieldNo(c, "nomer"), result = FieldNo(c, "result");
    int64_t wide = 4294967295LL;
    c->SetFieldData(nomer, &wide, c.Buffer());
    int64_t back = 0;
    ASSERT_TRUE(c->GetFieldData(nomer, &back, c.Buffer()));
    EXPECT_EQ(back, 4294967295LL);
    // Cut to 32 bits, these would be stored as 0, 705032704 and 4294967295. The last one equals
    // the value already in the field, so only the exception can show that -1 was refused.
    for (int64_t bad : {4294967296LL, 5000000000LL, -1LL}) {
        try {
            c->SetFieldData(nomer, &bad, c.Buffer());
            FAIL() << bad << " went into a Cardinal field";
        } catch (const std::exception& e) {
            // The message must name both the refused value and the field, so a user can find the
            // wrong entry.
            EXPECT_NE(std::string(e.what()).find(std::to_string(bad)), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("'nomer'"), std::string::npos) << e.what();
        }
    }
    ASSERT_TRUE(c->GetFieldData(nomer, &back, c.Buffer()));
    EXPECT_EQ(back, 4294967295LL);  // the refused values left the field alone
    // The one-byte field result is passed as a 16-bit value, so 256 can reach the check. Cut to a
    // byte it would become 0.
    const uint16_t byteValue = 255, tooBig = 256;
    c->SetFieldData(result, &byteValue, c.Buffer());
    EXPECT_THROW(c->SetFieldData(result, &tooBig, c.Buffer()), std::exception);
    uint16_t got = 0;
    ASSERT_TRUE(c->GetFieldData(result, &got, c.Buffer()));
    EXPECT_EQ(got, 255);
}

TEST_F(CursorTest, DuplicateUniqueValueGivesOutcomeMinus8AndKeepsTheTable) {
    OpenCursor c(file.Path(), "p_name", "IndexCode");
    auto post = [&](uint16_t code, const std::u16string& name) {
        c->InternalInitRecord(c.Buffer(), true);
        c->SetFieldData(0, &code, c.Buffer());
        std::vector<char16_t> text(name.begin(), name.end());
        text.push_back(0);
        c->SetFieldData(1, text.data(), c.Buffer());
        c->InternalPost(true);
    };
    post(5, u"Первый");
    ASSERT_EQ(c->FErrorCode, 0);
    // Same code, new name: the code constraint refuses it. InternalPost does not throw here, so
    // the caller must look at FErrorCode.
    post(5, u"Второй");
    EXPECT_EQ(c->FErrorCode, -8);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // and any text after the sentence is allowed.
    EXPECT_EQ(c->FErrorMessage.rfind("Constraint unique 'C_Unique$code' violated. Duplicate found.", 0), 0u)
        << c->FErrorMessage;
    // The code is new this time and only the name repeats, which shows that each constraint is
    // checked by itself.
    post(6, u"Первый");
    EXPECT_EQ(c->FErrorCode, -8);
    EXPECT_NE(c->FErrorMessage.find("C_Unique$name"), std::string::npos) << c->FErrorMessage;
    // Neither refused record left anything behind.
    EXPECT_EQ(c->GetRecordCount(), 1);
}

TEST_F(CursorTest, SecondWriteStreamOnOneBlobFieldIsRefused) {
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    c->InternalInitRecord(c.Buffer(), true);
    const int32_t pos = FieldNo(c, "Pos_mas");
    const TNEVBlobStreamRecord inserted{.ToInsert = true, .ToEdit = false, .CanDoGetRecordBuffer = true};
    TNEVLocalBLOBStream* first = c->InternalCreateBlobStream(inserted, bomWrite, pos);
    // The test never deletes the streams it gets: the cursor tracks them in FBLOBStreams until the
    // field is closed.
    ASSERT_NE(first, nullptr);
    try {
        c->InternalCreateBlobStream(inserted, bomReadWrite, pos);
        FAIL() << "a second write stream was opened";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10115);
        EXPECT_NE(std::string(e.what()).find("BLOB field already opened. FieldNo = 5, FieldName = Pos_mas"),
                  std::string::npos)
            << e.what();
    }
    // Reading beside the writer is allowed; a read stream refuses writes.
    TNEVLocalBLOBStream* reader = c->InternalCreateBlobStream(inserted, bomRead, pos);
    ASSERT_NE(reader, nullptr);
    EXPECT_THROW(reader->Write("x", 1), ENEVException);
    const char bytes[] = "position";
    EXPECT_EQ(first->Write(bytes, 8), 8);
    // Closes the writer and the reader of this field together, as the empty list below shows, so
    // neither pointer is used again. It must come before the post, because only closing moves the
    // written bytes into the record.
    c->InternalCloseBLOB(pos);
    EXPECT_TRUE(c->FBLOBStreams.empty());
    EXPECT_TRUE(c->GetFieldData(pos, nullptr, c.Buffer()));  // the value moved into the record
    c->InternalPost(true);
    EXPECT_EQ(c->FErrorCode, 0) << c->FErrorMessage;
}

TEST_F(CursorTest, RecordFilterCallbackRestrictsTheViewAndFilterTextsAreRefused) {
    AddGames(file.Path(), {1, 2, 3, 4, 5, 6});
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    const int32_t nomer = FieldNo(c, "nomer");
    // The callback gets the record under test as a buffer and reads it through the same cursor, so
    // what it captures must outlive the filter. A null nomer makes GetFieldData return false,
    // which hides the record.
    c->SetFilterRecord([&](const uint8_t* record) {
        int64_t v = 0;
        return c->GetFieldData(nomer, &v, record) && v % 2 == 0;
    });
    EXPECT_TRUE(c->IsViewRestricted());
    // The count covers visible records only: 2, 4 and 6 out of six.
    EXPECT_EQ(c->GetRecordCount(), 3);
    std::vector<int64_t> seen;
    for (const Walked& w : WalkAll(c)) seen.push_back(w.nomer);
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 4, 6}));
    try {
        c->ActivateFilters("nomer > 3", false, false);
        FAIL() << "a filter text was accepted";
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10320);
        EXPECT_NE(std::string(e.what()).find("filter expressions are not supported"), std::string::npos);
    }
    // The current record of a view that hides it cannot be read.
    c->InternalFirst();
    ASSERT_EQ(c->GetRecordBuffer(grmNext), grrOK);
    // The first record visible through the even filter is 2. Its id is kept so that the cursor can
    // be put back on it once a new filter hides it.
    const TNEVPageItemID two = c->FCurrentRecordID;
    c->SetFilterRecord([&](const uint8_t* record) {
        int64_t v = 0;
        return c->GetFieldData(nomer, &v, record) && v != 2;
    });
    // The position is set by id without fetching the record, so it is the grmCurrent read that
    // meets the filter and answers grrError.
    c->SetCurrentRecordID(two);
    c->SetPosition(false, false);
    EXPECT_EQ(c->GetRecordBuffer(grmCurrent), grrError);
    // An empty callback removes the filter. The position has not moved, so the same read now
    // succeeds.
    c->SetFilterRecord({});
    EXPECT_EQ(c->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(c->GetRecordCount(), 6);
}

TEST_F(CursorTest, RangesDistinctViewsAndSearches) {
    AddGames(file.Path(), {5, 1, 3, 3, 2, 5, 4, 3});
    OpenCursor c(file.Path(), "BParty", "IndexNomer");
    const int32_t nomer = FieldNo(c, "nomer");
    // Key buffers come from the cursor and belong to the test, which must give them back with
    // FreeRecordBuffer.
    uint8_t* from = c->AllocateKeyRecordBuffer();
    uint8_t* to = c->AllocateKeyRecordBuffer();
    c->InternalInitKeyBuffer(from);
    c->InternalInitKeyBuffer(to);
    int64_t low = 2, high = 4;
    // A key buffer takes field values just as a record buffer does, including the conversion from
    // the 64-bit value.
    c->SetFieldData(nomer, &low, from);
    c->SetFieldData(nomer, &high, to);
    // The first flag leaves the lower bound in and the second leaves the upper bound out. Of 1, 2,
    // 3, 3, 3, 4, 5, 5 this keeps 2, 3, 3, 3.
    c->ApplyRange(from, to, false, true, 1, 1);  // 2 <= nomer < 4
    EXPECT_EQ(c->GetRecordCount(), 4);
    std::vector<int64_t> seen;
    for (const Walked& w : WalkAll(c)) seen.push_back(w.nomer);
    EXPECT_EQ(seen, (std::vector<int64_t>{2, 3, 3, 3}));
    // Record numbers count the visible records in index order.
    c->InternalFirst();
    c->GetRecordBuffer(grmNext);
    c->GetRecordBuffer(grmNext);
    // This is the first 3: second within the range, but third in the whole index.
    EXPECT_EQ(c->GetRecNo(), 2);
    c->ResetRange();
    EXPECT_EQ(c->GetRecordCount(), 8);

    c->ApplyDistinct({"nomer"}, {"ASC"}, {"CASE"});
    // One record stays for each value: eight games hold five different numbers.
    EXPECT_EQ(c->GetRecordCount(), 5);
    seen.clear();
    for (const Walked& w : WalkAll(c)) seen.push_back(w.nomer);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // The distinct view is undone by hand, both its field count and its record bitmap, before the
    // searches below.
    c->FDistinctFieldCount = 0;
    c->DisableRecordBitmap();

    TNEVVariant three;
    three.SetAsCardinal(3);
    // Three games have nomer 3 and any of them is a match, so the test checks the value and not
    // the record.
    ASSERT_TRUE(c->Locate({"nomer"}, {&three}, false, false));
    ASSERT_EQ(c->GetRecordBuffer(grmCurrent), grrOK);
    EXPECT_EQ(Nomer(c), 3);
    TNEVVariant nine;
    nine.SetAsCardinal(9);
    EXPECT_FALSE(c->Locate({"nomer"}, {&nine}, false, false));
    // Games with 3, 4 and 5 satisfy the first condition. The largest nomer is 5, so none satisfies
    // the second.
    EXPECT_TRUE(c->IsAnyRecordMatchCondition("nomer", 4 /* >= */, three));
    EXPECT_FALSE(c->IsAnyRecordMatchCondition("nomer", 2 /* > */, nine));
    c->FreeRecordBuffer(from);
    c->FreeRecordBuffer(to);
}

TEST_F(CursorTest, BatchUpdatesAreAppliedOrDroppedTogether) {
    OpenCursor c(file.Path(), "p_name", "IndexCode");
    auto post = [&](uint16_t code) {
        c->InternalInitRecord(c.Buffer(), true);
        c->SetFieldData(0, &code, c.Buffer());
        // Names are unique as well, so each one is built from its code: 1 gives И1. One digit is
        // added, so codes must stay below 10.
        const char16_t name[] = {u'И', char16_t(u'0' + code), 0};
        c->SetFieldData(1, name, c.Buffer());
        c->InternalPost(true);
        ASSERT_EQ(c->FErrorCode, 0) << c->FErrorMessage;
    };
    c->BeginBatchUpdate();
    post(1);
    post(2);
    c->EndBatchUpdate();
    // The post inside this batch succeeds with error code 0. Cancelling afterwards drops record 3
    // but must not touch the batch already ended.
    c->BeginBatchUpdate();
    post(3);
    c->CancelBatchUpdate();
    c->CloseTable();
    // A second cursor with its own session counts the records, so the result does not rest on what
    // the first cursor remembers.
    OpenCursor reopened(file.Path(), "p_name", "IndexCode");
    EXPECT_EQ(reopened->GetRecordCount(), 2);
}

TEST_F(CursorTest, TemporaryTableRefusesEditsAndDeletes) {
    AddGames(file.Path(), {1});
    TNEVLocalSessionSettings settings;
    settings.FileName = file.Path();
    // Declared before the cursor because the cursor keeps a pointer to it: locals are destroyed in
    // reverse order, so the cursor goes first.
    TNEVLocalSession session(settings);
    session.Connect();
    TNEVCursorSettings temporary;
    // BParty is an ordinary stored table here. The setting alone makes the cursor refuse changes.
    temporary.Temporary = true;
    TNEVLocalCursor c(&session, "BParty", temporary);
    c.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    c.InternalInitFieldDefs();
    uint8_t* buffer = c.AllocateRecordBuffer();
    c.FCurrentRecordBuffer = buffer;
    c.InternalFirst();
    ASSERT_EQ(c.GetRecordBuffer(grmNext), grrOK);
    // Gives the buffer the id of the record just fetched, so the edit and the delete below are
    // refused for a record that exists.
    c.SetBookmark(buffer, c.FCurrentRecordID, kNEVBookmarkRead);
    c.InternalEdit();
    // Edit and delete report their refusals through FErrorCode, each with a code of its own, and
    // the record is still counted afterwards.
    EXPECT_EQ(c.FErrorCode, -9);
    c.InternalDelete();
    EXPECT_EQ(c.FErrorCode, -10);
    EXPECT_EQ(c.GetRecordCount(), 1);
    c.FreeRecordBuffer(buffer);
}

TEST(CursorWidenedTypesTest, ShortintSingleAndExtendedCrossTheInterfaceWidened) {
    testing_support::TempDir dir;
    const std::string path = dir.File("widened.bbp");
    {
        // The inner block destroys the table and then the database before the cursor opens the
        // file.
        TNEVDatabase db;
        db.SetDatabaseName("widened");
        db.SetDatabaseFileName(path);
        db.CreateDatabase();
        TNEVTable t;
        // The table is tied to its database by this name, so it must equal the one given to db.
        t.DatabaseName = "widened";
        t.SetTableName("Numbers");
        t.AdvFieldDefs.AddFieldDef("small", aftShortint);
        t.AdvFieldDefs.AddFieldDef("single", aftSingle);
        t.AdvFieldDefs.AddFieldDef("extended", aftExtended);
        t.CreateTable();
    }
    OpenCursor c(path, "Numbers");
    // One bitmap byte, then 1, 4 and 10 bytes for the three fields, so the bookmark starts at 16.
    // The wider types used below exist only at the interface.
    EXPECT_EQ(c->FBookmarkOffset, 1 + 1 + 4 + 10);  // stored sizes
    c->InternalInitRecord(c.Buffer(), true);
    // The lowest Shortint, passed as 16 bits. Single and Extended both travel as double.
    const int16_t small = -128;
    const double single = 1.5, extended = 1.0 / 3.0;
    c->SetFieldData(0, &small, c.Buffer());
    c->SetFieldData(1, &single, c.Buffer());
    c->SetFieldData(2, &extended, c.Buffer());
    int16_t smallBack = 0;
    double singleBack = 0, extendedBack = 0;
    ASSERT_TRUE(c->GetFieldData(0, &smallBack, c.Buffer()));
    ASSERT_TRUE(c->GetFieldData(1, &singleBack, c.Buffer()));
    ASSERT_TRUE(c->GetFieldData(2, &extendedBack, c.Buffer()));
    EXPECT_EQ(smallBack, -128);
    // 1.5 is exact in a Single, so plain equality is right. A third is not exact in binary, so the
    // check below allows a few last-place units.
    EXPECT_EQ(singleBack, 1.5);
    EXPECT_DOUBLE_EQ(extendedBack, 1.0 / 3.0);
    // Cut to one byte, -129 would turn into 127, so it has to be refused before it is narrowed.
    const int16_t tooSmall = -129;
    EXPECT_THROW(c->SetFieldData(0, &tooSmall, c.Buffer()), std::exception);
    // The engine's own value keeps the stored type.
    TNEVVariant v;
    c->GetFieldValue(v, 1, false);
    EXPECT_EQ(v.DataType(), bftSingle);
    EXPECT_EQ(v.AsSingle(), 1.5f);
}

TEST_F(CursorTest, ProjectionRenamesAndReordersTheVisibleFields) {
    OpenCursor c(file.Path(), "p_name", "IndexCode");
    // The two lists go in pairs, a field and its new name, so a name without a partner is refused.
    // So are an empty projection and an unknown field, and the cursor remains usable after all
    // three.
    EXPECT_THROW(c->ApplyProjection({"name"}, {}), ENEVException);    // 10321
    EXPECT_THROW(c->ApplyProjection({}, {}), ENEVException);          // 10322
    EXPECT_THROW(c->ApplyProjection({"nope"}, {""}), ENEVException);  // 10323
    // An empty new name keeps the field's own, and a field may appear twice. The second code asks
    // for the name "name", which the first entry already has, so it becomes name_1.
    c->ApplyProjection({"name", "code", "code"}, {"", "", "name"});
    ASSERT_EQ(c->VisibleFieldCount(), 3);
    EXPECT_EQ(c->VisibleFieldDef(0)->Name(), "name");
    EXPECT_EQ(c->VisibleFieldDef(1)->Name(), "code");
    EXPECT_EQ(c->VisibleFieldDef(2)->Name(), "name_1");
    // The reference leads back to the stored field: code is field 0 of p_name, although it is
    // shown here at position 2.
    EXPECT_EQ(c->VisibleFieldDef(2)->FieldNoReference(), 0);
}

}  // namespace
