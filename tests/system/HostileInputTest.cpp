// The command line over files it did not write: crafted mobile files whose
// reading never ends or never fits in memory, and names that SQLite would
// read as URIs. Each runs the real program in a child, as a user does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

using testing_support::ChildRun;

// Runs baselift-cli with `args` in `dir`; a child still running after
// `hangGuard` is killed, so a hang fails the test instead of stalling it.
ChildRun RunCliIn(const std::filesystem::path& dir, const std::vector<std::string>& args,
                  std::chrono::seconds hangGuard = std::chrono::seconds(120)) {
    testing_support::ChildSetup setup;
    setup.directory = dir.string();
    setup.hangGuard = hangGuard;
    return testing_support::RunCli(args, setup);
}

std::string Corpus(const std::string& name) { return std::string(BASELIFT_MOBILE_CORPUS) + "/" + name; }

struct HostileFile {
    const char* corpusName;
    const char* refusal;  // what check lists about it
    const char* said;     // what the conversion tells the user about it
};

// The crafted files of the fuzz corpus (tools/make-hostile-mobile-corpus):
// before the schema check, each of them hung the conversion, filled the
// temporary directory or ran out of memory.
const HostileFile kHostileFiles[] = {
    {"hostile-view-recursive.bbpn", "table BParty is a view", "таблица BParty — не таблица, а представление (view)"},
    {"hostile-view-cross-join.bbpn", "table P_name is a view", "таблица P_name — не таблица, а представление (view)"},
    {"hostile-view-zeroblob.bbpn", "table BParty is a view", "таблица BParty — не таблица, а представление (view)"},
    {"hostile-generated-column.bbpn", "table BParty has a generated column Kom_name",
     "у таблицы BParty есть вычисляемый столбец Kom_name"},
    {"hostile-virtual-table.bbpn", "table Site is a virtual table", "таблица Site — не таблица, а виртуальная таблица"},
};

TEST(HostileInput, CraftedMobileFilesAreRefusedByEveryCommandWithAClearMessage) {
    for (const auto& h : kHostileFiles) {
        SCOPED_TRACE(h.corpusName);
        TempDir dir;
        std::filesystem::copy_file(Corpus(h.corpusName), dir.File("x.bbpn"));

        const ChildRun convert = RunCliIn(dir.Path(), {"to-desktop", "x.bbpn", "--yes"});
        EXPECT_EQ(convert.status, 1) << convert.err;
        EXPECT_NE(convert.err.find(std::string("\"x.bbpn\" — не база мобильной версии: ") + h.said),
                  std::string::npos)
            << convert.err;

        // The read-only commands end too: dump refuses, check names the difference.
        const ChildRun dump = RunCliIn(dir.Path(), {"dump", "x.bbpn", "--table", "BParty"});
        EXPECT_TRUE(dump.status == 0 || dump.status == 1) << dump.status << dump.err;
        const ChildRun check = RunCliIn(dir.Path(), {"check", "x.bbpn"});
        EXPECT_EQ(check.status, 1) << check.err;
        EXPECT_NE(check.out.find(h.refusal), std::string::npos) << check.out;
        const ChildRun info = RunCliIn(dir.Path(), {"info", "x.bbpn"});
        EXPECT_EQ(info.status, 0) << info.err;
    }
}

TEST(HostileInput, ADumpOfATableWithAGeneratedColumnIsRefused) {
    TempDir dir;
    std::filesystem::copy_file(Corpus("hostile-generated-column.bbpn"), dir.File("x.bbpn"));
    const ChildRun dump = RunCliIn(dir.Path(), {"dump", "x.bbpn", "--table", "bparty"});
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, "");
    EXPECT_NE(dump.err.find("у таблицы BParty есть вычисляемый столбец Kom_name: его значения вычисляются при каждом "
                            "чтении, и он не читается"),
              std::string::npos)
        << dump.err;
}

// A file named like an SQLite URI is that file, whether it is read or written.
TEST(HostileInput, ANameThatLooksLikeAUriIsAFileName) {
    TempDir dir;
    const std::string name = "file:g.bbpn?mode=memory";
    schema::WriteEmptyMobileFile(dir.File(name));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File(name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    baselift::ExecSql(db, "INSERT INTO BParty (nomer) VALUES (1), (2), (3)");
    sqlite3_close(db);

    const ChildRun info = RunCliIn(dir.Path(), {"info", name, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json facts = nlohmann::json::parse(info.out);
    bool counted = false;
    for (const auto& table : facts.at("tables"))
        if (table.at("name") == "BParty") counted = table.at("records") == 3;
    EXPECT_TRUE(counted) << info.out;

    const ChildRun fresh = RunCliIn(dir.Path(), {"new-mobile", "file:new.bbpn?mode=memory"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_TRUE(std::filesystem::exists(dir.File("file:new.bbpn?mode=memory")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("file:new.bbpn")));

    const ChildRun convert = RunCliIn(dir.Path(), {"to-desktop", name, "--yes"});
    EXPECT_EQ(convert.status, 0) << convert.err;
}

// Names and values from a file never reach the terminal as control
// characters: info's table list, check's findings and the lines of rejected
// players are printed with them escaped.
TEST(HostileInput, NamesWithEscapeSequencesArePrintedEscaped) {
    TempDir dir;
    schema::WriteEmptyMobileFile(dir.File("x.bbpn"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File("x.bbpn").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    baselift::ExecSql(db, "CREATE TABLE \"\x1b[2Jgone\nforged\" (x);"
                          "DROP INDEX IndexNameN;"
                          "INSERT INTO P_name VALUES (1, 'Иванов\x1b[31m'), (2, 'Иванов\x1b[31m')");
    sqlite3_close(db);

    const ChildRun info = RunCliIn(dir.Path(), {"info", "x.bbpn"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  \\x1b[2Jgone\\nforged"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);

    const ChildRun check = RunCliIn(dir.Path(), {"check", "x.bbpn"});
    EXPECT_EQ(check.out.find('\x1b'), std::string::npos) << check.out;

    const ChildRun convert = RunCliIn(dir.Path(), {"to-desktop", "x.bbpn", "--yes"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(convert.err.find("\n  2 Иванов\\x1b[31m: повторное имя (это имя уже у игрока с кодом 1)\n"),
              std::string::npos)
        << convert.err;
    EXPECT_EQ(convert.err.find('\x1b'), std::string::npos) << convert.err;
}

// A player whose code is a word cannot be written, and cannot be reported
// as a rejected player either: the job stops, naming where the value is.
TEST(HostileInput, AValueThatIsNoIntegerNamesItsTableColumnAndRecord) {
    TempDir dir;
    schema::WriteEmptyMobileFile(dir.File("x.bbpn"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.File("x.bbpn").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Code declared as text: the store reads the word as it is.
    baselift::ExecSql(db, "DROP TABLE P_name; CREATE TABLE P_name (Code STRING(150), Name STRING(150));"
                          "INSERT INTO P_name VALUES (1, 'Иванов'), ('one', 'Петров')");
    sqlite3_close(db);
    const ChildRun convert = RunCliIn(dir.Path(), {"to-desktop", "x.bbpn", "--yes"});
    EXPECT_EQ(convert.status, 1);
    EXPECT_NE(convert.err.find("таблица P_name, столбец Code, запись 2: \"one\" — не целое число"),
              std::string::npos)
        << convert.err;
}

}  // namespace
