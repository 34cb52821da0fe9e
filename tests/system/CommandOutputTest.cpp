// What the commands print, as a user meets it: to a full device, and on a
// terminal. A command whose output could not be written fails, names its
// output and says why; it never ends with success over a cut-short output.
#include <gtest/gtest.h>

#include <cerrno>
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
        const ChildRun r = testing_support::RunCli(args, {.output = testing_support::ChildOutput::FullDevice});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("стандартный вывод"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    }
}

}  // namespace
