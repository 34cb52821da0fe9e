// Two events whose names are one name once cut to the desktop field's 150
// characters: the desktop table refuses the second, and the job stops with a
// message that names the table and the refused record, not only the
// constraint.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "mobile/MobileTemplate.h"
#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

TEST(RefusedName, AnEventRefusedByItsUniqueNameIsNamedWithItsTableAndCode) {
    testing_support::TempDir dir;
    const std::string source = dir.File("events.bbpn");
    schema::WriteEmptyMobileFile(source);
    const std::string common(150, 'x');
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    const std::string sql = "INSERT INTO Event VALUES (1, '" + common + "-first'), (2, '" + common + "-second');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    const auto r = testing_support::RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Table 'Event', record with code 2 and name '" + common + "-second': "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("C_Unique$name"), std::string::npos) << r.err;
}

}  // namespace
