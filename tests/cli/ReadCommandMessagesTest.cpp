// The messages of the commands that only read a file: they name the file,
// and never say that nothing was written, which only a conversion may.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../TempDir.h"
#include "CliRun.h"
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

    const auto table = RunCli({"dump", mobile, "--table", "nope"});
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("в \"" + mobile + "\" нет таблицы \"nope\"; таблицы в нём: BParty, Event, P_name, Site"),
              std::string::npos)
        << table.err;
    EXPECT_EQ(RunCli({"dump", mobile, "--table", "bparty"}).status, 0);  // names match without case, as in SQLite
}

}  // namespace
