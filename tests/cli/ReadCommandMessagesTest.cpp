// The messages of the commands that only read a file: they name the file,
// and never say that nothing was written, which only a conversion may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TempDir.h"
#include "CliRun.h"
#include "../MobileSql.h"
#include "job/JobTexts.h"

namespace {

using testing_support::RunCli;

TEST(ReadCommandMessages, AMissingFileOrTableIsToldAsSuch) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("x.bbpn"), missing = dir.File("nothing.bbp");
    ASSERT_EQ(RunCli({"new-mobile", mobile}).status, 0);

    const std::vector<std::vector<std::string>> reading = {{"info", missing},
                                                           {"dump", missing, "--table", "BParty"},
                                                           {"check", missing},
                                                           {"verify", missing, mobile}};
    for (const auto& args : reading) {
        SCOPED_TRACE(args[0]);
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("\"" + missing + "\"" + baselift::texts::kFileMissing), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(baselift::texts::kSourceMissing), std::string::npos) << r.err;
    }
    const auto convert = RunCli({"to-mobile", missing});
    EXPECT_NE(convert.err.find("\"" + missing + "\"" + baselift::texts::kSourceMissing), std::string::npos)
        << convert.err;

    EXPECT_EQ(RunCli({"dump", mobile, "--table", "bparty"}).status, 0);  // names match without case, as in SQLite
}

// An unknown table or index names the file and lists what there is to ask
// for, from either edition.
TEST(ReadCommandMessages, AnUnknownTableOrIndexListsTheNamesTheFileHas) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("x.bbpn"), desktop = dir.File("x.bbp");
    ASSERT_EQ(RunCli({"new-mobile", mobile}).status, 0);
    ASSERT_EQ(RunCli({"new-desktop", desktop}).status, 0);
    struct Case {
        std::string path, table, index, expected;
    };
    const std::vector<Case> cases = {
        {mobile, "nope", "", "в \"" + mobile + "\" нет таблицы \"nope\"; таблицы в нём: BParty, Event, P_name, Site"},
        {desktop, "nope", "", "в \"" + desktop + "\" нет таблицы \"nope\"; таблицы в нём: "},
        {mobile, "site", "nope", "в \"" + mobile + "\" у таблицы \"Site\" нет индекса \"nope\"; её индексы: "},
        {desktop, "site", "nope", "в \"" + desktop + "\" у таблицы \"Site\" нет индекса \"nope\"; её индексы: "},
        // An index of another table is not one of this table's.
        {mobile, "Site", "IndexNomer", "у таблицы \"Site\" нет индекса \"IndexNomer\"; её индексы: IndexCodeS, IndexNameS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.table + " " + c.index);
        // CSV, whose header line would come first: nothing is written before the refusal.
        std::vector<std::string> args = {"dump", c.path, "--table", c.table, "--format", "csv"};
        if (!c.index.empty()) args.insert(args.end(), {"--index", c.index});
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // The list names at least one table or index the file has.
        EXPECT_EQ(r.err.find("(нет)"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// A name from the file, and the name asked for, stay on the message's line:
// a table whose name holds a line feed cannot forge a line of the list.
TEST(ReadCommandMessages, LineBreaksInNamesAreShownEscaped) {
    testing_support::TempDir dir;
    const std::string mobile = dir.File("x.bbpn");
    ASSERT_EQ(RunCli({"new-mobile", mobile}).status, 0);
    testing_support::MobileSql(mobile, "CREATE TABLE \"a\nbaselift-cli: forged\r\" (x)");
    const auto r = RunCli({"dump", mobile, "--table", "no\nsuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("нет таблицы \"no\\nsuch\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a\\nbaselift-cli: forged\\r"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
}

}  // namespace
