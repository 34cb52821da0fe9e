// Two events whose names are one name once cut to the desktop field's 150
// characters: the desktop table refuses the second, and the job stops with a
// message that names both records and why they are one, not only the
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
    // Both records, and why they are one: the field keeps 150 characters.
    EXPECT_NE(r.err.find("Запись с кодом 2 и именем \"" + common + "-second\" не записана: в таблице уже есть запись "
                         "с таким кодом или именем: с кодом 1 и именем \"" + common +
                         "\" (имена совпадают в первых 150 знаках, а больше поле не хранит) ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("C_Unique$name"), std::string::npos) << r.err;
}

}  // namespace
