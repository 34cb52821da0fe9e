// What a conversion reports when it ends: the summary line, the skipped
// players and --strict; and which answers to the replace question mean yes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <string>

#include "../TempDir.h"
#include "CliRun.h"
#include "cli/YesAnswer.h"

namespace {

using testing_support::CliResult;
using testing_support::RunCli;
using testing_support::TempDir;

// Three games; four players of whom the desktop table refuses two (a second
// player without a name, and a code beyond its WORD range); an event and no site.
std::string MobileWithDuplicatePlayers(const TempDir& dir) {
    const std::string path = dir.File("g.bbpn");
    EXPECT_EQ(RunCli({"new-mobile", path}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO BParty (nomer) VALUES (1), (2), (3);"
                           "INSERT INTO P_name VALUES (1, 'Иванов'), (2, NULL), (3, NULL), (70000, 'Петров');"
                           "INSERT INTO Event VALUES (1, 'Кубок');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return path;
}

TEST(ConversionReport, SummaryCountsWhatWasCopiedAndSkipped) {
    TempDir dir;
    const std::string source = MobileWithDuplicatePlayers(dir);
    const CliResult r = RunCli({"to-desktop", source});
    ASSERT_EQ(r.status, 0) << r.err;  // skipped players are reported, not an error
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nСкопировано: партий 3, игроков 2 \\(пропущено 2\\), турниров 1, мест 0 за [0-9]+,[0-9] с\n$")))
        << r.out;
    EXPECT_NE(r.err.find("\n3 \n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n70000 Петров\n"), std::string::npos) << r.err;

    const CliResult strict = RunCli({"to-desktop", source, "--yes", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("пропущено игроков: 2 (--strict)"), std::string::npos) << strict.err;
    // The new file is in place all the same, and the message says so.
    EXPECT_NE(strict.err.find("файл \"" + dir.File("g.bbp") + "\" записан"), std::string::npos) << strict.err;

    const CliResult quiet = RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");

    // Back to mobile nothing is skipped, and --strict has nothing to say.
    const CliResult back = RunCli({"to-mobile", dir.File("g.bbp"), "-o", dir.File("back.bbpn"), "--strict"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("Скопировано: партий 3, игроков 2, турниров 1, мест 0 за "), std::string::npos) << back.out;
}

TEST(ConversionReport, ReplaceQuestionAnswers) {
    for (const char* yes : {"y", "Y", "yes", "YES", "Yes", "д", "Д", "да", "ДА", "Да", " да \n", "y\r"})
        EXPECT_TRUE(baselift::cli::IsYesAnswer(yes)) << yes;
    for (const char* no : {"", "n", "no", "нет", "yess", "дан", "ye", "j", "д а"})
        EXPECT_FALSE(baselift::cli::IsYesAnswer(no)) << no;
}

}  // namespace
