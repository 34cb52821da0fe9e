// What the commands print, as a user meets it: to a full device, and on a
// terminal. A command whose output could not be written fails, names its
// output and says why; it never ends with success over a cut-short output.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::ChildRun;
using testing_support::TempDir;

// A mobile file of 2000 games (some 300 KB of text in a dump) and its desktop copy.
struct Games {
    TempDir dir;
    std::string mobile = dir.File("games.bbpn");
    std::string desktop = dir.File("games.bbp");
    Games() {
        schema::WriteEmptyMobileFile(mobile);
        testing_support::MobileSql(
            mobile,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) "
            "SELECT i, i % 100, 'Партия ' || i, randomblob(50) FROM n;"
            "INSERT INTO P_name VALUES (1, 'Игрок');");
        EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    }
};

TEST(CommandOutput, EveryCommandThatPrintsFailsOnAFullDeviceNamingItsOutput) {
    Games games;
    const std::vector<std::vector<std::string>> commands = {
        {"dump", games.mobile, "--table", "BParty"},
        {"dump", games.mobile, "--table", "BParty", "--format", "csv"},
        {"dump", games.desktop, "--table", "BParty"},
        {"dump", games.desktop, "--table", "BParty", "--format", "csv"},
        {"dump", games.mobile, "--table", "P_name"},  // a few bytes, lost only at the final flush
        {"info", games.mobile},
        {"info", games.mobile, "--json"},
        {"info", games.desktop},
        {"info", games.desktop, "--json"},
        {"help"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args.back() : ""));
        const ChildRun r = testing_support::RunCli(args, {.output = testing_support::ChildOutput::FullDevice, .environment = {"LC_ALL=C"}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("стандартный вывод"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    }
}

// A dump into a pipe whose reader has gone (`dump ... | head` once head has
// left) stops at its first lost write instead of running on and exiting 0,
// and ends as sqlite3 and coreutils end there: by SIGPIPE (a shell shows
// 141), without a word on stderr. SIGPIPE ignored by the parent changes
// neither.
TEST(CommandOutput, ADumpIntoAClosedPipeEndsQuietlyAsOtherToolsDo) {
    Games games;
    for (const char* path : {"mobile", "desktop"}) {
        SCOPED_TRACE(path);
        const ChildRun r = testing_support::RunCli(
            {"dump", std::string(path) == "mobile" ? games.mobile : games.desktop, "--table", "BParty"},
            {.output = testing_support::ChildOutput::ClosedPipeOut, .environment = {"LANG=ru_RU.UTF-8"}});
        EXPECT_EQ(r.status, -SIGPIPE);
        EXPECT_EQ(r.err, "");
    }
}

// A player's name with a colour sequence, and a file name with a
// clear-screen one: on a terminal each is shown escaped; a dump into a pipe
// stays exact, as tools that read it need.
TEST(CommandOutput, ControlCharactersFromFilesAndNamesNeverReachATerminalRaw) {
    Games games;
    testing_support::MobileSql(games.mobile, "INSERT INTO P_name VALUES (2, 'red' || char(27) || '[31m');");
    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::vector<std::string> dump = {"dump", games.mobile, "--table", "P_name", "--format", format};
        const ChildRun screen = testing_support::RunCli(dump, {.output = testing_support::ChildOutput::Terminal});
        EXPECT_EQ(screen.status, 0) << screen.out;
        EXPECT_EQ(screen.out.find('\x1b'), std::string::npos) << screen.out;
        // JSON escapes the control itself; CSV has no escapes, so the terminal's is used.
        const bool csv = std::string(format) == "csv";
        EXPECT_NE(screen.out.find(csv ? "red\\x1b[31m" : "red\\u001b[31m"), std::string::npos) << screen.out;
        const ChildRun piped = testing_support::RunCli(dump);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.out.find(csv ? "red\x1b[31m" : "red\\u001b[31m"), std::string::npos)
            << piped.out;
    }

    const std::string hostile = games.dir.File("esc\x1b[2J.bbpn");
    testing_support::WriteAll(hostile, "");
    const std::string hostileDesktop = hostile.substr(0, hostile.size() - 1);
    testing_support::WriteAll(hostileDesktop, "the user's own file");
    const std::vector<std::vector<std::string>> declined = {
        {"to-desktop", games.mobile, "-o", hostileDesktop}, {"to-mobile", games.desktop, "-o", hostile},
        {"new-mobile", hostile}, {"new-desktop", hostileDesktop}};
    for (const auto& args : declined) {
        SCOPED_TRACE(args[0]);
        const ChildRun r = testing_support::RunCli(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("esc\\x1b[2J"), std::string::npos) << r.err;
    }
}

}  // namespace
