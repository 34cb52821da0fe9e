// Table data operations on the tables of the empty desktop file: inserts
// refused by the unique constraints leave nothing behind, the position
// after a delete, the stored record count after every change, updates and
// their index maintenance, reopening, emptying, renaming and deleting
// tables, adding and deleting indexes, and the exclusive open.

#include <optional>

#include "engine/tables/RecordIndex.h"
#include "tests/support/FileFaultInjection.h"
#include "tests/engine/tables/TableDataTestSupport.h"

namespace {

using namespace tabledata_test;
using testing_support::TempDir;

// Decimal digits are ASCII, so widening each char by itself gives correct UTF-16.
std::u16string Digits(unsigned value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

class TableDataTest : public ::testing::Test {
protected:
    // Each test starts from a freshly created file of its own, so no test depends on records left
    // by another.
    void SetUp() override {
        FPath = FDir.File("t.bbp");
        NEVCreateDesktopTemplate(FPath);
    }

    static int64_t IndexEntries(OpenTable& table, int32_t indexNo) {
        // `indexNo` is the position in the index definitions, while OpenIndex wants the object ID,
        // hence the lookup. The entries are counted in the tree itself, so a test can compare them
        // with the record count and find an index that missed a change.
        TNEVBaseIndexManager& indexes = *table.Table->IndexManager();
        auto& index = static_cast<TNEVBTreeRecordIndex&>(
            indexes.OpenIndex(indexes.IndexDefs().GetIndexDef(indexNo).ObjectID()));
        return index.GetEntryCount(table.Session.FSessionID);
    }

    // The records in the order of the cursor (physical or its index), by code.
    static std::vector<uint16_t> Codes(OpenTable& table) {
        std::vector<uint16_t> codes;
        // First places the cursor before the first record, so the first grmNext delivers that
        // record and the loop skips none. An empty table gives an empty list.
        table.Cursor->First();
        while (table.Table->GetRecordBuffer(*table.Cursor, grmNext) == grrOK)
            codes.push_back(table.Get<uint16_t>("code"));
        return codes;
    }

    // Moves the cursor onto the record with that code.
    static void MoveTo(OpenTable& table, uint16_t code) {
        // Searches from the start in the cursor's current order and stops at the first match, with
        // that record in the buffer, ready for an edit or a delete.
        table.Cursor->First();
        while (table.Table->GetRecordBuffer(*table.Cursor, grmNext) == grrOK)
            if (table.Get<uint16_t>("code") == code) return;
        // FAIL returns from this helper only: the calling test goes on, with its cursor past the
        // last record.
        FAIL() << "no record with code " << code;
    }

    // The header's WriteChangesState byte as the file holds it (2: clean).
    int StoredWriteChangesState() const {
        // Read from the file and not through a page manager, so the result is what was really
        // written. A file too short to hold the byte gives -1, which is no clean state.
        const std::string header = testing_support::ReadAll(FPath).substr(0, 76);
        return header.size() > 42 ? uint8_t(header[42]) : -1;
    }

    // Tests keep their databases in local variables, so these are closed before the fixture's
    // directory object is destroyed.
    TempDir FDir;
    std::string FPath;
};

TEST_F(TableDataTest, DuplicateNameOrCodeIsRefusedAndLeavesTheTableUnchanged) {
    OpenTable players(FPath, "p_name");
    ASSERT_TRUE(players.InsertName(1, u"Ivanov"));
    ASSERT_TRUE(players.InsertName(2, u"Petrov"));
    // A copy of the whole most-updated file, compared byte for byte after the refusals: a stored
    // count or any other value in it changed by a refused insert would show.
    const std::vector<uint8_t> mostUpdated =
        players.Table->MostUpdatedFile()->ReadAll(kNEVSystemSessionID, true);

    // Each refused insert breaks just one constraint: here code 3 is new and the name is taken, in
    // the next one the name is new and code 2 is taken.
    EXPECT_NEV_ERROR(players.InsertName(3, u"Ivanov"), 30320,
                     "Constraint unique 'C_Unique$name' violated. Duplicate found.");
    EXPECT_NEV_ERROR(players.InsertName(2, u"Sidorov"), 30320,
                     "Constraint unique 'C_Unique$code' violated. Duplicate found.");

    EXPECT_EQ(players.Table->InternalGetRecordCount(*players.Cursor), 2);
    // Index 0 is on the code and index 1 on the name. If the first refused insert had entered its
    // new code 3 before the name was refused, index 0 would have three entries here.
    EXPECT_EQ(IndexEntries(players, 0), 2);
    EXPECT_EQ(IndexEntries(players, 1), 2);
    EXPECT_EQ(players.Table->MostUpdatedFile()->ReadAll(kNEVSystemSessionID, true), mostUpdated);
    EXPECT_EQ(Codes(players), (std::vector<uint16_t>{1, 2}));
    // A name that differs only after the indexed prefix is not a duplicate.
    EXPECT_TRUE(players.InsertName(3, u"Ivanovskiy-Petrovskiy"));
}

TEST_F(TableDataTest, FirstInsertIntoAnEmptyTableNeverFailsTheUniqueTest) {
    OpenTable events(FPath, "Event");
    // With RaiseException off, a violation comes back as false, so the same check can be used for
    // the passing and the failing case.
    const TNEVDiskTableData::ConstraintCheck insertCheck{.CheckUniqueIndexes = true, .RaiseException = false};
    // The record is not stored yet, so it has no real record ID (page -1) and no earlier buffer to
    // compare with.
    EXPECT_TRUE(events.Table->CheckConstraints(events.Session.FSessionID, events.Buffer(), TNEVPageItemID{-1, 0},
                                               nullptr, insertCheck));
    EXPECT_TRUE(events.InsertName(7, u"Open"));
    // The buffer still holds the record just inserted, so checking it as a new record finds its
    // own values already in the unique indexes.
    EXPECT_FALSE(events.Table->CheckConstraints(events.Session.FSessionID, events.Buffer(), TNEVPageItemID{-1, 0},
                                                nullptr, insertCheck))
        << "the same record again fails without raising";
}

TEST_F(TableDataTest, EveryChangeWritesTheStoredRecordCount) {
    OpenTable sites(FPath, "Site");
    for (uint16_t code = 1; code <= 3; ++code) {
        ASSERT_TRUE(sites.InsertName(code, u"Place " + Digits(code)));
        // Outside a batch or a transaction each insert commits by itself, so the stored count
        // follows after each one: 1, 2, 3.
        EXPECT_EQ(sites.StoredRecordCount(), code);
    }
    MoveTo(sites, 2);
    // The order matters: stand on the record, begin the edit, change fields in the buffer, then
    // UpdateRecord stores them for that record.
    sites.Cursor->BeginEdit();
    sites.SetText("name", u"Renamed");
    ASSERT_TRUE(sites.Table->UpdateRecord(*sites.Cursor));
    // An update keeps the number of records, so the stored count must stay 3; only the delete
    // below brings it to 2.
    EXPECT_EQ(sites.StoredRecordCount(), 3);
    ASSERT_TRUE(sites.Table->DeleteRecord(*sites.Cursor));
    EXPECT_EQ(sites.StoredRecordCount(), 2);
    // Both trees must lose the deleted record's entry, including the one for the name that was
    // changed just before.
    EXPECT_EQ(IndexEntries(sites, 0), 2);
    EXPECT_EQ(IndexEntries(sites, 1), 2);
}

TEST_F(TableDataTest, DeletePositionsOnTheFollowingRecordOrBeforeTheFirst) {
    OpenTable events(FPath, "Event");
    for (uint16_t code : {10, 20, 30}) ASSERT_TRUE(events.InsertName(code, u"Event " + Digits(code)));

    // The three deletes cover the three cases: from 10, 20, 30 deleting 20 leaves the cursor on
    // 30, deleting 30 at the end steps back to 10, and deleting 10 leaves nothing to stand on.
    MoveTo(events, 20);
    ASSERT_TRUE(events.Table->DeleteRecord(*events.Cursor));
    EXPECT_FALSE(events.Cursor->FirstPosition());
    EXPECT_FALSE(events.Cursor->LastPosition());
    // grmCurrent reads the record at the position the delete left, without a move, so the code
    // shows where the cursor really stands.
    ASSERT_EQ(events.Table->GetRecordBuffer(*events.Cursor, grmCurrent), grrOK);
    EXPECT_EQ(events.Get<uint16_t>("code"), 30) << "on the following record";

    ASSERT_TRUE(events.Table->DeleteRecord(*events.Cursor));
    ASSERT_EQ(events.Table->GetRecordBuffer(*events.Cursor, grmCurrent), grrOK);
    EXPECT_EQ(events.Get<uint16_t>("code"), 10) << "no following record: on the one before";

    // With no record left the cursor goes before the first position, and a following grmNext
    // reports the end of the file and not an error.
    ASSERT_TRUE(events.Table->DeleteRecord(*events.Cursor));
    EXPECT_TRUE(events.Cursor->FirstPosition()) << "the last record gone: before the first";
    EXPECT_EQ(events.Table->GetRecordBuffer(*events.Cursor, grmNext), grrEOF);
    EXPECT_EQ(events.StoredRecordCount(), 0);
}

TEST_F(TableDataTest, DeleteInIndexOrderFindsTheNextByKey) {
    OpenTable events(FPath, "Event");
    // Inserted out of order, so that the sorted list expected below can come only from the index
    // and not from the order of insertion.
    for (uint16_t code : {30, 10, 20}) ASSERT_TRUE(events.InsertName(code, u"Event " + Digits(code)));
    // The cursor is given the index's object ID, not its position in the definitions. From here on
    // First, grmNext and the delete follow the code index.
    events.Cursor->SetIndexID(events.Table->IndexManager()->IndexDefs().GetIndexDef(0).ObjectID());
    EXPECT_EQ(Codes(events), (std::vector<uint16_t>{10, 20, 30}));
    MoveTo(events, 10);
    ASSERT_TRUE(events.Table->DeleteRecord(*events.Cursor));
    // After key 10 is gone, the next larger key is 20, and the cursor must stand on its record.
    ASSERT_EQ(events.Table->GetRecordBuffer(*events.Cursor, grmCurrent), grrOK);
    EXPECT_EQ(events.Get<uint16_t>("code"), 20);
}

TEST_F(TableDataTest, UpdateRefusedByAConstraintAndUpdateKeepingTheKey) {
    OpenTable players(FPath, "p_name");
    ASSERT_TRUE(players.InsertName(1, u"A"));
    ASSERT_TRUE(players.InsertName(2, u"B"));
    MoveTo(players, 2);
    players.Cursor->BeginEdit();
    // Code 1 belongs to the other record, so the check must fail although the record being edited
    // is itself in the index.
    players.Set<uint16_t>("code", 1);
    // Unlike an insert, an update hands over the record's ID and the edit buffer, with ToInsert
    // off, so that the record can be told apart from a real duplicate.
    EXPECT_FALSE(players.Table->CheckConstraints(
        players.Session.FSessionID, players.Buffer(), players.Cursor->CurrentRecordID(),
        players.Cursor->EditRecordBuffer(), {.CheckUniqueIndexes = true, .RaiseException = false, .ToInsert = false}));
    // Changing only the name keeps the record's own code: not a duplicate.
    players.Set<uint16_t>("code", 2);
    players.SetText("name", u"C");
    // RaiseException is on this time: an unexpected violation would arrive as an exception with
    // its message and not just as false.
    EXPECT_TRUE(players.Table->CheckConstraints(
        players.Session.FSessionID, players.Buffer(), players.Cursor->CurrentRecordID(),
        players.Cursor->EditRecordBuffer(), {.CheckUniqueIndexes = true, .RaiseException = true, .ToInsert = false}));
    ASSERT_TRUE(players.Table->UpdateRecord(*players.Cursor));
    // The walk goes through the name index, so it also shows the index maintenance: the entry for
    // B must be gone and one for C must be there.
    players.Cursor->SetIndexID(players.Table->IndexManager()->IndexDefs().GetIndexDef(1).ObjectID());
    std::vector<std::u16string> names;
    players.Cursor->First();
    while (players.Table->GetRecordBuffer(*players.Cursor, grmNext) == grrOK) names.push_back(players.GetText("name"));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"C"}));
}

TEST_F(TableDataTest, CommittedRecordsSurviveReopening) {
    {
        // The inner block closes the table and the database, so everything checked after it was
        // read back from the file.
        OpenTable games(FPath, "BParty");
        for (uint32_t nomer = 1; nomer <= 200; ++nomer) {
            games.NewRecord();
            games.Set<uint32_t>("nomer", nomer);
            // Only seven different values, 0 to 6, for 200 records, so many records share the same
            // w_name.
            games.Set<uint16_t>("w_name", uint16_t(nomer % 7));
            ASSERT_TRUE(games.Insert());
        }
    }
    OpenTable games(FPath, "BParty");
    EXPECT_EQ(games.Table->InternalGetRecordCount(*games.Cursor), 200);
    // An index must have one entry for each record even where values repeat or were not set, hence
    // 200 in each of the six.
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(IndexEntries(games, i), 200);
    games.Table->DiskRecordManager()->ValidateRecordPageIndex(games.Session.FSessionID);
}

TEST_F(TableDataTest, BatchUpdateDefersTheCommit) {
    OpenTable players(FPath, "p_name");
    // In batch mode an insert changes the session's pages but does not commit them, so the stored
    // count stays 0 until ApplyChanges writes it.
    players.Cursor->SetBatchUpdate(true);
    ASSERT_TRUE(players.InsertName(1, u"A"));
    EXPECT_EQ(players.StoredRecordCount(), 0) << "not committed yet";
    players.Table->ApplyChanges(players.Session.FSessionID, false);
    EXPECT_EQ(players.StoredRecordCount(), 1);
}

TEST_F(TableDataTest, EmptyRemovesEveryRecordAndIndexEntry) {
    OpenTable players(FPath, "p_name");
    for (uint16_t code = 1; code <= 40; ++code) ASSERT_TRUE(players.InsertName(code, u"Name " + Digits(code)));
    players.Table->EmptyTable(*players.Cursor);
    EXPECT_EQ(players.Table->InternalGetRecordCount(*players.Cursor), 0);
    EXPECT_EQ(players.StoredRecordCount(), 0);
    // The entry count comes from the tree, so it shows that the index was emptied too and not only
    // the record pages.
    EXPECT_EQ(IndexEntries(players, 0), 0);
    EXPECT_TRUE(players.InsertName(1, u"N")) << "the old values are gone from the unique indexes";
}

TEST_F(TableDataTest, ExclusiveOpenIsRefusedWhileOthersHaveTheTableOpen) {
    OpenTable first(FPath, "p_name");
    // The second cursor belongs to the same session and spells the table name in capitals.
    // Constructing it does not open the table: that takes the call to OpenTable.
    TNEVPlainTableCursor second(first.Session, nullptr, "P_NAME");
    TNEVDiskTableData& shared = first.Database.FindOrCreateTableData(second);
    EXPECT_EQ(&shared, first.Table) << "one table data object per table, found case-insensitively";
    second.SetExclusive(true);
    // The first cursor already has the table open, so an exclusive open must be refused. The
    // refusal must also leave the table usable, as the shared open below shows.
    EXPECT_NEV_ERROR(shared.OpenTable(second), 20242,
                     "Cannot access table 'p_name' in exclusive mode. Table is open by other cursors");
    // The flag stays on the cursor after the refusal and has to be taken back before it can open
    // the table shared.
    second.SetExclusive(false);
    shared.OpenTable(second);
    EXPECT_EQ(shared.CursorCount(), 2u);
    // Closing one of two cursors must not shut the table down, since the record and index managers
    // are shared by the cursors that remain.
    shared.CloseTable(second);
    EXPECT_TRUE(shared.Active()) << "the first cursor keeps the managers";

    // Held exclusively, the table admits no other cursor at all.
    first.Table->CloseTable(*first.Cursor);
    // Exclusive access is decided in OpenTable, so the first cursor closes the table, sets the
    // flag and opens it again.
    first.Cursor->SetExclusive(true);
    first.Table->OpenTable(*first.Cursor);
    EXPECT_TRUE(shared.Exclusive());
    // The second cursor asks for shared access here, as its flag was taken back above, and is
    // refused all the same.
    EXPECT_NEV_ERROR(shared.OpenTable(second), 20242, "Table is open by other cursors");
}

TEST_F(TableDataTest, RenameDeleteAndIndexChanges) {
    {
        // Rename and delete work on tables that no cursor has open, so the test connects a session
        // itself instead of using OpenTable, which opens its table.
        TNEVTablesDatabaseData data(FPath);
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        TNEVPlainTableCursor cursor(session, nullptr, "ms_name");
        data.FindOrCreateTableData(cursor).RenameTable("Trainers", cursor);
        TNEVPlainTableCursor dubl(session, nullptr, "Dubl");
        data.FindOrCreateTableData(dubl).DeleteTable(dubl, false);
        std::vector<std::string> names;
        data.GetTablesList(names);
        // The empty desktop file has eight tables; without Dubl, and with the new name in the
        // list, seven are left.
        EXPECT_EQ(names, (std::vector<std::string>{"BParty", "Event", "me_name", "mp_name", "Trainers", "p_name",
                                                   "Site"}));
        // The session is disconnected before the file is opened again below, so the new name is
        // read from the file.
        data.DisconnectSession(session);
    }
    OpenTable trainers(FPath, "Trainers");
    ASSERT_TRUE(trainers.InsertName(1, u"Coach"));
    // Dropping the unique index on code drops its constraint: codes may repeat.
    const int32_t codeIndex = trainers.Table->IndexManager()->IndexDefs().GetIndexDef(0).ObjectID();
    // Indexes are deleted by object ID. The positions of the later ones move down: the name index
    // goes from 1 to 0.
    trainers.Table->DeleteIndex(codeIndex, trainers.Cursor.get());
    // Only the unique constraint on the name is left.
    EXPECT_EQ(trainers.Table->ConstraintManager()->ConstraintDefs().GetCount(), 1);
    ASSERT_TRUE(trainers.InsertName(1, u"Second coach"));
    // A new unique index brings its constraint back.
    TNEVIndexDef index;
    // The name of the index plays no part in the name of its constraint: the refusal below still
    // speaks of 'C_Unique$code', made from the column.
    index.SetName("IndexCodeAgain");
    index.SetUnique(true);
    index.AddColumn("code");
    // Both records now have code 1, which a unique index cannot hold twice, so the cursor steps to
    // the second one and deletes it before the index is added.
    trainers.Cursor->First();
    ASSERT_EQ(trainers.Table->GetRecordBuffer(*trainers.Cursor, grmNext), grrOK);
    ASSERT_TRUE(trainers.Table->GetRecordBuffer(*trainers.Cursor, grmNext) == grrOK);
    trainers.Table->DeleteRecord(*trainers.Cursor);
    trainers.Table->AddIndex(index, *trainers.Cursor);
    EXPECT_EQ(trainers.Table->ConstraintManager()->ConstraintDefs().GetCount(), 2);
    // The new index stands at position 1, behind the name index, and must already hold an entry
    // for the record that existed before it.
    EXPECT_EQ(IndexEntries(trainers, 1), 1) << "built from the table's record";
    EXPECT_NEV_ERROR(trainers.InsertName(1, u"Third"), 30320, "C_Unique$code");

    EXPECT_NEV_ERROR(trainers.Table->RenameField("nope", "x"), 30343, "Field 'nope' not found");
    // The names 'NAME' and 'name' count as the same field, so the clash is found without regard to
    // case.
    EXPECT_NEV_ERROR(trainers.Table->RenameField("code", "NAME"), 30344,
                     "Cannot rename field 'code'. Field 'NAME' already exists");
    trainers.Table->RenameField("name", "title");
    // The index definition refers to its column by name, so a rename that changed only the field
    // definition would leave the index pointing at a missing field.
    EXPECT_EQ(trainers.Table->IndexManager()->IndexDefs().GetIndexDefByName("IndexName")->Column(0).FFieldName, "title");
}

TEST_F(TableDataTest, BlobsAreWrittenWithTheRecordAndFreedWithIt) {
    OpenTable games(FPath, "BParty");
    const int32_t posMas = games.FieldNo("Pos_mas");
    // Writing a BLOB takes two steps: fill a stream, then put it into the record buffer. The value
    // is stored with the record at the next Insert.
    auto writeBlob = [&](const std::string& bytes) {
        std::unique_ptr<TNEVBlobFieldStream> stream =
            games.Table->InternalCreateBlobStream(*games.Cursor, true, true, posMas);
        stream->Write(bytes.data(), int64_t(bytes.size()));
        games.Table->WriteBLOBFieldToRecordBuffer(*games.Cursor, posMas, *stream);
    };
    auto readBlob = [&] {
        std::unique_ptr<TNEVBlobFieldStream> stream =
            games.Table->InternalCreateBlobStream(*games.Cursor, false, false, posMas);
        // The string gets its full size before the read, because Read fills memory that must
        // already exist.
        std::string bytes(size_t(stream->GetSize()), '\0');
        stream->SetPosition(0);
        stream->Read(bytes.data(), int64_t(bytes.size()));
        // Reading leaves BLOB data attached to the record buffer. It is cleared after each read,
        // as the last check of the test expects an empty BLOB cache.
        games.Table->ClearBLOBFieldsInRecordBuffer(games.Buffer());
        return bytes;
    };
    // Two sizes on purpose: the page check further down relies on the 9000 bytes taking pages
    // beyond those of the record itself.
    const std::string small(300, 's'), large(9000, 'L');
    for (uint32_t nomer : {1u, 2u}) {
        games.NewRecord();
        games.Set<uint32_t>("nomer", nomer);
        writeBlob(nomer == 1 ? small : large);
        ASSERT_TRUE(games.Insert());
        // After the insert the buffer still refers to the written BLOBs. They are let go here,
        // before NewRecord starts the next record in the same buffer.
        games.Table->ClearModifiedBLOBFieldsInRecordBuffer(games.Buffer());
    }
    // Taken when both values are stored. The large one was inserted last, so deleting its record
    // should bring the last used page back down.
    const int32_t pagesWithBoth = games.Database.PageManager()->DBHeader()->LastUsedPageNo;

    games.Cursor->First();
    ASSERT_EQ(games.Table->GetRecordBuffer(*games.Cursor, grmNext), grrOK);
    EXPECT_EQ(games.Table->InternalGetRecNo(*games.Cursor), 1);
    EXPECT_EQ(readBlob(), small);
    ASSERT_EQ(games.Table->GetRecordBuffer(*games.Cursor, grmNext), grrOK);
    EXPECT_EQ(readBlob(), large);
    EXPECT_EQ(games.Table->InternalGetRecNo(*games.Cursor), 2);

    // The cursor stands on record 2, the one with the large value, after the two reads above.
    ASSERT_TRUE(games.Table->DeleteRecord(*games.Cursor));
    EXPECT_LT(int32_t(games.Database.PageManager()->DBHeader()->LastUsedPageNo), pagesWithBoth)
        << "the large value's pages went with its record";
    // Record numbers start at 1. Setting the number only moves the cursor: the buffer is filled by
    // the read with grmCurrent.
    games.Table->InternalSetRecNo(*games.Cursor, 1);
    ASSERT_EQ(games.Table->GetRecordBuffer(*games.Cursor, grmCurrent), grrOK);
    EXPECT_EQ(games.Get<uint32_t>("nomer"), 1u);
    EXPECT_EQ(games.Table->BlobManager()->BlobCacheCount(), 0u);
}

TEST_F(TableDataTest, SingleUserLocksSucceedAtOnceAndTouchNoByte) {
    OpenTable players(FPath, "p_name");
    const int32_t session = players.Session.FSessionID;
    EXPECT_TRUE(players.Table->Locks().LockTable(session, ltX, false, 1, 1));
    // The table is empty, so {5, 1} names no stored record; in single-user mode the lock is
    // granted even so.
    EXPECT_TRUE(players.Table->Locks().LockRecord(session, TNEVPageItemID{5, 1}, 1, 1));
    EXPECT_TRUE(players.Table->Locks().IsRecordLocked(session, TNEVPageItemID{5, 1})) << "the query answers true";
    // Nothing is held in the locks file: its file-wide lock is free.
    TNEVDiskPageManager other;
    // A second page manager opens the same file read-only and looks at the locks file as another
    // user would, while the table and record locks above are still held.
    TNEVOpenMode mode{.ReadOnly = true};
    other.OpenDatabase(FPath, {}, mode);
    TNEVTableLocksFile locks(&other);
    locks.OpenFile(players.Table->TableLocksFile()->GetStartPageNo());
    EXPECT_TRUE(locks.LockFile());
    EXPECT_TRUE(locks.UnlockFile());
    other.CloseDatabase();
    // Released only now, after the look from outside, since otherwise the free lock would prove
    // nothing.
    EXPECT_TRUE(players.Table->Locks().UnlockRecord(session, TNEVPageItemID{5, 1}));
    EXPECT_TRUE(players.Table->Locks().UnlockTable(session, ltX, false));
}

TEST_F(TableDataTest, FailedCreateCancelsTheSystemSessionsChanges) {
    TNEVTablesDatabaseData data(FPath);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    // Taken before the first failed create, so the comparison below covers the pages of both
    // failures.
    const int32_t lastUsed = data.PageManager()->DBHeader()->LastUsedPageNo;
    TNEVFieldDefs fields;
    TNEVIndexDefs indexes;
    TNEVConstraintDefs constraints;
    // Lower case on purpose: the existing table is BParty, and the clash must be found in spite of
    // the spelling.
    TNEVPlainTableCursor cursor(session, nullptr, "bparty");
    TNEVDiskTableData& table = data.FindOrCreateTableData(cursor);
    EXPECT_NEV_ERROR(table.CreateTable(cursor, fields, constraints, indexes), 20128,
                     "Error creating table - no fields were specified");
    // The same definitions now get one field, which takes CreateTable past the check for missing
    // fields and on to the check of the name.
    TNEVFieldDef& field = fields.AddCreated();
    field.SetName("x");
    field.SetFieldDefDataType(aftInteger, 0);
    EXPECT_NEV_ERROR(table.CreateTable(cursor, fields, constraints, indexes), 30395,
                     "Cannot create table. Table 'bparty' already exists");
    EXPECT_EQ(int32_t(data.PageManager()->DBHeader()->LastUsedPageNo), lastUsed) << "its pages went back";
    std::vector<std::string> names;
    data.GetTablesList(names);
    EXPECT_EQ(names.size(), 8u);
    // The database goes on working: a new table after the failed one.
    TNEVPlainTableCursor other(session, nullptr, "Extra");
    // The definitions that just failed are used again under a free name, so only the name decides
    // between failure and success.
    data.FindOrCreateTableData(other).CreateTable(other, fields, constraints, indexes);
    data.GetTablesList(names);
    EXPECT_EQ(names.back(), "Extra");
    data.DisconnectSession(session);
}

TEST_F(TableDataTest, RepairOnOpenRebuildsFromAWrongStoredCount) {
    {
        OpenTable players(FPath, "p_name");
        for (uint16_t code = 1; code <= 3; ++code) ASSERT_TRUE(players.InsertName(code, u"Name " + Digits(code)));
        // A most-updated file that disagrees with the record pages.
        TNEVInternalDBTransactedAccessFile& file = *players.Table->MostUpdatedFile();
        std::vector<uint8_t> content = file.ReadAll(players.Session.FSessionID, true);
        const int32_t wrong = 99;
        // The record count is the last four bytes of the file's content. Only these are replaced,
        // 3 by 99, and the rest is written back as it was read.
        std::memcpy(content.data() + content.size() - 4, &wrong, 4);
        file.WriteFile(players.Session.FSessionID, content.data(), 0, 0, int32_t(content.size()));
        // Committed directly through the page manager, so the wrong count reaches the file as it
        // is.
        players.Database.PageManager()->ApplyChanges(players.Session.FSessionID);
    }
    {
        OpenTable players(FPath, "p_name");
        // An ordinary open takes the stored count as it stands and does not compare it with the
        // record pages.
        EXPECT_EQ(players.Table->InternalGetRecordCount(*players.Cursor), 99) << "read as stored";
    }
    TNEVTablesDatabaseData data(FPath);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    {
        TNEVPlainTableCursor cursor(session, nullptr, "p_name");
        // Must be set before OpenTable, as the rebuild is part of opening the table.
        cursor.SetRepairing(true);
        TNEVDiskTableData& table = data.FindOrCreateTableData(cursor);
        table.OpenTable(cursor);
        // Counted again from the records, the result is 3 and the stored 99 is gone.
        EXPECT_EQ(table.InternalGetRecordCount(cursor), 3);
        table.CloseTable(cursor);
    }
    data.DisconnectSession(session);
    // Opened once more without the repair flag, so the 3 can only come from what the repair wrote
    // to the file.
    OpenTable players(FPath, "p_name");
    EXPECT_EQ(players.StoredRecordCount(), 3) << "the repair was committed";
}

TEST_F(TableDataTest, AutoincrementFieldsGetTheirValuesAtInsert) {
    {
        TNEVTablesDatabaseData data(FPath);
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        TNEVFieldDefs fields;
        TNEVFieldDef& id = fields.AddCreated();
        id.SetName("id");
        id.SetFieldDefDataType(aftAutoIncInteger, 0);
        TNEVFieldDef& code = fields.AddCreated();
        code.SetName("code");
        code.SetFieldDefDataType(aftWord, 0);
        TNEVIndexDefs indexes;
        TNEVConstraintDefs constraints;
        TNEVPlainTableCursor cursor(session, nullptr, "Numbered");
        data.FindOrCreateTableData(cursor).CreateTable(cursor, fields, constraints, indexes);
        data.DisconnectSession(session);
    }
    // Without an id the field stays unset and Insert fills it in. The value is read from the
    // record buffer afterwards, so the test also shows that the caller sees the generated number
    // there.
    auto insert = [](OpenTable& table, std::optional<int32_t> id) {
        table.NewRecord();
        table.Set<uint16_t>("code", 1);
        if (id) table.Set<int32_t>("id", *id);
        EXPECT_TRUE(table.Insert());
        return table.Get<int32_t>("id");
    };
    {
        OpenTable numbered(FPath, "Numbered");
        // The next number follows the highest value so far: 1 is generated, 10 is given and raises
        // the last value, 4 is lower and leaves it, so the next one is 10 + 1 = 11.
        EXPECT_EQ(insert(numbered, std::nullopt), 1);
        EXPECT_EQ(insert(numbered, 10), 10);
        EXPECT_EQ(insert(numbered, 4), 4) << "a smaller explicit value leaves the last value";
        EXPECT_EQ(insert(numbered, std::nullopt), 11);
    }
    OpenTable numbered(FPath, "Numbered");
    // After reopening the count goes on from 11 to 12. A last value kept only in memory would
    // start again.
    EXPECT_EQ(insert(numbered, std::nullopt), 12) << "the last value was stored";
}

TEST_F(TableDataTest, EveryConstraintKindRefusesWithItsMessage) {
    {
        TNEVTablesDatabaseData data(FPath);
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        TNEVFieldDefs fields;
        for (const char* name : {"id", "qty"}) {
            TNEVFieldDef& field = fields.AddCreated();
            field.SetName(name);
            field.SetFieldDefDataType(aftInteger, 0);
        }
        TNEVIndexDefs indexes;
        TNEVIndexDef& primary = indexes.AddCreated();
        primary.SetName("IndexId");
        primary.SetPrimary(true);
        primary.SetUnique(true);
        primary.AddColumn("id");
        // This manager has no table behind it and serves only to build the definitions that
        // CreateTable receives further down.
        TNEVBaseConstraintManager derived(nullptr, fields, indexes);
        derived.SetObjectIDSource([] { return -1; });
        // Makes the primary key constraint from the index, so its name comes from the column:
        // 'C_PK$id' in the messages below.
        derived.AddConstraintFromIndex(primary);
        // No name is given to this constraint. The message below shows the one it gets from the
        // table and the column, '$C_NotNull$Stock$qty'.
        TNEVConstraintDefNotNull& notNull = derived.ConstraintDefs().AddNotNull();
        notNull.FColumnName = "qty";
        TNEVConstraintDefCheck& check = derived.ConstraintDefs().AddCheck();
        check.SetName("QtyRange");
        check.FColumnName = "qty";
        // Values from 1 to 10 are allowed. The inserts below try 0 and 11, just outside, and 10,
        // which is still accepted.
        check.FMinValue->SetAsInteger(1);
        check.FMaxValue->SetAsInteger(10);
        TNEVPlainTableCursor cursor(session, nullptr, "Stock");
        data.FindOrCreateTableData(cursor).CreateTable(cursor, fields, derived.ConstraintDefs(), indexes);
        data.DisconnectSession(session);
    }
    OpenTable stock(FPath, "Stock");
    // An argument left out leaves its field null, which is how the two tests for null values are
    // made.
    auto insert = [&](std::optional<int32_t> id, std::optional<int32_t> qty) {
        stock.NewRecord();
        if (id) stock.Set<int32_t>("id", *id);
        if (qty) stock.Set<int32_t>("qty", *qty);
        return stock.Insert();
    };
    EXPECT_TRUE(insert(1, 5));
    // The primary key refuses a null by itself, with its own error number, though no separate
    // not-null constraint was put on id.
    EXPECT_NEV_ERROR(insert(std::nullopt, 5), 30330, "Constraint 'C_PK$id' violated. Value in field 'id' cannot be null");
    EXPECT_NEV_ERROR(insert(1, 5), 30319, "Primary Key constraint 'C_PK$id' violated. Duplicate found.");
    // A null qty is reported by the not-null constraint and not by the range check on the same
    // column.
    EXPECT_NEV_ERROR(insert(2, std::nullopt), 30026,
                     "Constraint '$C_NotNull$Stock$qty' violated. Value in field 'qty' cannot be null");
    EXPECT_NEV_ERROR(insert(2, 0), 30029, "Constraint 'QtyRange' violated. Value in field 'qty' cannot be lower than '1'");
    EXPECT_NEV_ERROR(insert(2, 11), 30030,
                     "Constraint 'QtyRange' violated. Value in field 'qty' cannot be greater than '10'");
    // Id 2 was refused three times above. That it is accepted now shows that no refused insert
    // left its key in the index.
    EXPECT_TRUE(insert(2, 10));
    EXPECT_EQ(stock.Table->InternalGetRecordCount(*stock.Cursor), 2);
}

TEST_F(TableDataTest, ForeignKeysAreNotImplemented) {
    TNEVTablesDatabaseData data(FPath);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    TNEVFieldDefs fields;
    TNEVFieldDef& field = fields.AddCreated();
    field.SetName("x");
    field.SetFieldDefDataType(aftInteger, 0);
    TNEVIndexDefs indexes;
    TNEVConstraintDefs constraints;
    // The foreign key goes straight into the list of definitions, so it is CreateTable that has to
    // refuse it.
    constraints.InternalAdd(std::make_unique<TNEVConstraintDef>(ctFK));
    TNEVPlainTableCursor cursor(session, nullptr, "Linked");
    EXPECT_NEV_ERROR(data.FindOrCreateTableData(cursor).CreateTable(cursor, fields, constraints, indexes), 30040,
                     "Not implemented yet");
    // The refusal must come without leaving a table behind under the new name.
    EXPECT_FALSE(data.TableExists("Linked"));
    data.DisconnectSession(session);
}

TEST_F(TableDataTest, RollbackOfATransactionRestoresEveryOpenTable) {
    OpenTable players(FPath, "p_name");
    ASSERT_TRUE(players.InsertName(1, u"Kept"));
    // From here until the rollback, inserts are kept in the session and do not commit one by one
    // as the first one did.
    NEVStartTransaction(players.Session);
    ASSERT_TRUE(players.InsertName(2, u"Dropped"));
    ASSERT_TRUE(players.InsertName(3, u"Dropped too"));
    // The session sees its own uncommitted inserts, so it counts 3 while the file still says 1.
    EXPECT_EQ(players.Table->InternalGetRecordCount(*players.Cursor), 3);
    EXPECT_EQ(players.StoredRecordCount(), 1) << "nothing of the transaction is committed";
    NEVRollbackTransaction(players.Database, players.Session);
    // The table stayed open during the rollback, so the counts kept in memory and the trees must
    // go back as well, not only the pages.
    EXPECT_EQ(players.Table->InternalGetRecordCount(*players.Cursor), 1);
    EXPECT_EQ(IndexEntries(players, 0), 1);
    EXPECT_EQ(IndexEntries(players, 1), 1);
    EXPECT_TRUE(players.InsertName(2, u"Dropped")) << "the unique indexes forgot the rolled-back values";

    NEVStartTransaction(players.Session);
    ASSERT_TRUE(players.InsertName(4, u"Committed"));
    NEVCommitTransaction(players.Database, players.Session, true);
    // The three are Kept, Dropped (inserted again after the rollback) and Committed.
    EXPECT_EQ(players.StoredRecordCount(), 3);
}

TEST_F(TableDataTest, FailedWritesDuringAnInsertLeaveNoDamage) {
    // Declared before the table that uses it, so it is still there when the database is closed at
    // the end of the test.
    platform::FaultInjectionFileSystem faults(platform::FileSystem::Default());
    OpenTable games(FPath, "BParty", false, faults);
    const std::string large(9000, 'L'), memo(6000, 'm');
    // Both BLOB fields get a value of their own pages, so the second one's
    // page allocation can fail after the first one is written.
    auto moveBlobs = [&] {
        for (const auto& [field, value] : {std::pair{"Pos_mas", &large}, std::pair{"kom_name", &memo}}) {
            std::unique_ptr<TNEVBlobFieldStream> stream =
                games.Table->InternalCreateBlobStream(*games.Cursor, true, true, games.FieldNo(field));
            stream->Write(value->data(), int64_t(value->size()));
            games.Table->WriteBLOBFieldToRecordBuffer(*games.Cursor, games.FieldNo(field), *stream);
        }
    };
    games.NewRecord();
    games.Set<uint32_t>("nomer", 1);
    moveBlobs();
    // A first insert without faults is measured to learn how many writes one insert makes. That
    // number sets how many positions the loop below tries.
    const int writesBefore = faults.CallCount(platform::FileOperation::Write);
    ASSERT_TRUE(games.Insert());
    const int writesOfAnInsert = faults.CallCount(platform::FileOperation::Write) - writesBefore;
    games.Table->ClearModifiedBLOBFieldsInRecordBuffer(games.Buffer());

    // Every write of the insert fails once in turn; the cursor then posts
    // the same buffer again, as it does after a failure.
    uint32_t nomer = 1;
    int failed = 0;
    for (int n = 1; n <= writesOfAnInsert; ++n) {
        games.NewRecord();
        // Every round adds one record, so after round n the table must hold n + 1 records, the
        // same as nomer. The check after the fault uses this to tell whether the insert took
        // effect.
        games.Set<uint32_t>("nomer", ++nomer);
        moveBlobs();
        // Set after the buffer and the BLOBs are ready, so the writes are counted from the start
        // of Insert.
        faults.FailNth(platform::FileOperation::Write, n, EIO, 2);
        try {
            games.Insert();
        } catch (const ENEVException&) {
            ++failed;
        }
        // Cleared before anything else is written, so the second attempt and the later rounds run
        // without faults.
        faults.ClearFaults();
        games.Table->ClearModifiedBLOBFieldsInRecordBuffer(games.Buffer());
        // A failure inside the commit leaves the change in the session: the
        // next commit completes it.
        if (games.Table->InternalGetRecordCount(*games.Cursor) == nomer) continue;
        // The BLOBs were let go after the failure, so they have to be put into the buffer again;
        // the other fields are still there.
        moveBlobs();
        ASSERT_TRUE(games.Insert()) << "write " << n;
        games.Table->ClearModifiedBLOBFieldsInRecordBuffer(games.Buffer());
    }
    // Makes sure that the loop really met failures: with faults that had no effect the rest of the
    // test would pass without showing anything.
    EXPECT_GT(failed, 0);
    games.Table->ApplyChanges(games.Session.FSessionID, false);  // a change the last failure left
    EXPECT_EQ(StoredWriteChangesState(), 2) << "the last commit completed the file";
    EXPECT_EQ(games.Table->InternalGetRecordCount(*games.Cursor), nomer);
    games.Cursor->First();
    // Every record is read back with both values compared in full, since a page given to two
    // owners or lost after a failure would show in the content and not in the count.
    uint32_t read = 0;
    while (games.Table->GetRecordBuffer(*games.Cursor, grmNext) == grrOK) {
        for (const auto& [field, value] : {std::pair{"Pos_mas", &large}, std::pair{"kom_name", &memo}}) {
            std::unique_ptr<TNEVBlobFieldStream> stream =
                games.Table->InternalCreateBlobStream(*games.Cursor, false, false, games.FieldNo(field));
            std::string bytes(size_t(stream->GetSize()), '\0');
            stream->Read(bytes.data(), int64_t(bytes.size()));
            EXPECT_EQ(bytes, *value) << "record " << games.Get<uint32_t>("nomer") << " " << field;
        }
        games.Table->ClearBLOBFieldsInRecordBuffer(games.Buffer());
        ++read;
    }
    EXPECT_EQ(read, nomer);
    games.Table->DiskRecordManager()->ValidateRecordPageIndex(games.Session.FSessionID);
    TNEVDiskPageManager reopened;
    // RepairNeeded starts as true, so the check below passes only if OpenDatabase itself finds the
    // file complete and sets it to false.
    TNEVOpenMode mode{.ReadOnly = true, .RepairNeeded = true};
    reopened.OpenDatabase(FPath, {}, mode);
    EXPECT_FALSE(mode.RepairNeeded);
    reopened.CloseDatabase();
}

TEST_F(TableDataTest, ClosingTheDatabaseLetsOpenTablesGo) {
    TNEVTablesDatabaseData data(FPath);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    TNEVPlainTableCursor cursor(session, nullptr, "BParty");
    TNEVDiskTableData& table = data.FindOrCreateTableData(cursor);
    table.OpenTable(cursor);
    // The table is still open at this point. Ending the only session must close it and let go the
    // cursor's hold on it.
    data.DisconnectSession(session);
    EXPECT_FALSE(table.Active());
    EXPECT_FALSE(cursor.TableLockedByCursor());
    table.CloseTable(cursor);  // a cursor closed afterwards finds nothing to do
    // The same database, table and cursor objects are used again, so the forced close must leave
    // all three fit for a new open.
    data.ConnectSession(session);
    table.OpenTable(cursor);
    EXPECT_TRUE(table.Active());
    table.CloseTable(cursor);
    data.DisconnectSession(session);
}

}  // namespace
