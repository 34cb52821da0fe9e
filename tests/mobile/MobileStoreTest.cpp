/*
 * Exercises the store's cursors against a real SQLite file: rows are appended, set and posted
 * through a cursor, then checked both by raw SQL on the same connection and by reading them back.
 * The raw look matters because SQLite may keep a value in another storage class than the one
 * handed in. The fixture gives its tests a fresh empty file in a store that commits without
 * batching, while the last test builds its own store to check batched commits. Errors are compared
 * by their full text where callers would show it.
 */
#include "mobile/MobileStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TempDir.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileStoreError.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace {

using baselift::FieldValue;
using baselift::MobileStore;
using baselift::MobileStoreError;
using testing_support::TempDir;

class MobileStoreTest : public ::testing::Test {
protected:
    // The empty file with its tables has to exist before the store opens it, and the path has to
    // be set before Open.
    void SetUp() override {
        path_ = dir_.File("games.bbpn");
        schema::WriteEmptyMobileFile(path_);
        store_.SetDatabasePath(path_);
        store_.Open();
    }

    // typeof() and the value of one column of the rows of a table, in rowid order.
    std::vector<std::pair<std::string, std::string>> Stored(const std::string& table, const std::string& column) {
        // quote() turns NULL into the text NULL and a blob into X'..', so neither column read
        // below is a null pointer and empty text stays distinct from NULL. The names are pasted
        // into the SQL, so pass only identifiers written in the tests.
        baselift::SqliteStatement s(store_.Connection(), "SELECT typeof(" + column + "), quote(" + column +
                                                             ") FROM " + table + " ORDER BY rowid");
        std::vector<std::pair<std::string, std::string>> out;
        while (s.Step())
            out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
        return out;
    }

    // Goes past the cursors and their checks, which lets a test plant values that SetValue would
    // refuse or trim.
    void Exec(const std::string& sql) { baselift::ExecSql(store_.Connection(), sql); }

    // Members are destroyed in reverse order, so the store goes before the folder that holds its
    // file.
    TempDir dir_;
    std::string path_;
    MobileStore store_;
};

FieldValue Int(int64_t v) { return FieldValue::Integer(v); }
FieldValue Text(std::u16string v) { return FieldValue::Text(std::move(v)); }

// Appends a row of a name table (code and name), not yet posted.
void AppendName(baselift::MobileCursor& table, int64_t code, std::u16string name) {
    // The caller posts the row itself, so a test can expect that very Post to fail.
    table.Append();
    table.SetValue("code", Int(code));
    table.SetValue("name", Text(std::move(name)));
}

// Three rows cover the ends of the integer ranges, trimmed and empty text, empty blobs and
// characters the code page lacks. A column that a row doesn't set must come back as NULL.
TEST_F(MobileStoreTest, ValuesLandInTheStorageClassesOfTheirDeclaredTypes) {
    auto& games = store_.OpenTable("bparty");
    games.Append();
    games.SetValue("nomer", Int(4294967295));
    // Text given to an integer column is parsed, so the lowest 64-bit value must arrive as an
    // integer and not as a rounded real.
    games.SetValue("rasmer", Text(u"-9223372036854775808"));
    // The trailing line break and spaces are dropped on writing, which leaves 'Партия' in the
    // file.
    games.SetValue("kom_name", Text(u"Партия\r\n  "));
    games.SetValue("w_name", Int(65535));
    games.Post();
    games.Append();
    games.SetValue("kom_name", Text(u"   "));             // spaces only: empty text, not NULL
    games.SetValue("pos_mas", FieldValue::Blob({}));      // zero bytes stay a BLOB
    games.Post();
    games.Append();
    games.SetValue("kom_name", Text(u"\u00E9t\u00E9 \u4E2D"));  // outside Windows-1251
    games.SetValue("pos_mas", FieldValue::Blob({0, 1, 2}));
    games.Post();

    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Stored("BParty", "nomer"), (std::vector<P>{{"integer", "4294967295"}, {"null", "NULL"}, {"null", "NULL"}}));
    EXPECT_EQ(Stored("BParty", "rasmer")[0], (P{"integer", "-9223372036854775808"}));
    EXPECT_EQ(Stored("BParty", "w_name")[0], (P{"integer", "65535"}));
    EXPECT_EQ(Stored("BParty", "Kom_name"),
              (std::vector<P>{{"text", "'Партия'"}, {"text", "''"}, {"text", "'?t? ?'"}}));
    EXPECT_EQ(Stored("BParty", "Pos_mas"), (std::vector<P>{{"null", "NULL"}, {"blob", "X''"}, {"blob", "X'000102'"}}));

    // The cursor has been appending, so it is moved back to the first row before reading. Column
    // names match in any case.
    games.First();
    EXPECT_EQ(games.GetValue("NOMER"), Int(4294967295));
    EXPECT_EQ(games.GetValue("kom_name"), Text(u"Партия"));
    EXPECT_TRUE(games.GetValue("pos_mas").IsNull());
    games.Next();
    EXPECT_EQ(games.GetValue("kom_name"), Text(u""));
    EXPECT_EQ(games.GetValue("pos_mas"), FieldValue::Blob({}));
}

// SQLite gives the declared type STRING numeric affinity, because the word contains none of the
// parts that would make it a text type. Text that looks like a number is therefore converted:
// "1.50" becomes the real 1.5 and reads back as "1.5", without its last zero.
TEST_F(MobileStoreTest, NamesThatAreNumbersFollowNumericAffinityAndReadBackAsText) {
    auto& players = store_.OpenTable("p_name");
    // Trailing blanks and tabs are cut, while leading spaces are part of the name and stay.
    const std::u16string names[] = {u"1990", u"1.50", u"Иванов  \t", u"  Lead"};
    for (int i = 0; i < 4; ++i) {
        players.Append();
        players.SetValue("code", Int(i));
        players.SetValue("name", Text(names[i]));
        players.Post();
    }
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Stored("P_name", "Name"),
              (std::vector<P>{{"integer", "1990"}, {"real", "1.5"}, {"text", "'Иванов'"}, {"text", "'  Lead'"}}));

    // Trailing characters below 33 go on reading too, whoever wrote them.
    Exec("INSERT INTO P_name VALUES (9, 'Петров' || char(10))");
    std::vector<std::u16string> read;
    for (players.First(); !players.Eof(); players.Next()) read.push_back(players.GetValue("Name").AsText());
    EXPECT_EQ(read, (std::vector<std::u16string>{u"1990", u"1.5", u"Иванов", u"  Lead", u"Петров"}));
}

// SQLite sorts NULL before every number in ascending order, so the game without a nomer comes
// first although it was inserted third.
TEST_F(MobileStoreTest, GamesQueryPutsNullNomerFirstAndLastGivesTheCount) {
    Exec("INSERT INTO BParty (nomer) VALUES (30), (10), (NULL), (20)");
    auto& games = store_.OpenQuery(baselift::kOrderedGamesQuery);
    games.Last();
    EXPECT_EQ(games.RecNo(), 4);
    EXPECT_EQ(games.GetValue("nomer"), Int(30));
    std::vector<FieldValue> order;
    for (games.First(); !games.Eof(); games.Next()) order.push_back(games.GetValue("nomer"));
    EXPECT_EQ(order, (std::vector<FieldValue>{FieldValue(), Int(10), Int(20), Int(30)}));
    // Running off the end leaves the record number at the last row, 4, and doesn't advance it to
    // 5.
    EXPECT_EQ(games.RecNo(), 4);
    EXPECT_EQ(games.RecordCount(), 4);
    // The job's games cursor counts on the table: the same number.
    auto& byNomer = store_.OpenGamesByNomer();
    // Counted without a call to Last, and the cursor already stands on its first row, the one with
    // the NULL nomer.
    EXPECT_EQ(byNomer.RecordCount(), 4);
    EXPECT_EQ(byNomer.GetValue("nomer"), FieldValue());
}

// Last on an empty table must not pretend to stand on a row: Eof stays true and the record number
// stays 0.
TEST_F(MobileStoreTest, EmptyTableIsAtEofAtOnce) {
    auto& sites = store_.OpenTable("site");
    EXPECT_TRUE(sites.Eof());
    EXPECT_EQ(sites.RecordCount(), 0);
    sites.Last();
    EXPECT_TRUE(sites.Eof());
    EXPECT_EQ(sites.RecNo(), 0);
}

// The refusal comes from the unique index at Post, not from SetValue. The message spells the table
// as the schema does, "Event", although it was opened as "event".
TEST_F(MobileStoreTest, UniqueIndexRejectsWithSqlitesMessageNamingTableAndColumn) {
    auto& events = store_.OpenTable("event");
    AppendName(events, 1, u"Open");
    events.Post();
    AppendName(events, 1, u"Other");
    try {
        events.Post();
        FAIL();
    } catch (const MobileStoreError& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: Event.Code");
    }
}

// Column types in SQLite don't bind: 'abc' can't be converted, so it stays text in a CARDINAL
// column, and x'00' stays a blob in a WORD column. The rows can be opened and stepped over, and
// the error comes only when the bad value is read.
TEST_F(MobileStoreTest, UnexpectedStorageClassesGiveErrorsNamingTableColumnAndRecord) {
    Exec("INSERT INTO BParty (nomer, w_name) VALUES (1, 2), ('abc', 3), (4, x'00')");
    auto& games = store_.OpenTable("BParty");
    EXPECT_EQ(games.GetValue("nomer"), Int(1));
    games.Next();
    try {
        games.GetValue("nomer");
        FAIL();
    } catch (const MobileStoreError& e) {
        EXPECT_STREQ(e.what(),
                     "таблица BParty, столбец nomer (CARDINAL), запись 2: в нём текст \"abc\", а должно быть целое "
                     "число");
    }
    games.Next();
    EXPECT_THROW(games.GetValue("w_name"), MobileStoreError);
}

// SetValue does the checking, before anything reaches SQLite. 65536 is one above the largest WORD,
// 65535. A refused value leaves the appended row usable, so the same row then takes a good code
// and is posted.
TEST_F(MobileStoreTest, WritesAreCheckedAgainstTheColumn) {
    auto& players = store_.OpenTable("p_name");
    players.Append();
    EXPECT_THROW(players.SetValue("code", Int(65536)), MobileStoreError);
    EXPECT_THROW(players.SetValue("code", Text(u"12a")), MobileStoreError);
    EXPECT_THROW(players.SetValue("name", FieldValue::Blob({1})), MobileStoreError);
    EXPECT_THROW(players.SetValue("nosuch", Int(1)), MobileStoreError);
    players.SetValue("code", Text(u"17 "));  // decimal text of an integer column becomes the integer
    players.Post();
    using P = std::pair<std::string, std::string>;
    // One row with 17 and nothing else: none of the refused values left a trace.
    EXPECT_EQ(Stored("P_name", "Code"), (std::vector<P>{{"integer", "17"}}));
}

TEST_F(MobileStoreTest, OpenRefusesNonDatabasesAndMissingTables) {
    EXPECT_THROW(
        {
            try {
                store_.OpenTable("nosuch");
            } catch (const MobileStoreError& e) {
                EXPECT_STREQ(e.what(), "no such table: nosuch");
                // Thrown again after the text is compared, so that the outer check sees the
                // exception and its type.
                throw;
            }
        },
        MobileStoreError);

    store_.Close();
    const std::string junk = dir_.File("junk.bbpn");
    // The content has to be non-empty, since SQLite takes a file of zero bytes for a new, empty
    // database.
    testing_support::WriteAll(junk, std::string(8192, 'J'));
    MobileStore other;
    other.SetDatabasePath(junk);
    try {
        // SQLite itself opens a file without reading it, so for the error to appear here, Open has
        // to touch the content.
        other.Open();
        FAIL();
    } catch (const MobileStoreError& e) {
        EXPECT_STREQ(e.what(), "file is not a database");
    }
    // A failed Open must leave the store closed, not half open.
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(MobileStoreTest, ConnectionIsDefensiveAndDistrustsTheSchema) {
    int defensive = -1, trusted = -1;
    // A value of -1 asks for the setting without changing it. Both variables start at -1, so a
    // query that fills nothing in fails the checks below.
    sqlite3_db_config(store_.Connection(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    sqlite3_db_config(store_.Connection(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
    EXPECT_EQ(defensive, 1);
    EXPECT_EQ(trusted, 0);

}

// Rows 1 and 3 set one pair of columns, rows 2 and 4 another. Returning to an earlier pair must
// not bring along a value from the rows between, so each row has NULL in the column it left out.
TEST_F(MobileStoreTest, RowsSettingOtherColumnsGetTheirOwnInsertAndAKeptValueIsCopied) {
    auto& games = store_.OpenTable("BParty");
    // Long enough to live outside the string's own short buffer, so a move out of it would leave
    // it visibly changed for the comparison after the loop.
    const FieldValue comment = Text(u"Комментарий, который длиннее короткой строки");
    for (int i = 1; i <= 4; ++i) {  // {nomer, kom_name}, {nomer, w_name}, then both again
        games.Append();
        games.SetValue("nomer", Int(i));
        if (i % 2) games.SetValue("kom_name", comment);  // the caller's value, not handed over
        else games.SetValue("w_name", Int(i * 10));
        games.Post();
    }
    EXPECT_EQ(comment, Text(u"Комментарий, который длиннее короткой строки"));
    using P = std::pair<std::string, std::string>;
    const P kept{"text", "'Комментарий, который длиннее короткой строки'"};
    EXPECT_EQ(Stored("BParty", "Kom_name"), (std::vector<P>{kept, {"null", "NULL"}, kept, {"null", "NULL"}}));
    EXPECT_EQ(Stored("BParty", "w_name"),
              (std::vector<P>{{"null", "NULL"}, {"integer", "20"}, {"null", "NULL"}, {"integer", "40"}}));
}

TEST_F(MobileStoreTest, AColumnLeftUnsetIsNullAfterARefusedRowAndKeepsADeclaredDefault) {
    using P = std::pair<std::string, std::string>;
    // A refused row's values are not left bound for the next row.
    auto& events = store_.OpenTable("Event");
    AppendName(events, 1, u"Кубок");
    events.Post();
    AppendName(events, 1, u"Блиц");  // the unique code index refuses it
    EXPECT_THROW(events.Post(), MobileStoreError);
    // Drops the refused row, so that the next Append starts a new one.
    events.Cancel();
    events.Append();
    events.SetValue("code", Int(2));
    events.Post();
    // The second name must be NULL and not 'Блиц', the name of the refused row.
    EXPECT_EQ(Stored("Event", "Name"), (std::vector<P>{{"text", "'Кубок'"}, {"null", "NULL"}}));

    // A table with a default stores it for a column left out.
    Exec("CREATE TABLE Notes (Code WORD, Name STRING(150) DEFAULT 'none')");
    auto& notes = store_.OpenTable("Notes");
    notes.Append();
    notes.SetValue("code", Int(1));
    notes.Post();
    notes.Append();
    notes.SetValue("code", Int(2));
    notes.SetValue("name", Text(u"set"));
    notes.Post();
    EXPECT_EQ(Stored("Notes", "Name"), (std::vector<P>{{"text", "'none'"}, {"text", "'set'"}}));
}

// With the journal in memory, no file may appear beside the database even in the middle of a
// transaction, yet a rollback must still undo 300 posted rows.
TEST_F(MobileStoreTest, AWrittenStoreKeepsItsJournalInMemoryAndStillRollsBack) {
    {
        baselift::SqliteStatement mode(store_.Connection(), "PRAGMA journal_mode");
        ASSERT_TRUE(mode.Step());
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "memory");
    }
    auto& players = store_.OpenTable("p_name");
    Exec("BEGIN");
    for (int i = 1; i <= 300; ++i) {
        players.Append();
        players.SetValue("code", Int(i));
        // The name index is unique, so each name has to differ: the run of 'ы' grows with i, and
        // row 1 is "Игрок Bы". The long names also make the transaction change many pages.
        players.SetValue("name", Text(u"Игрок " + std::u16string(1, u'A' + i % 26) + std::u16string(i, u'ы')));
        players.Post();
    }
    // Checked while the transaction is still open, since a journal file would be gone again after
    // it ends.
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
    Exec("ROLLBACK");
    EXPECT_TRUE(Stored("P_name", "Code").empty());
    // After the rollback, the file check must find nothing to report.
    EXPECT_TRUE(baselift::CheckMobileFile(store_.Connection()).empty());
}

TEST_F(MobileStoreTest, CloseLeavesNoJournalAndTheDataStays) {
    auto& sites = store_.OpenTable("Site");
    sites.Append();
    sites.SetValue("Code", Int(5));
    sites.SetValue("Name", Text(u"Москва"));
    sites.Post();
    // The store is closed and opened again on the same path, and the cursor is opened anew. It
    // reads the row without First, as a cursor opens on the first row.
    store_.Close();
    EXPECT_FALSE(std::filesystem::exists(path_ + "-journal"));
    store_.Open();
    auto& again = store_.OpenTable("site");
    EXPECT_EQ(again.GetValue("name"), Text(u"Москва"));
}

}  // namespace

namespace {

// With a batch of three, posts 1 and 2 wait in a transaction, post 3 commits them, and posts 4 and
// 5 wait in the next one. The sixth post is refused, which must not cost the two waiting rows.
TEST(MobileStoreFastMode, BatchesPostsAndKeepsThosePostedBeforeAFailure) {
    testing_support::TempDir dir;
    const std::string path = dir.File("fast.bbpn");
    schema::WriteEmptyMobileFile(path);
    baselift::MobileStore store;
    store.SetDatabasePath(path);
    // Set before Open; a store opened this way reports the journal mode "delete" instead of
    // "memory".
    store.SetCommitEvery(3);
    store.Open();
    // A batch's journal stays on disk: in memory it would hold the original
    // of every page a batch of thousands of rows changes.
    {
        baselift::SqliteStatement mode(store.Connection(), "PRAGMA journal_mode");
        ASSERT_TRUE(mode.Step());
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)), "delete");
    }
    auto& players = store.OpenTable("p_name");
    for (int i = 1; i <= 5; ++i) {
        players.Append();
        players.SetValue("code", baselift::FieldValue::Integer(i));
        players.SetValue("name", baselift::FieldValue::Text(std::u16string{u'P', char16_t(u'0' + i)}));
        players.Post();
        // After three posts the batch is committed; the next ones wait in a transaction.
        EXPECT_EQ(sqlite3_get_autocommit(store.Connection()) != 0, i == 3) << i;
    }
    players.Append();
    players.SetValue("code", baselift::FieldValue::Integer(1));  // refused by IndexCodeN
    EXPECT_THROW(players.Post(), baselift::MobileStoreError);
    store.Close();  // commits the two rows posted before the failure

    // Read through a separate read-only opening after Close, so the count shows what reached the
    // file: three rows from the full batch and two from the one that Close committed.
    baselift::ReadOnlyMobileFile file(path);
    baselift::SqliteStatement count(file.db(), "SELECT count(*) FROM P_name");
    count.Step();
    EXPECT_EQ(sqlite3_column_int64(count.get(), 0), 5);
}

}  // namespace
