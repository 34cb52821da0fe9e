// Bounds on the work a statement over a mobile file may do, and the schema
// check that refuses files whose tables are not what they claim to be.
#include <gtest/gtest.h>

#include "tests/TempDir.h"
#include "mobile/MobileSchemaCheck.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTexts.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace {

using baselift::MobileStore;
using baselift::MobileStoreError;
using testing_support::TempDir;

// Gives back the text of the MobileStoreError that f throws, or an empty string when f throws
// nothing; any other exception passes through and fails the test. An empty text contains no
// message, so a caller that searches it for one also fails when no error came.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const MobileStoreError& e) {
        return e.what();
    }
    return "";
}

class WorkLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("games.bbpn");
        schema::WriteEmptyMobileFile(path_);
        store_.SetDatabasePath(path_);
        store_.Open();
    }
    // Declared before store_, so it is destroyed after it: the store goes away while its folder
    // object still exists.
    TempDir dir_;
    std::string path_;
    MobileStore store_;
};

TEST_F(WorkLimitsTest, AStatementWithoutEndIsStopped) {
    // The recursive part has no LIMIT, so the rows never run out. The query is opened outside
    // ErrorOf: opening it must succeed, and the stop is expected only from RecordCount.
    auto& endless = store_.OpenQuery("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r");
    EXPECT_NE(ErrorOf([&] { endless.RecordCount(); }).find(baselift::mobile_texts::kStatementStopped), std::string::npos);
    // The connection stays usable for ordinary statements.
    EXPECT_EQ(store_.OpenTable("BParty").RecordCount(), 0);
}

TEST_F(WorkLimitsTest, AValueLargerThanAnyGameRecordIsRefused) {
    // One byte above the limit, the smallest size that has to be refused; zeroblob makes a value
    // of that length without any table.
    const std::string tooBig = std::to_string(baselift::kMaxValueBytes + 1);
    EXPECT_NE(ErrorOf([&] { store_.OpenQuery("SELECT zeroblob(" + tooBig + ")"); }).find("too big"),
              std::string::npos);
}

// The budget must never stop real work: many rows as small as a row gets,
// sorted on a column without an index (every row through the sorter).
TEST_F(WorkLimitsTest, ASortedScanOfTheSmallestPossibleRowsRunsToTheEnd) {
    // With the indexes gone no index can supply the order. The LIMIT ends the recursion at 200000
    // rows, and n % 7 gives only the keys 0 to 6, so some 28571 rows share each key and rowid DESC
    // has to settle their order.
    baselift::ExecSql(store_.Connection(),
                      "DROP INDEX IndexNomer; DROP INDEX IndexWName; DROP INDEX IndexBName; DROP INDEX IndexEwentName;"
                      "DROP INDEX IndexSiteName; DROP INDEX IndexData;"
                      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 200000)"
                      "INSERT INTO BParty (w_name) SELECT n % 7 FROM r");
    auto& games = store_.OpenQuery("SELECT * FROM BParty ORDER BY w_name, rowid DESC");
    EXPECT_EQ(games.RecordCount(), 200000);
    int64_t rows = 0;
    // Walked as well as counted: a correct count alone would not show that stepping through the
    // rows reaches the end.
    for (games.First(); !games.Eof(); games.Next()) ++rows;
    EXPECT_EQ(rows, 200000);
}

struct SchemaCase {
    const char* sql;
    const char* difference;  // as check lists it
    const char* said;        // as the refusal tells it
};

TEST(MobileSchemaCheck, EachTableMustBeAnOrdinaryTableWithTheEditionsColumns) {
    // The view and the virtual table take the name of the dropped table, so a check by name alone
    // would accept them. The virtual table is created as "site" but reported as "Site", the
    // edition's spelling. P_name appears twice to cover both a virtual and a STORED generated
    // column. IndexNameS goes first because SQLite refuses to drop a column that an index uses.
    const SchemaCase cases[] = {
        {"DROP TABLE Event; CREATE VIEW Event AS SELECT 1 AS Code, 'x' AS Name", "table Event is a view",
         "таблица Event — не таблица, а представление (view)"},
        {"DROP TABLE Site; CREATE VIRTUAL TABLE site USING fts5(Code, Name)", "table Site is a virtual table",
         "таблица Site — не таблица, а виртуальная таблица"},
        {"DROP TABLE P_name; CREATE TABLE P_name (Code WORD, Name STRING(150) AS (Code || 'x'))",
         "table P_name has a generated column Name", "у таблицы P_name есть вычисляемый столбец Name"},
        {"DROP TABLE P_name; CREATE TABLE P_name (Code WORD, Name STRING(150) AS (Code || 'x') STORED)",
         "table P_name has a generated column Name", "у таблицы P_name есть вычисляемый столбец Name"},
        {"ALTER TABLE Event ADD COLUMN Note TEXT", "table Event has a column Note that the edition does not have",
         "у таблицы Event есть столбец Note, которого в мобильной версии нет"},
        {"DROP INDEX IndexNameS; ALTER TABLE Site DROP COLUMN Name", "table Site has no column Name",
         "у таблицы Site нет столбца Name"},
        {"DROP TABLE BParty", "table BParty is missing", "в нём нет таблицы BParty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TempDir dir;
        const std::string path = dir.File("x.bbpn");
        schema::WriteEmptyMobileFile(path);
        {
            // Its scope ends before the second Open, so the changed file is judged by a store that
            // never saw the old schema.
            MobileStore setup;  // the edition's own file passes the check
            setup.SetDatabasePath(path);
            setup.Open();
            baselift::ExecSql(setup.Connection(), c.sql);
        }
        MobileStore store;
        store.SetDatabasePath(path);
        try {
            store.Open();
            ADD_FAILURE() << "opened";
        } catch (const baselift::NotMobileDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + path + "\" — не база мобильной версии: " + c.said);
        }
        EXPECT_FALSE(store.IsOpen());
        // check lists the same difference in its own technical words.
        sqlite3* db = nullptr;
        // Opened through SQLite directly, since a MobileStore refuses this file and offers no
        // connection to check.
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        const auto differences = baselift::MobileSchemaDifferences(db);
        sqlite3_close(db);
        // Stops here on an empty list, as front() below needs at least one element.
        ASSERT_FALSE(differences.empty());
        EXPECT_EQ(differences.front().text, c.difference);
    }
}

TEST(MobileSchemaCheck, NamesAreComparedCaseInsensitivelyAndColumnOrderIsFree) {
    TempDir dir;
    const std::string path = dir.File("x.bbpn");
    schema::WriteEmptyMobileFile(path);
    {
        MobileStore setup;
        setup.SetDatabasePath(path);
        setup.Open();
        // The INSERT names no columns, so its values follow the new order: the text goes to NAME
        // and 7 to code.
        baselift::ExecSql(setup.Connection(), "DROP TABLE P_name; CREATE TABLE p_NAME (NAME STRING(150), code WORD);"
                                              "INSERT INTO p_NAME VALUES ('Иванов', 7)");
    }
    MobileStore store;
    store.SetDatabasePath(path);
    store.Open();
    auto& players = store.OpenTable("P_name");
    // Reading 7 shows that the column was found by name; a lookup by the position of Code in the
    // edition's table would hit the text.
    EXPECT_EQ(players.GetValue("Code").AsInteger(), 7);
}

}  // namespace
