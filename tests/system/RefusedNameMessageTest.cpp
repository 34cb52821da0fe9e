// Two events whose names are one name once their trailing blanks are gone:
// the desktop table refuses the second, and the job stops with a message that
// names the refused record and the one it collides with, not only the
// constraint. An event
// name longer than the desktop field is refused the same way, with the
// reason, never cut.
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
        source, "INSERT INTO Event VALUES (1, '" + common + "'), (2, '" + common + "   ');");

    const auto r = testing_support::RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(r.status, 1);
    // Both records, in Russian, with the engine's own text after them.
    EXPECT_NE(r.err.find("Запись с кодом 2 и именем \"" + common + "\" не записана: в таблице уже есть запись "
                         "с таким кодом или именем: с кодом 1 и именем \"" + common + "\" ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("C_Unique$name"), std::string::npos) << r.err;

    testing_support::MobileSql(source, "UPDATE Event SET Name = '" + common + "-second' WHERE Code = 2;");
    const auto tooLong = testing_support::RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_NE(tooLong.err.find("Event code 2, поле name: текст длиной 157 (в знаках UTF-16) не помещается в поле "
                               "длиной 150 (Buffer size exceeded, 20056)"),
              std::string::npos)
        << tooLong.err;
    EXPECT_NE(tooLong.err.find("Запись с кодом 2 и именем \"" + common +
                               "-second\" не записана: текст длиннее, чем вмещает поле ("),
              std::string::npos)
        << tooLong.err;
    EXPECT_NE(tooLong.err.find("Buffer size exceeded - Native error: 20056)"), std::string::npos) << tooLong.err;
}

}  // namespace
