// Two events whose names are one name once cut to the desktop field's 150
// characters: the desktop table refuses the second, and the job stops with a
// message that names the table and the refused record, not only the
// constraint.
#include <gtest/gtest.h>

#include <string>

#include "mobile/MobileTemplate.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

TEST(RefusedName, AnEventRefusedByItsUniqueNameIsNamedWithItsTableAndCode) {
    testing_support::TempDir dir;
    const std::string source = dir.File("events.bbpn");
    schema::WriteEmptyMobileFile(source);
    const std::string common(150, 'x');
    testing_support::MobileSql(
        source, "INSERT INTO Event VALUES (1, '" + common + "-first'), (2, '" + common + "-second');");

    const auto r = testing_support::RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Table 'Event', record with code 2 and name '" + common + "-second': "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("C_Unique$name"), std::string::npos) << r.err;
}

}  // namespace
