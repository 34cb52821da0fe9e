/*
 * Drives the database component against files on disk and checks what a caller sees: connection
 * state, error texts, reference counts and the questions put to the user. The DatabaseTest fixture
 * names a template file but leaves it closed, so a test decides when to connect and may first
 * change the file's header bytes through Patch. ScriptedDialogs stands in for the user and keeps
 * the order of the questions, while XorCipher is installed process-wide to make an encrypted file.
 * The session list, the list of database data objects and the installed cipher outlive a single
 * test, so tests put back what they change and several expect the data list to be empty at the
 * end.
 */
#include "engine/components/NEVDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/components/NEVDatabaseDataList.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVSession.h"
#include "engine/components/NEVTable.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageCipher.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using testing_support::TemplateFile;

// Answers the database component's questions as told and records them.
class ScriptedDialogs : public TNEVDatabaseDialogs {
public:
    // The question is logged before the answer is looked up, so a cancelled prompt still appears
    // in asked. Answers are taken from the front and removed; what remains in passwords afterwards
    // shows how many prompts were never made. An empty list means Cancel and leaves typed
    // untouched.
    bool AskPassword(const std::string& fileName, bool wrongBefore, std::string& typed) override {
        asked.push_back(wrongBefore ? "password again" : "password");
        askedFor = fileName;
        if (passwords.empty()) return false;  // Cancel
        typed = passwords.front();
        passwords.erase(passwords.begin());
        return true;
    }
    // Answers no unless a test sets repair, so an unexpected repair question leaves a trace in
    // asked but does not start a repair.
    bool AskRepair() override {
        asked.push_back("repair");
        return repair;
    }
    void ShowOldFormat() override { asked.push_back("old format"); }
    void ShowRepairLog(const std::string&) override { asked.push_back("log"); }
    void ShowWait() override {}
    bool WaitProgress(int) override { return true; }
    void CloseWait() override {}

    bool repair = false;
    std::vector<std::string> passwords;  // typed into the password window, one per question
    std::vector<std::string> asked;
    std::string askedFor;  // the file the last password question named
};

// A stand-in for the encryption library: every byte XORed with the password.
class XorCipher : public TNEVPageCipher {
public:
    bool Supports(uint8_t) const override { return true; }
    // The key position restarts at the first password byte for each call and wraps at its length:
    // with "geheim" (6 bytes) buffer byte 6 is XORed with 'g' again. The password must not be
    // empty, since its size is the divisor.
    void EncryptBuffer(uint8_t, const std::string& password, void* buffer, size_t size) override {
        auto* p = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < size; ++i) p[i] ^= uint8_t(password[i % password.size()]);
    }
    // XOR with the same bytes undoes itself, so decrypting is encrypting once more. A wrong
    // password gives no error here, only different bytes; noticing that is left to the caller.
    void DecryptBuffer(uint8_t a, const std::string& password, void* buffer, size_t size) override {
        EncryptBuffer(a, password, buffer, size);
    }
};

// Writes bytes into the file at an offset (a header field).
void Patch(const std::string& path, std::streamoff offset, const void* bytes, size_t size) {
    // Opening for both in and out keeps the existing contents, where out alone would truncate the
    // file. The stream closes on return, so the bytes are written out before a test opens the
    // database.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(static_cast<const char*>(bytes), std::streamsize(size));
}

class DatabaseTest : public ::testing::Test {
protected:
    // Only names are set here; nothing is connected until a test calls Open or opens a table on
    // "db_test".
    void SetUp() override {
        db.SetSessionName("Default");
        db.SetDatabaseName("db_test");
        db.SetDatabaseFileName(file.Path());
    }
    // Declared before db so that it is destroyed after it: the component goes away while its file
    // still exists.
    TemplateFile file;
    TNEVDatabase db;
};

TEST(SessionListTest, TheDefaultSessionExistsFromTheStart) {
    TNEVSessionList& list = Sessions();
    ASSERT_GE(list.Count(), 1u);
    EXPECT_EQ(list.Sessions(0).SessionName(), "Default");
    EXPECT_TRUE(list.Sessions(0).IsDefault());
    // An empty name means the default session, and names match in any case. An unknown name gives
    // nullptr from FindSession but an exception from GetSessionByName.
    EXPECT_EQ(list.FindSession(""), &list.DefaultSession());
    EXPECT_EQ(list.FindSession("DEFAULT"), &list.DefaultSession());
    EXPECT_EQ(list.FindSession("Other"), nullptr);
    try {
        list.GetSessionByName("Other");
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20002);
        EXPECT_EQ(std::string(e.what()), "Invalid session name 'Other' - Native error: 20002");
    }
}

TEST(EngineErrorTest, MessageIsTheCodeAndItsText) {
    EXPECT_STREQ(ENEVEngineError(-1, "").what(), "Nevorate Engine Error # -1 Error adding record");
    EXPECT_STREQ(ENEVEngineError(-13, "").what(), "Nevorate Engine Error # -13 Table is locked");
    // A text passed in takes the place of the code's standard text, while the "# -8" prefix stays.
    // With an empty text, as above, the standard one is used.
    const ENEVEngineError e(
        -8, "Constraint unique 'C_Unique$code' violated. Duplicate found. - Native error: 30320");
    EXPECT_STREQ(
        e.what(),
        "Nevorate Engine Error # -8 Constraint unique 'C_Unique$code' violated. Duplicate found. - Native "
        "error: 30320");
    EXPECT_EQ(e.ErrorCode(), -8);
    const EDatabaseError& asDatabaseError = e;  // a database error of the component layer
    EXPECT_NE(std::string(asDatabaseError.what()).find("# -8"), std::string::npos);
}

TEST_F(DatabaseTest, MissingFileLeavesTheComponentDisconnected) {
    const std::string missing = file.Dir().File("none.bbp");
    db.SetDatabaseFileName(missing);
    try {
        db.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Database file '" + missing + "' does not exist");
    }
    EXPECT_FALSE(db.Connected());
    // A failed open must not leave a data object behind in the process-wide list, or later tests
    // that count its entries would fail.
    EXPECT_EQ(TNEVDatabaseDataList::Instance().Count(), 0u);
}

TEST_F(DatabaseTest, ConnectsReadsBackTheFileSettingsAndDisconnects) {
    db.Open();
    ASSERT_TRUE(db.Connected());
    EXPECT_EQ(db.PageSize, 4056);
    EXPECT_EQ(db.PageCountInExtent, 8);
    EXPECT_EQ(db.MaxConnections, 1);
    EXPECT_FALSE(db.ReadOnly);
    EXPECT_EQ(TNEVDatabase::CurrentVersion(), "7.94 ");
    EXPECT_EQ(db.GetTablesList().size(), 8u);
    EXPECT_TRUE(db.TableExists("EVENT"));
    // The same path changes nothing; another one disconnects first.
    db.SetDatabaseFileName(file.Path());
    EXPECT_TRUE(db.Connected());
    // Renaming a connected component is refused, whereas giving it another file, as below, is
    // accepted and disconnects it.
    EXPECT_THROW(db.SetDatabaseName("renamed"), EDatabaseError);
    db.SetDatabaseFileName(file.Dir().File("other.bbp"));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(TNEVDatabaseDataList::Instance().Count(), 0u);
}

TEST_F(DatabaseTest, TwoComponentsOfOneFileShareOneDatabaseDataObject) {
    TNEVDatabase second;
    second.SetSessionName("Default");
    second.SetDatabaseName("db_test_2");
    second.SetDatabaseFileName(file.Path());
    db.Open();
    second.Open();
    // Sharing goes by the file, not by the component name: two names on one path give two handles
    // but one data object, hence a count of 1.
    EXPECT_EQ(db.Handle()->DatabaseData(), second.Handle()->DatabaseData());
    EXPECT_EQ(TNEVDatabaseDataList::Instance().Count(), 1u);
    TNEVDatabase third;
    third.SetSessionName("Default");
    try {
        // The clash is found as soon as the name is set, before any file is named or opened, and
        // "DB_TEST" counts as the same name as "db_test".
        third.SetDatabaseName("DB_TEST");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate database name 'DB_TEST'");
    }
}

TEST_F(DatabaseTest, DisconnectingClosesEveryTableAndDropsAnUnpostedRecord) {
    db.Open();
    std::vector<std::unique_ptr<TNEVTable>> tables;
    for (const char* name : {"BParty", "p_name", "event", "site"}) {
        auto t = std::make_unique<TNEVTable>();
        t->DatabaseName = "db_test";
        t->SetTableName(name);
        t->Open();
        tables.push_back(std::move(t));
    }
    EXPECT_EQ(db.DataSets().size(), 4u);
    EXPECT_EQ(db.RefCount(), 4);
    // Left in insert state on purpose: there is no Post before the database closes. The count of 0
    // after reopening shows that the record was dropped and not saved on the way out.
    tables[1]->Append();
    tables[1]->FieldByName("code").SetAsLargeInt(1);
    tables[1]->FieldByName("name").SetAsWideString(u"Несохранённый");
    db.Close();
    for (const auto& t : tables) EXPECT_FALSE(t->Active());
    EXPECT_TRUE(db.DataSets().empty());
    EXPECT_EQ(db.RefCount(), 0);
    tables[1]->Open();  // connects the database again
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(tables[1]->RecordCount(), 0);
}

TEST_F(DatabaseTest, DatasetWithoutADatabaseComponentGetsATemporaryOne) {
    TNEVSession& session = Sessions().DefaultSession();
    // The default session is shared by the whole process, so its setting is remembered here and
    // put back at the end.
    const bool keep = session.KeepConnections();
    session.SetKeepConnections(false);
    {
        TNEVTable players;
        // The path is used as a database name. The fixture's component has this file but is called
        // "db_test", so the lookup by name finds nothing and a temporary component is registered
        // under the path.
        players.DatabaseName = file.Path();
        players.SetTableName("p_name");
        players.Open();
        TNEVDatabase* temporary = session.FindDatabase(file.Path());
        ASSERT_NE(temporary, nullptr);
        EXPECT_TRUE(temporary->Temporary);
        EXPECT_TRUE(temporary->Connected());
        EXPECT_EQ(temporary->RefCount(), 1);
        players.Close();
        // The last reference released: the temporary component is gone.
        EXPECT_EQ(session.FindDatabase(file.Path()), nullptr);
    }
    session.SetKeepConnections(keep);
    EXPECT_EQ(TNEVDatabaseDataList::Instance().Count(), 0u);
}

TEST_F(DatabaseTest, WithoutKeepConnectionTheLastDatasetDisconnects) {
    db.KeepConnection = false;
    TNEVTable a, b;
    for (TNEVTable* t : {&a, &b}) {
        t->DatabaseName = "db_test";
        t->SetTableName("site");
        t->Open();
    }
    // Two open tables hold two references. Closing a takes the count to 1 and the connection
    // stays; closing b takes it to 0, and with KeepConnection off that disconnects.
    EXPECT_EQ(db.RefCount(), 2);
    a.Close();
    EXPECT_TRUE(db.Connected());
    b.Close();
    EXPECT_FALSE(db.Connected());
    db.KeepConnection = true;
    a.Open();
    a.Close();
    EXPECT_TRUE(db.Connected());  // kept until closed explicitly
}

TEST_F(DatabaseTest, RenameTruncateAndDeleteWorkOnAClosedDatabaseOnly) {
    db.Open();
    EXPECT_THROW(db.RenameDatabase(file.Dir().File("x.bbp")), EDatabaseError);
    EXPECT_THROW(db.TruncateDatabase(), EDatabaseError);
    EXPECT_THROW(db.DeleteDatabase(), EDatabaseError);
    db.Close();
    const std::string renamed = file.Dir().File("renamed.bbp");
    // Renaming moves the file on disk and also updates the component's file name, so the calls
    // that follow work on the new path without setting it again.
    db.RenameDatabase(renamed);
    EXPECT_EQ(db.DatabaseFileName(), renamed);
    EXPECT_FALSE(std::filesystem::exists(file.Path()));
    db.TruncateDatabase();
    db.Open();
    EXPECT_EQ(db.GetTablesList().size(), 8u);
    db.Close();
    db.DeleteDatabase();
    EXPECT_FALSE(std::filesystem::exists(renamed));
}

TEST_F(DatabaseTest, ConnectionsKeptUntilTheProcessEndsCloseCleanly) {
    const std::string path = file.Path();
    // The block runs in a child process. std::exit does not destroy the local table but does run
    // the cleanup of static objects, with the connection still open. Code 0 therefore needs both a
    // connection that was kept and a cleanup that does not crash; the empty pattern accepts any
    // error output.
    EXPECT_EXIT(
        {
            TNEVTable players;
            players.DatabaseName = path;  // a temporary database that keeps its connection
            players.SetTableName("p_name");
            players.Open();
            players.Close();
            std::exit(Sessions().DefaultSession().FindDatabase(path)->Connected() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DatabaseTest, TransactionsNeedAnOpenDatabaseAndRollBack) {
    try {
        db.StartTransaction();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot perform this operation on a closed database");
    }
    db.Open();
    EXPECT_THROW(db.CreateDatabase(), EDatabaseError);  // "Cannot perform this operation on an open database"
    TNEVTable players;
    players.DatabaseName = "db_test";
    players.SetTableName("p_name");
    players.Open();
    db.StartTransaction();
    try {
        db.StartTransaction();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Database is already within a transaction");
    }
    players.Append();
    players.FieldByName("code").SetAsLargeInt(1);
    players.FieldByName("name").SetAsWideString(u"Откат");
    // Posted inside the transaction, so the table counts 1 record at once; the rollback takes it
    // back to 0 while the table stays open.
    players.Post();
    EXPECT_EQ(players.RecordCount(), 1);
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    players.First();
    EXPECT_EQ(players.RecordCount(), 0);
    EXPECT_TRUE(players.Eof());
}

TEST_F(DatabaseTest, FileThatNeedsRepairAsksAndIsRepairedOnYes) {
    const uint8_t inProgress = kNEVWriteChangesInProgress;
    Patch(file.Path(), 42, &inProgress, 1);  // WriteChangesState: the last write batch did not finish
    ScriptedDialogs dialogs;
    db.SetDialogs(&dialogs);
    db.Open();  // answered no: the file opens as it is
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"repair"}));
    db.Close();

    // Without dialogs, or asked never to offer a repair, nothing is asked.
    dialogs.asked.clear();
    // The file still carries the mark, because opening it without a repair did not clear it; the
    // question asked again further down confirms this. So the silence here comes from the settings
    // and not from a file already repaired.
    db.NoRequestAutoRepair = true;
    db.Open();
    EXPECT_TRUE(dialogs.asked.empty());
    db.Close();
    db.NoRequestAutoRepair = false;
    db.SilentMode = true;
    db.Open();
    EXPECT_TRUE(dialogs.asked.empty());
    db.Close();

    // Yes: the file is repaired, its log shown, and the repaired file connected.
    db.SilentMode = false;
    dialogs.repair = true;
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"repair", "log"}));
    EXPECT_FALSE(db.NoRequestAutoRepair) << "restored after the repair";
    EXPECT_TRUE(std::filesystem::exists(file.Path() + ".bak"));
    db.Close();
    dialogs.asked.clear();
    db.Open();
    EXPECT_TRUE(dialogs.asked.empty()) << "the repaired file needs no repair";
}

TEST(EncryptedDatabaseTest, WrongPasswordAsksForAnotherOne) {
    XorCipher cipher;
    // Puts the earlier cipher back however the test ends, including the early return made by FAIL.
    // It is declared after cipher but before db, so on the way out db is destroyed first, with the
    // cipher still installed, then the old one is restored, and only then does cipher go.
    struct Restore {
        TNEVPageCipher* installed = NEVPageCipher();
        ~Restore() { NEVSetPageCipher(installed); }
    } restore;
    NEVSetPageCipher(&cipher);
    testing_support::TempDir dir;
    TNEVDatabase db;
    db.SetDatabaseName("secret_db");
    db.SetDatabaseFileName(dir.File("secret.bbp"));
    db.Password = "geheim";
    db.CreateDatabase();

    ScriptedDialogs dialogs;
    db.SetDialogs(&dialogs);
    // The component's own password is tried first, and the window is shown only once that has been
    // refused. No answers are scripted yet, so the first question is cancelled.
    db.Password = "wrong";
    try {
        db.Open();  // Cancel: the engine's error is passed on
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30445);
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"password"}));
    EXPECT_EQ(dialogs.askedFor, dir.File("secret.bbp"));

    dialogs.asked.clear();
    // The first prompt is a plain "password" although db.Password has already failed; only a
    // refused typed answer makes it "password again". The password that opened the file is then
    // kept in db.Password.
    dialogs.passwords = {"still wrong", "geheim"};
    db.Open();  // OK with the right one
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"password", "password again"}));
    EXPECT_EQ(db.Password, "geheim");
    db.Close();

    // Three wrong ones: the refusal is the error, the window asks no more.
    dialogs.asked.clear();
    db.Password = "wrong";
    // The right password is fourth in line. Three prompts use up "one", "two" and "three", so
    // "geheim" still being in the list proves that there was no fourth.
    dialogs.passwords = {"one", "two", "three", "geheim"};
    try {
        db.Open();
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30445);
    }
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"password", "password again", "password again"}));
    EXPECT_EQ(dialogs.passwords, (std::vector<std::string>{"geheim"}));

    // Silent: no question, the error at once.
    dialogs.asked.clear();
    db.Password = "wrong";
    db.SilentMode = true;
    EXPECT_THROW(db.Open(), ENEVException);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(DatabaseTest, OldFormatFileIsAnnouncedAndNotAskedAbout) {
    const double oldVersion = 2.5;
    // Overwrites the eight bytes of the version number in the header, so the file passes for one
    // written by an older engine.
    Patch(file.Path(), 18, &oldVersion, sizeof oldVersion);
    ScriptedDialogs dialogs;
    db.SetDialogs(&dialogs);
    db.Open();  // converted by a repair without a question
    // dialogs.repair is still false, yet the repair log is shown: an old format is converted
    // without asking for consent, and "repair" never appears among the questions.
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"old format", "log"}));
    EXPECT_TRUE(db.Connected());
}

}  // namespace
