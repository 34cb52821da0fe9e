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

// A new mobile file `name` in `dir` with `sql` run on it.
std::string MobileWith(const TempDir& dir, const std::string& name, const char* sql) {
    const std::string path = dir.File(name);
    EXPECT_EQ(RunCli({"new-mobile", path}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return path;
}

// Three games; players of whom the desktop table refuses four: a code it
// already has (named with a comma and quotes, for the CSV), a name it
// already has, a second player without a name, and a code beyond its WORD
// range; an event and no site. The file's own unique indexes are gone, as
// in a file written elsewhere.
std::string MobileWithDuplicatePlayers(const TempDir& dir) {
    return MobileWith(dir, "g.bbpn",
                      "DROP INDEX IndexCodeN; DROP INDEX IndexNameN;"
                      "INSERT INTO BParty (nomer) VALUES (1), (2), (3);"
                      "INSERT INTO P_name VALUES (1, 'Иванов'), (2, NULL), (1, 'Смит, \"младший\"'),"
                      " (4, 'Иванов'), (3, NULL), (70000, 'Петров');"
                      "INSERT INTO Event VALUES (1, 'Кубок');");
}

TEST(ConversionReport, SummaryCountsWhatWasCopiedAndSkippedAndListsTheSkippedOnce) {
    TempDir dir;
    const std::string source = MobileWithDuplicatePlayers(dir);
    const std::string csv = dir.File("skipped.csv");
    const CliResult r = RunCli({"to-desktop", source, "--skipped", csv});
    ASSERT_EQ(r.status, 0) << r.err;  // skipped players are reported, not an error
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nСкопировано: партий 3, игроков 2 \\(пропущено 4\\), турниров 1, мест 0 за [0-9]+,[0-9] с\n$")))
        << r.out;
    // One list after the progress lines, not a line per player as it was met.
    const std::string list =
        "Пропущено игроков: 4 (таблица игроков настольной версии их не принимает):\n"
        "  1 Смит, \"младший\": повторный код (код 1 уже у игрока «Иванов»)\n"
        "  4 Иванов: повторное имя (это имя уже у игрока с кодом 1)\n"
        "  3 : пустое имя (без имени уже игрок с кодом 2)\n"
        "  70000 Петров: вне диапазона (код вне диапазона поля, от 0 до 65535)\n";
    const size_t at = r.err.find(list);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Пропущено игроков", at + 1), std::string::npos) << r.err;
    EXPECT_EQ(testing_support::ReadAll(csv),
              "\xEF\xBB\xBF"
              "код,имя,причина,код совпадающего игрока,имя совпадающего игрока\r\n"
              "1,\"Смит, \"\"младший\"\"\",повторный код,1,Иванов\r\n"
              "4,Иванов,повторное имя,1,Иванов\r\n"
              "3,\"\",пустое имя,2,\"\"\r\n"
              "70000,Петров,вне диапазона,,\r\n");

    const CliResult strict = RunCli({"to-desktop", source, "--yes", "--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find("пропущено игроков: 4 (--strict)"), std::string::npos) << strict.err;
    // The new file is in place all the same, and the message says so.
    EXPECT_NE(strict.err.find("файл \"" + dir.File("g.bbp") + "\" записан"), std::string::npos) << strict.err;

    // -q keeps the summary back, not the list.
    const CliResult quiet = RunCli({"to-desktop", source, "--yes", "-q"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err.find(list), 0u) << quiet.err;

    // Back to mobile nothing is skipped, --strict has nothing to say, and the
    // list's file holds the header alone (not an earlier job's list).
    const CliResult back =
        RunCli({"to-mobile", dir.File("g.bbp"), "-o", dir.File("back.bbpn"), "--strict", "--skipped", csv});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("Скопировано: партий 3, игроков 2, турниров 1, мест 0 за "), std::string::npos) << back.out;
    EXPECT_EQ(back.err.find("Пропущено"), std::string::npos) << back.err;
    EXPECT_EQ(testing_support::ReadAll(csv),
              "\xEF\xBB\xBFкод,имя,причина,код совпадающего игрока,имя совпадающего игрока\r\n");

    // The list never goes over the conversion's own files: refused before the job.
    for (const std::string& own : {source, dir.File("g.bbp")}) {
        const CliResult over = RunCli({"to-desktop", source, "--yes", "--skipped", own});
        EXPECT_EQ(over.status, 1);
        EXPECT_NE(over.err.find("файл самой конвертации"), std::string::npos) << over.err;
    }
    EXPECT_EQ(testing_support::ReadAll(source).rfind("SQLite format 3", 0), 0u);
    // A list that cannot be written is an error naming the file; the new file is in place.
    const CliResult unwritable = RunCli({"to-desktop", source, "--yes", "--skipped", dir.File("no/such/folder.csv")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("Не удаётся записать список пропущенных игроков в \"" + dir.File("no/such/folder.csv")),
              std::string::npos)
        << unwritable.err;
}

// Hundreds of duplicates: one heading and one line each, the same in the CSV.
TEST(ConversionReport, ManyDuplicatePlayersMakeOneListAndOneFile) {
    TempDir dir;
    // 300 players: codes 1..100 named "Игрок i", then 100 with those codes and
    // new names, then 100 with new codes and those names.
    const std::string path = MobileWith(dir, "many.bbpn",
                                        "DROP INDEX IndexCodeN; DROP INDEX IndexNameN;"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                                        " INSERT INTO P_name SELECT i, 'Игрок ' || i FROM n"
                                        " UNION ALL SELECT i, 'Двойник ' || i FROM n"
                                        " UNION ALL SELECT 1000 + i, 'Игрок ' || i FROM n;");
    const std::string csv = dir.File("many.csv");
    const CliResult r = RunCli({"to-desktop", path, "--skipped", csv});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t heading = r.err.find("Пропущено игроков: 200 (");
    ASSERT_NE(heading, std::string::npos) << r.err;
    std::string expectedCsv = "\xEF\xBB\xBFкод,имя,причина,код совпадающего игрока,имя совпадающего игрока\r\n";
    std::string expectedList;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 100; ++i) {
            const std::string n = std::to_string(i);
            if (pass == 0) {
                expectedList += "  " + n + " Двойник " + n + ": повторный код (код " + n + " уже у игрока «Игрок " + n + "»)\n";
                expectedCsv += n + ",Двойник " + n + ",повторный код," + n + ",Игрок " + n + "\r\n";
            } else {
                const std::string code = std::to_string(1000 + i);
                expectedList += "  " + code + " Игрок " + n + ": повторное имя (это имя уже у игрока с кодом " + n + ")\n";
                expectedCsv += code + ",Игрок " + n + ",повторное имя," + n + ",Игрок " + n + "\r\n";
            }
        }
    EXPECT_EQ(r.err.substr(r.err.find('\n', heading) + 1, expectedList.size()), expectedList);
    EXPECT_EQ(testing_support::ReadAll(csv), expectedCsv);
    EXPECT_NE(r.out.find("игроков 100 (пропущено 200)"), std::string::npos) << r.out;
}

TEST(ConversionReport, ReplaceQuestionAnswers) {
    for (const char* yes : {"y", "Y", "yes", "YES", "Yes", "д", "Д", "да", "ДА", "Да", " да \n", "y\r"})
        EXPECT_TRUE(baselift::cli::IsYesAnswer(yes)) << yes;
    for (const char* no : {"", "n", "no", "нет", "yess", "дан", "ye", "j", "д а"})
        EXPECT_FALSE(baselift::cli::IsYesAnswer(no)) << no;
}

}  // namespace
