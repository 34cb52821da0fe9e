/*
 * Runs the program's commands through testing_support::RunCli and checks the exit status, the two
 * captured streams and the files left behind. Mobile files are made by new-mobile and then altered
 * with plain SQL through Exec; desktop files come from new-desktop, from the storage engine itself
 * or from to-desktop. Damage is simulated by reading a whole file, changing or shortening its
 * bytes and writing it back. Each test works in its own temporary folder, so the tests share no
 * files. The statuses expected are 0 for success, 1 for a failure or a finding, 2 for wrong usage
 * and 3 for an unconfirmed replacement.
 */
#include "cli/CliTexts.h"
#include "cli/Commands.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"
#include "job/JobTexts.h"

namespace {

using testing_support::TempDir;

using Result = testing_support::CliResult;
using Json = nlohmann::json;

// Arguments start at the command, since RunCli puts the program's name in front of its own copy.
Result Cli(std::vector<std::string> args) { return testing_support::RunCli(std::move(args)); }

// Changes a mobile file behind the program's back; `sql` may hold several statements. The file
// should exist already, because sqlite3_open would create an empty one. ASSERT_EQ needs a function
// returning void and leaves only this helper, so after bad SQL the calling test goes on with the
// failure recorded.
void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(Cli, NewMobileThenInfoAndCheck) {
    TempDir dir;
    const std::string path = dir.File("x.bbpn");
    EXPECT_EQ(Cli({"new-mobile", path}).status, 0);
    const Result info = Cli({"info", path, "--json"});
    EXPECT_EQ(info.status, 0);
    const Json j = Json::parse(info.out);
    EXPECT_EQ(j["edition"], "mobile");
    std::vector<std::pair<std::string, int>> tables;
    // Info's JSON is reduced to pairs of name and record count, kept in a vector so that the order
    // of the tables is compared too.
    for (const Json& t : j["tables"]) tables.emplace_back(t["name"], t["records"]);
    EXPECT_EQ(tables, (std::vector<std::pair<std::string, int>>{{"BParty", 0}, {"Event", 0}, {"Site", 0}, {"P_name", 0}}));
    // The same shape as a desktop file's: fields with type and size, indexes with their columns.
    const Json& event = j["tables"][1];
    // Fields are counted from 0 here, so [1] is the second column. JSON objects are equal only
    // when their keys match as well, so an extra or absent key fails this.
    EXPECT_EQ(event["fields"][1], Json::parse(R"({"name": "Name", "type": "STRING", "size": 150})"));
    // The index is looked up by name, not position. `found` stays false both when IndexName is
    // absent and when its columns or uniqueness differ.
    bool found = false;
    for (const Json& x : event["indexes"])
        if (x["name"] == "IndexName") found = x == Json::parse(R"({"name": "IndexName", "columns": ["Name"], "unique": true})");
    EXPECT_TRUE(found) << event["indexes"];
    const Result check = Cli({"check", path});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, baselift::cli::messages::FileIsSound(path, 0) + "\n");
}

TEST(Cli, CheckReportsSchemaDifferencesOneALine) {
    TempDir dir;
    const std::string path = dir.File("x.bbpn");
    Cli({"new-mobile", path});
    // Three kinds of damage give four lines of report. SQLite carries a column rename into the
    // indexes on it, so renaming Name to Title upsets both the column and IndexName. IndexNameN is
    // only dropped, and IndexCodeS comes back on the same column without UNIQUE.
    Exec(path, "DROP INDEX IndexNameN; DROP INDEX IndexCodeS; CREATE INDEX IndexCodeS ON Site (Code);"
               "ALTER TABLE Event RENAME COLUMN Name TO Title;");
    const Result check = Cli({"check", path});
    EXPECT_EQ(check.status, 1);
    // The whole output is compared, so the order of the lines is fixed as well: the column first,
    // then the indexes. Columns are counted from 1 in this text, which makes Name column 2.
    EXPECT_EQ(check.out,
              "table Event column 2 is Title STRING (150), expected Name STRING (150)\n"
              "index IndexName is not on Event (Name)\n"
              "index IndexNameN is missing\n"
              "index IndexCodeS is not unique\n");
}

TEST(Cli, DumpFollowsTheIndexAndWritesEveryKindOfValue) {
    TempDir dir;
    const std::string path = dir.File("x.bbpn");
    Cli({"new-mobile", path});
    // Game 2 goes in before game 1, so following the index gives 1, 2 while the stored order gives
    // 2, 1. Between them the rows hold an integer, a text with quotes, a BLOB, a fraction and
    // NULLs.
    Exec(path, "INSERT INTO BParty (nomer, Kom_name, Pos_mas) VALUES (2, 'Б \"q\"', x'00ff'), (1, 1.5, NULL)");
    // Both names are spelled in another case than the schema's, so this also checks that they are
    // matched regardless of case.
    const Result jsonl = Cli({"dump", path, "--table", "bparty", "--index", "INDEXNOMER"});
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    // Keys follow the table's column order, not the order in the INSERT. A BLOB is wrapped as
    // {"$hex": ...}, which keeps it distinct from a text of the same characters.
    EXPECT_EQ(jsonl.out,
              "{\"nomer\":1,\"w_name\":null,\"b_name\":null,\"Event_name\":null,\"Site_name\":null,"
              "\"Pos_mas\":null,\"Kom_name\":1.5,\"rasmer\":null,\"data\":null,\"result\":null,\"rnd\":null,"
              "\"info\":null}\n"
              "{\"nomer\":2,\"w_name\":null,\"b_name\":null,\"Event_name\":null,\"Site_name\":null,"
              "\"Pos_mas\":{\"$hex\":\"00ff\"},\"Kom_name\":\"Б \\\"q\\\"\",\"rasmer\":null,\"data\":null,\"result\":null,"
              "\"rnd\":null,\"info\":null}\n");
    // No --index here, so game 2 comes first. The header line is cut off before comparing. In CSV
    // a NULL is an empty field, the BLOB is bare hex and the inner quotes are doubled.
    const Result csv = Cli({"dump", path, "--table", "BParty", "--format", "csv"});
    EXPECT_EQ(csv.out.substr(csv.out.find('\n') + 1), "2,,,,,00ff,\"Б \"\"q\"\"\",,,,,\n1,,,,,,1.5,,,,,\n");

    // A table or index that the file lacks is a failure (1), while a format the program does not
    // know is wrong usage (2).
    EXPECT_EQ(Cli({"dump", path, "--table", "nosuch"}).status, 1);
    EXPECT_EQ(Cli({"dump", path, "--table", "BParty", "--index", "IndexCode"}).status, 1);  // Event's index
    EXPECT_EQ(Cli({"dump", path, "--table", "BParty", "--format", "xml"}).status, 2);
}

TEST(Cli, ExistingDestinationWithoutConfirmationExitsThreeAndWritesNothing) {
    TempDir dir;
    const std::string source = dir.File("games.bbpn");
    Cli({"new-mobile", source});
    // The destination is derived from the source's name, games.bbpn giving games.bbp, so this file
    // stands in its way. With no terminal to ask on and no --yes, the conversion has to stop.
    testing_support::WriteAll(dir.File("games.bbp"), "keep me");
    const Result r = Cli({"to-desktop", source});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(testing_support::ReadAll(dir.File("games.bbp")), "keep me");
}

TEST(Cli, UsageAndFailuresHaveTheirExitStatuses) {
    TempDir dir;
    // None of the names in these usage cases is created by the test; the status is 2, not the 1 of
    // a file that cannot be read.
    EXPECT_EQ(Cli({}).status, 2);
    EXPECT_EQ(Cli({"frobnicate"}).status, 2);
    EXPECT_EQ(Cli({"info"}).status, 2);
    EXPECT_EQ(Cli({"info", "a", "b"}).status, 2);
    EXPECT_EQ(Cli({"to-mobile", "x", "--force"}).status, 2);
    const Result missing = Cli({"info", dir.File("none.bbpn")});
    EXPECT_EQ(missing.status, 1);
    // The message has to name the path, so that the user can tell which file was meant.
    EXPECT_NE(missing.err.find(dir.File("none.bbpn")), std::string::npos) << missing.err;
    testing_support::WriteAll(dir.File("junk"), "neither edition");
    EXPECT_EQ(Cli({"info", dir.File("junk")}).status, 1);
}

// A folder given where a database file belongs is said to be a folder, as a
// conversion's source check says it, not taken for a file of neither edition.
TEST(Cli, EveryCommandThatReadsADatabaseSaysAFolderIsNoFile) {
    TempDir dir;
    // The folder carries a desktop file's extension, so its name alone gives no hint that it is a
    // folder.
    const std::string folder = dir.File("games.bbp");
    std::filesystem::create_directory(folder);
    // A sound file for verify, so that the folder is the only thing wrong whichever of the two
    // places it takes.
    const std::string mobile = dir.File("g.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}).status, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", folder},   {"info", folder, "--json"}, {"dump", folder, "--table", "BParty"},
        {"check", folder},  {"repair", folder},         {"verify", folder, mobile},
        {"verify", mobile, folder},
    };
    for (const auto& command : commands) {
        const Result r = Cli(command);
        EXPECT_EQ(r.status, 1) << command[0];
        EXPECT_NE(r.err.find("\"" + folder + "\"" + baselift::texts::kSourceNotAFile), std::string::npos)
            << command[0] << ": " << r.err;
        // The wording for a file of neither edition must not appear, even beside the right
        // message.
        EXPECT_EQ(r.err.find("neither"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // Repair is among the commands, and it writes files when it works; here it must leave the
    // folder in place with nothing put inside.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace

#include "engine/storage/DiskDatabaseData.h"

namespace {

TEST(Cli, InfoOnAFreshDesktopFileShowsTheHeaderAndAnEmptyTableList) {
    testing_support::TempDir dir;
    const std::string path = dir.File("t.bbp");
    {
        // The inner block ends the engine object's life before info opens the same file. The sizes
        // are set ahead of CreateDatabase, and info must show the same 4056 and 8 again.
        TNEVDiskDatabaseData data(path);
        data.SetPageSize(4056);
        data.SetPageCountInExtent(8);
        data.SetMaxSessionCount(1);
        data.CreateDatabase();
    }
    const Result json = Cli({"info", path, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // These look for pieces of the raw text, so the space after each colon matters, unlike in the
    // tests that parse the JSON.
    EXPECT_NE(json.out.find("\"edition\": \"desktop\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"page_size\": 4056"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"page_count_in_extent\": 8"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"last_used_page_no\": 4"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"tables\": []"), std::string::npos) << json.out;

    const Result text = Cli({"info", path});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("edition: desktop"), std::string::npos);

    // A desktop file cut in the middle of its header area fails with the engine's error.
    testing_support::WriteAll(dir.File("cut.bbp"), testing_support::ReadAll(path).substr(0, 200));
    const Result cut = Cli({"info", dir.File("cut.bbp")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("Native error"), std::string::npos) << cut.err;
}

}  // namespace

namespace {

TEST(Cli, NewDesktopWritesTheTemplateThatInfoAndDumpShow) {
    testing_support::TempDir dir;
    const std::string path = dir.File("t.bbp");
    ASSERT_EQ(Cli({"new-desktop", path}).status, 0);
    const Result json = Cli({"info", path, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"last_object_id\": 80"), std::string::npos);
    EXPECT_NE(json.out.find("\"page_size\": 4056"), std::string::npos);
    EXPECT_NE(json.out.find("\"max_session_count\": 1"), std::string::npos);
    // Every table, in the stored order, with its id and no records.
    const Json j = Json::parse(json.out);
    std::vector<std::pair<std::string, int>> tables;
    for (const Json& t : j["tables"]) {
        tables.emplace_back(t["name"], t["id"]);
        EXPECT_EQ(t["records"], 0) << t["name"];
    }
    // Name and id are compared in sequence, so a table moved to another place fails just as a
    // changed id does. The positions 0, 6 and 7 used below rely on this order.
    EXPECT_EQ(tables, (std::vector<std::pair<std::string, int>>{{"BParty", 1}, {"Dubl", 20}, {"Event", 39},
                                                                {"me_name", 46}, {"mp_name", 53}, {"ms_name", 60},
                                                                {"p_name", 67}, {"Site", 74}}));
    EXPECT_EQ(j["tables"][0]["fields"][0], Json::parse(R"({"name": "nomer", "type": "CARDINAL", "size": 0})"));
    const Json& players = j["tables"][6];
    EXPECT_EQ(players["fields"][1], Json::parse(R"({"name": "name", "type": "WIDECHAR", "size": 150})"));
    EXPECT_EQ(players["indexes"][0], Json::parse(R"({"name": "IndexCode", "columns": ["code"], "unique": true})"));
    // Site's index is spelled Indexcode and p_name's IndexCode; the comparison is exact, so the
    // difference in case is part of what is checked.
    EXPECT_EQ(j["tables"][7]["indexes"][0], Json::parse(R"({"name": "Indexcode", "columns": ["code"], "unique": true})"));
    EXPECT_EQ(players["constraints"][1], Json::parse(R"({"name": "C_Unique$name", "type": "UNIQUE"})"));

    const Result events = Cli({"dump", path, "--table", "event", "--format", "csv"});
    EXPECT_EQ(events.status, 0) << events.err;
    // A table without records still gives its header line, with the names as the desktop file
    // spells them.
    EXPECT_EQ(events.out, "code,name\n");
    EXPECT_EQ(Cli({"dump", path, "--table", "nosuch"}).status, 1);
    const Result check = Cli({"check", path});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, baselift::cli::messages::FileIsSound(path, 0) + "\n");
}

}  // namespace

namespace {

TEST(Cli, DesktopDumpFollowsAnIndexAndShowsBlobsAndCheckFindsTheCrashMarker) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("g.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}).status, 0);
    // The games are stored as 30, 10, 20, so only a dump that follows the index gives 10, 20, 30.
    // Game 10 has a zero-length BLOB and game 20 a NULL, two values that end up alike after the
    // conversion.
    Exec(mobile,
         "INSERT INTO BParty (nomer, Kom_name, Pos_mas) VALUES (30, 'Тридцать', x'0102'), (10, NULL, x''),"
         " (20, 'двадцать', NULL);"
         "INSERT INTO P_name VALUES (2, 'Петров'), (1, 'Иванов');");
    const Result convert = Cli({"to-desktop", mobile, "--yes"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const std::string desktop = dir.File("g.bbp");

    const Result games = Cli({"dump", desktop, "--table", "bparty", "--index", "indexnomer", "--format", "csv"});
    ASSERT_EQ(games.status, 0) << games.err;
    // The desktop file keeps a zero-length BLOB as no value (null).
    EXPECT_EQ(games.out,
              "nomer,w_name,b_name,Event_name,Site_name,Pos_mas,kom_name,rasmer,data,result,rnd,info\n"
              "10,,,,,,,,,,,\n"
              "20,,,,,,двадцать,,,,,\n"
              "30,,,,,0102,Тридцать,,,,,\n");
    const Result players = Cli({"dump", desktop, "--table", "p_name", "--index", "IndexCode"});
    EXPECT_EQ(players.out, "{\"code\":1,\"name\":\"Иванов\"}\n{\"code\":2,\"name\":\"Петров\"}\n");

    // The file is shown to be sound first, so the marker set below is the only cause for the
    // second check to fail.
    const Result clean = Cli({"check", desktop});
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, baselift::cli::messages::FileIsSound(desktop, 0) + "\n");

    // The crash marker: byte 42 of the header, 1 while a commit is being written.
    std::string bytes = testing_support::ReadAll(desktop);
    bytes[42] = 1;
    testing_support::WriteAll(desktop, bytes);
    const Result marked = Cli({"check", desktop});
    EXPECT_EQ(marked.status, 1);
    EXPECT_NE(marked.out.find("needs repair"), std::string::npos) << marked.out;
}

}  // namespace

namespace {

TEST(Cli, RepairMendsAFileCutOffMidCommitAndKeepsTheOriginal) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("g.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}).status, 0);
    Exec(mobile, "INSERT INTO BParty (nomer) VALUES (1), (2), (3); INSERT INTO P_name VALUES (1, 'Иванов');");
    ASSERT_EQ(Cli({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("g.bbp");
    std::string bytes = testing_support::ReadAll(desktop);
    bytes[42] = 1;  // the crash marker of a commit that never finished
    testing_support::WriteAll(desktop, bytes);
    // Confirms that the damage is noticed before repair is asked to mend it.
    ASSERT_EQ(Cli({"check", desktop}).status, 1);

    const Result repair = Cli({"repair", desktop});
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_NE(repair.out.find(".bak"), std::string::npos) << repair.out;  // the log names the kept original
    // Then one line in the run's language saying nothing was lost.
    EXPECT_NE(repair.out.find(baselift::cli::messages::RepairComplete(desktop) + "\n"), std::string::npos)
        << repair.out;
    EXPECT_TRUE(std::filesystem::exists(desktop + ".bak"));
    // The kept original is the damaged file byte for byte, marker included; `bytes` still holds
    // what was written above.
    EXPECT_EQ(testing_support::ReadAll(desktop + ".bak"), bytes);
    const Result check = Cli({"check", desktop});
    EXPECT_EQ(check.status, 0) << check.out;
    // The marker was the only damage, so all three games must still be there.
    EXPECT_EQ(Json::parse(Cli({"info", desktop, "--json"}).out)["tables"][0]["records"], 3);

    // The password comes from a file, never from the command line; a missing file is named.
    const Result noFile = Cli({"repair", desktop, "--password-file", dir.File("none.txt")});
    EXPECT_EQ(noFile.status, 1);
    EXPECT_NE(noFile.err.find(dir.File("none.txt")), std::string::npos) << noFile.err;
    // Repair is for desktop files; a mobile one is refused.
    EXPECT_EQ(Cli({"repair", mobile}).status, 1);
}

// A file cut off loses the record pages past its end: the copy never meets
// them, so only the table's header count tells that they held records. The
// loss is counted against it, in the summary and the log alike.
TEST(Cli, RepairCountsTheRecordsLostAgainstEachTablesHeaderCount) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("players.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}).status, 0);
    // The recursive query makes players 1 to 2000, enough for the table to reach past both cuts
    // made below.
    Exec(mobile,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "INSERT INTO P_name SELECT i, 'Игрок номер ' || i FROM n;");
    ASSERT_EQ(Cli({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string whole = testing_support::ReadAll(dir.File("players.bbp"));
    for (const int percent : {50, 85}) {
        SCOPED_TRACE(percent);
        const std::string desktop = dir.File("cut" + std::to_string(percent) + ".bbp");
        // Multiplying before dividing matters in whole numbers: 1001 bytes at 50 percent give
        // 50050 / 100 = 500, while 50 / 100 taken first would be 0.
        testing_support::WriteAll(desktop, whole.substr(0, whole.size() * size_t(percent) / 100));
        const Result repair = Cli({"repair", desktop});
        // Status 1 although the file is mended: lost records count as a failure even when the
        // result passes check.
        EXPECT_EQ(repair.status, 1) << repair.err;
        EXPECT_EQ(Cli({"check", desktop}).status, 0);
        // Stays -1 if info lists no p_name, which the assertion below then catches.
        int64_t copied = -1;
        const Json info = Json::parse(Cli({"info", desktop, "--json"}).out);
        for (const auto& table : info["tables"])
            if (table["name"] == "p_name") copied = table["records"].get<int64_t>();
        // Each cut must both keep and lose some players, or the messages below would have nothing
        // to count.
        ASSERT_GT(copied, 0);
        ASSERT_LT(copied, 2000);
        // The expected numbers come from the repaired file itself: with 800 players copied, 1200
        // must be reported lost.
        const std::string lost = std::to_string(2000 - copied), kept = std::to_string(copied);
        // The summary goes to stderr and the log to stdout, and both must give the same two
        // numbers.
        EXPECT_NE(repair.err.find("не перенесены целиком таблицы: p_name; потеряно записей: " + lost +
                                  " (p_name: скопировано " + kept + " из 2000)"),
                  std::string::npos)
            << repair.err;
        EXPECT_NE(repair.out.find("Table \"p_name\": " + kept + " of the 2000 records its header counts were "
                                  "copied; " + lost + " are lost."),
                  std::string::npos)
            << repair.out;
        EXPECT_EQ(testing_support::ReadAll(desktop + ".bak"), whole.substr(0, whole.size() * size_t(percent) / 100));
    }
}

}  // namespace
