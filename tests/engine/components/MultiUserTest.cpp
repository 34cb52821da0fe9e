// Two database components on one file in multi-user mode, each with its
// own session name (and so its own database data object and file handle):
// every change takes and gives back its table and record locks, so that the
// other side reads, inserts, edits and deletes straight after.

#include <gtest/gtest.h>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVSession.h"
#include "engine/components/NEVTable.h"
#include "tests/TempDir.h"

namespace {

class MultiUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        TNEVDatabase creator;
        creator.SetDatabaseName("mu_create");
        creator.SetDatabaseFileName(dir.File("shared.bbp"));
        creator.MaxConnections = 8;
        creator.CreateDatabase();
        TNEVTable t;
        t.DatabaseName = "mu_create";
        t.SetTableName("p_name");
        t.AdvFieldDefs.AddFieldDef("code", aftWord);
        t.AdvFieldDefs.AddFieldDef("name", aftWideChar, 150);
        t.AdvIndexDefs.AddIndexDef("IndexCode", {"code"}, true);
        t.CreateTable();
        creator.Close();
        for (int i = 0; i < 2; ++i) {
            sessions[i] = std::make_unique<TNEVSession>("mu_session_" + std::to_string(i));
            Sessions().AddSession(*sessions[i]);
            db[i].SetSessionName(sessions[i]->SessionName());
            db[i].SetDatabaseName("mu_db");
            db[i].SetDatabaseFileName(dir.File("shared.bbp"));
            db[i].MultiUser = true;
            db[i].Open();
            tables[i].SessionName = sessions[i]->SessionName();
            tables[i].DatabaseName = "mu_db";
            tables[i].SetTableName("p_name");
            tables[i].SetIndexName("IndexCode");
            tables[i].Open();
        }
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            tables[i].Close();
            db[i].Close();
        }
    }
    void Add(TNEVTable& t, int code, const std::u16string& name) {
        t.Append();
        t.FieldByName("code").SetAsLargeInt(code);
        t.FieldByName("name").SetAsWideString(name);
        t.Post();
    }

    testing_support::TempDir dir;
    std::unique_ptr<TNEVSession> sessions[2];
    TNEVDatabase db[2];
    TNEVTable tables[2];
};

TEST_F(MultiUserTest, ChangesOfOneSideAreSeenAndLocksAreGivenBack) {
    ASSERT_TRUE(db[0].Handle()->FMultiUser);
    EXPECT_NE(db[0].Handle()->DatabaseData(), db[1].Handle()->DatabaseData());
    Add(tables[0], 1, u"Первый");
    Add(tables[0], 2, u"Второй");
    EXPECT_EQ(tables[1].RecordCount(), 2);
    tables[1].First();
    EXPECT_EQ(tables[1].FieldByName("name").AsWideString(), u"Первый");
    Add(tables[1], 3, u"Третий");
    EXPECT_EQ(tables[0].RecordCount(), 3);

    // A repeated code from the other side is refused like a local one.
    tables[1].Append();
    tables[1].FieldByName("code").SetAsLargeInt(1);
    tables[1].FieldByName("name").SetAsWideString(u"Повтор");
    EXPECT_THROW(tables[1].Post(), ENEVEngineError);
    tables[1].Cancel();

    // Edit and post on one side, then the other side edits the same record.
    tables[0].First();
    tables[0].Edit();
    tables[0].FieldByName("name").SetAsWideString(u"Изменён");
    tables[0].Post();
    tables[1].First();
    tables[1].Edit();
    EXPECT_EQ(tables[1].FieldByName("name").AsWideString(), u"Изменён");
    tables[1].FieldByName("name").SetAsWideString(u"Ещё раз");
    tables[1].Post();
    tables[0].First();
    EXPECT_EQ(tables[0].FieldByName("name").AsWideString(), u"Ещё раз");

    tables[0].Last();
    tables[0].Delete();
    EXPECT_EQ(tables[1].RecordCount(), 2);
}

TEST_F(MultiUserTest, RecordBeingEditedElsewhereIsLocked) {
    Add(tables[0], 1, u"Первый");
    tables[0].First();
    tables[1].First();
    tables[0].Edit();
    try {
        tables[1].Edit();  // waits for the record lock, then gives up
        FAIL() << "two sides edited one record";
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -12);
        EXPECT_STREQ(e.what(), "Nevorate Engine Error # -12 Record is locked");
    }
    EXPECT_EQ(tables[1].State(), dsBrowse);
    tables[0].Cancel();  // gives the record back
    tables[1].Edit();
    tables[1].FieldByName("name").SetAsWideString(u"Теперь можно");
    tables[1].Post();
    tables[0].First();
    EXPECT_EQ(tables[0].FieldByName("name").AsWideString(), u"Теперь можно");
}

TEST_F(MultiUserTest, EditingARecordChangedOrDeletedElsewhere) {
    Add(tables[0], 1, u"Первый");
    Add(tables[0], 2, u"Второй");
    tables[0].First();
    tables[1].First();
    tables[1].Edit();
    tables[1].FieldByName("name").SetAsWideString(u"Изменён там");
    tables[1].Post();
    try {
        tables[0].Edit();  // the record it shows is not the stored one any more
        FAIL();
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -4);
    }
    tables[0].Next();
    tables[1].Next();
    tables[1].Delete();
    try {
        tables[0].Edit();
        FAIL();
    } catch (const ENEVEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), -6);
    }
    // Both failures gave their locks back: the other side still edits.
    tables[1].First();
    tables[1].Edit();
    tables[1].FieldByName("name").SetAsWideString(u"Снова");
    tables[1].Post();
}

}  // namespace
