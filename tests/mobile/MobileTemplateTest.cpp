/*
 * Checks the two table layouts that the conversion works between. The empty mobile file is written
 * to disk and then inspected through a plain read-only SQLite connection, down to its page count
 * and the text of its CREATE statements. The desktop layout is a list in memory, checked for its
 * tables, field types, sizes and index names. Spelling is compared exactly, because the two
 * layouts, and even tables within one, differ in the case and spacing of names.
 */
#include "mobile/MobileTemplate.h"
#include "mobile/MobileTexts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "schema/DesktopSchema.h"
#include "schema/MobileSchema.h"

namespace {

using testing_support::TempDir;

// Opened read-only, so looking at the file can neither change it nor create a missing one.
// sqlite3_close refuses while a statement is still open, so queries must be finished before the
// object goes.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const std::string& path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
    ~Db() { sqlite3_close(db); }
    std::string Text(const std::string& sql) { return testing_support::FirstText(db, sql); }
};

TEST(MobileTemplate, EmptyFileHoldsExactlyTheSchemaAndNoRows) {
    TempDir dir;
    const std::string path = dir.File("x.bbpn");
    schema::WriteEmptyMobileFile(path);

    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    Db db(path);
    EXPECT_EQ(db.Text("PRAGMA page_size"), "4096");
    EXPECT_EQ(db.Text("PRAGMA encoding"), "UTF-8");
    EXPECT_EQ(db.Text("PRAGMA user_version"), "0");
    EXPECT_EQ(db.Text("PRAGMA application_id"), "0");
    EXPECT_EQ(db.Text("PRAGMA auto_vacuum"), "0");
    EXPECT_EQ(db.Text("PRAGMA freelist_count"), "0");
    // One page for the schema, and one root page for each of the four tables and twelve indexes: 1
    // + 4 + 12 = 17. The file is then 17 * 4096 = 69632 bytes, with no free pages left from
    // building it.
    EXPECT_EQ(db.Text("PRAGMA page_count"), "17");
    EXPECT_EQ(std::filesystem::file_size(path), 17u * 4096u);

    // Exactly the four tables with their declared types, and twelve indexes.
    EXPECT_EQ(db.Text("SELECT count(*) FROM sqlite_master"), "16");
    // SQLite keeps the text of a CREATE statement as written, so spaces count too: Event and Site
    // have "STRING (150)", P_name has "STRING(150)".
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='BParty'"),
              "CREATE TABLE BParty (nomer CARDINAL, w_name WORD, b_name WORD, Event_name WORD, Site_name WORD, "
              "Pos_mas BLOB, Kom_name MEMO, rasmer LARGEINT, data CARDINAL, result BYTE, rnd WORD, info BYTE)");
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='Event'"),
              "CREATE TABLE Event (Code WORD, Name STRING (150))");
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='Site'"),
              "CREATE TABLE Site (Code WORD, Name STRING (150))");
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='P_name'"),
              "CREATE TABLE P_name (Code WORD, Name STRING(150))");
    // The inner query sorts the names first, since group_concat on its own promises no order.
    EXPECT_EQ(db.Text("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type='index' "
                      "ORDER BY name)"),
              "IndexBName,IndexCode,IndexCodeN,IndexCodeS,IndexData,IndexEwentName,IndexName,IndexNameN,"
              "IndexNameS,IndexNomer,IndexSiteName,IndexWName");
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='IndexNameN'"),
              "CREATE UNIQUE INDEX IndexNameN ON P_name (Name)");
    EXPECT_EQ(db.Text("SELECT sql FROM sqlite_master WHERE name='IndexEwentName'"),
              "CREATE INDEX IndexEwentName ON BParty (Event_name)");
    EXPECT_EQ(db.Text("SELECT (SELECT count(*) FROM BParty) + (SELECT count(*) FROM Event) + "
                      "(SELECT count(*) FROM Site) + (SELECT count(*) FROM P_name)"),
              "0");
}

// The parent folder doesn't exist, so SQLite can't create the file and gives result 14. The error
// must carry the path and SQLite's own words; the search allows for further text around them.
TEST(MobileTemplate, UnwritablePlaceGivesAnErrorNamingTheFile) {
    TempDir dir;
    const std::string path = dir.File("no-such-dir/x.bbpn");
    try {
        schema::WriteEmptyMobileFile(path);
        FAIL() << "expected an error";
    } catch (const schema::TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find(baselift::mobile_texts::EmptyFileNotWritten(path, "unable to open database "
                                                                                           "file, SQLite result code 14")),
                  std::string::npos)
            << e.what();
    }
}

TEST(DesktopSchema, EightTablesWithTheEditionsSpellings) {
    const auto& tables = schema::DesktopTables();
    ASSERT_EQ(tables.size(), 8u);
    std::map<std::string, const schema::DesktopTable*> byName;
    // Holds pointers into the list, under names whose case matters. Two tables of one name would
    // fall together here, so eight entries in the list and eight different names found mean that
    // each occurs once.
    for (const auto& t : tables) byName[std::string(t.name)] = &t;
    for (const char* name : {"BParty", "Dubl", "Event", "me_name", "mp_name", "ms_name", "p_name", "Site"})
        EXPECT_TRUE(byName.count(name)) << name;

    const auto& games = *byName["BParty"];
    ASSERT_EQ(games.fields.size(), 12u);
    EXPECT_EQ(games.fields[0].sqlType, "CARDINAL");
    EXPECT_EQ(games.fields[5].name, "Pos_mas");
    EXPECT_EQ(games.fields[6].sqlType, "MEMO");
    EXPECT_EQ(games.indexes.back().name, "IndexNomer");
    // Games may share a value in any indexed column, so none of these indexes may refuse a repeat,
    // unlike the code index of Site below.
    for (const auto& i : games.indexes) EXPECT_FALSE(i.unique);

    const auto& site = *byName["Site"];
    // Site spells this index "Indexcode" and Event "IndexCode"; the difference is intended and
    // must survive any tidying.
    EXPECT_EQ(site.indexes[0].name, "Indexcode");
    EXPECT_TRUE(site.indexes[0].unique);
    EXPECT_EQ(site.fields[1].sqlType, "WIDECHAR");
    EXPECT_EQ(site.fields[1].size, 150u);
    EXPECT_EQ(byName["Event"]->indexes[0].name, "IndexCode");
}

}  // namespace
