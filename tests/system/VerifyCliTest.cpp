// baselift-cli verify as a user runs it: the real program in a child, its
// output piped, on a pseudo-terminal, to a full disk, and under Russian and
// Turkish locales as well as C.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "mobile/MobileTemplate.h"
#include "verify/VerifyTexts.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

using ChildResult = testing_support::ChildRun;

// Terminal joins stdout and stderr on one device. FullDisk affects stdout only, so the error
// message about the failed write can still be captured from stderr.
enum class Output { Pipe, Terminal, FullDisk };

// Runs baselift-cli with LC_ALL=`locale`, stdout and stderr as `output` says
// (on a terminal both are the screen, `out`).
ChildResult Cli(const std::vector<std::string>& args, Output output = Output::Pipe, const char* locale = "C") {
    testing_support::ChildSetup setup;
    setup.environment = {std::string("LC_ALL=") + locale};
    setup.output = output == Output::Terminal   ? testing_support::ChildOutput::Terminal
                   : output == Output::FullDisk ? testing_support::ChildOutput::FullDevice
                                                : testing_support::ChildOutput::Captured;
    return testing_support::RunCli(args, setup);
}

// SQL on a mobile file (a failure raises and fails the test).
void Sql(const std::string& path, const std::string& sql) { testing_support::MobileSql(path, sql); }

// Each test starts from a mobile file and the desktop file the program itself made from it. A test
// that needs a difference then edits the mobile side.
class VerifyCli : public ::testing::Test {
protected:
    void SetUp() override {
        mobile_ = dir_.File("партии.bbpn");
        desktop_ = dir_.File("партии.bbp");
        schema::WriteEmptyMobileFile(mobile_);
        // Names whose case folds differently under a Turkish locale, a
        // comment whose Turkish letters the desktop code page lacks (a change
        // of the conversion, told apart from differences), and a name with a
        // terminal escape sequence in it (its trailing BEL is dropped with the
        // other trailing controls).
        Sql(mobile_,
            "INSERT INTO BParty VALUES (1, 1, 2, 1, 1, X'00ff10', 'Iıİi', 5, 20240229, 1, 1, 1);"
            "INSERT INTO BParty VALUES (2, 2, 1, 1, 1, NULL, NULL, 6, 20240301, 0, 2, 1);"
            "INSERT INTO P_name VALUES (1, 'Işık'), (2, 'IŞIK'), (3, 'Злой' || char(27) || ']0;x' || char(7));"
            "INSERT INTO Event VALUES (1, 'İstanbul');"
            "INSERT INTO Site VALUES (1, 'Москва');");
        // The conversion puts its result beside the source, and desktop_ must be the name it
        // picks: the same path without the final n. Without this assertion a failed conversion
        // would show up later as a puzzling verify error.
        ASSERT_EQ(Cli({"to-desktop", mobile_, "--yes"}).status, 0);
    }
    TempDir dir_;
    std::string mobile_, desktop_;
};

TEST_F(VerifyCli, AConvertedPairMatchesInEitherOrderUnderEveryLocale) {
    const ChildResult c = Cli({"verify", desktop_, mobile_});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
    EXPECT_EQ(c.out.substr(c.out.rfind('\n', c.out.size() - 2) + 1),
              "Проверено: все записи совпадают, кроме изменённых при конвертации: 1.\n");
    EXPECT_EQ(c.out.rfind("BParty nomer 1: поле kom_name изменено при конвертации: A \"I??i\" | B \"Iıİi\"\n", 0), 0u)
        << c.out;
    EXPECT_NE(c.out.find("BParty     2          2          1          0          0          0          0          1"),
              std::string::npos)
        << c.out;
    EXPECT_EQ(c.err, "");
    for (const char* locale : {"ru_RU.UTF-8", "tr_TR.UTF-8"}) {
        const ChildResult l = Cli({"verify", desktop_, mobile_}, Output::Pipe, locale);
        EXPECT_EQ(l.status, 0) << locale << l.err;
        EXPECT_EQ(l.out, c.out) << locale;
    }
    const ChildResult swapped = Cli({"verify", mobile_, desktop_}, Output::Pipe, "tr_TR.UTF-8");
    EXPECT_EQ(swapped.status, 0) << swapped.out << swapped.err;
    EXPECT_NE(swapped.out.find("\nA: " + mobile_ + " (мобильная версия)\nB: " + desktop_ + " (настольная версия)\n"),
              std::string::npos)
        << swapped.out;
}

TEST_F(VerifyCli, DifferencesExitOneWithOneEscapedLineEachOnAPipeAndOnATerminal) {
    Sql(mobile_, "UPDATE P_name SET Name = Name || 'й' WHERE Code = 3; DELETE FROM Event;");
    for (Output output : {Output::Pipe, Output::Terminal}) {
        const ChildResult r = Cli({"verify", desktop_, mobile_}, output, "tr_TR.UTF-8");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "a raw escape reached the output";
        EXPECT_NE(r.out.find("p_name code 3: поле name различается: A \"Злой\\u001B]0;x\" | B "
                             "\"Злой\\u001B]0;x\\u0007й\""),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Event code 1: есть только в A"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Файлы различаются."), std::string::npos) << r.out;
    }

    const ChildResult j = Cli({"verify", mobile_, desktop_, "--json"}, Output::Pipe, "ru_RU.UTF-8");
    EXPECT_EQ(j.status, 1) << j.err;
    const auto json = nlohmann::json::parse(j.out);
    EXPECT_EQ(json["equal"], false);
    ASSERT_EQ(json["differences"].size(), 3u);
    EXPECT_EQ(json["differences"][0]["kind"], "changed");
    EXPECT_EQ(json["differences"][0]["field"], "kom_name");
    EXPECT_EQ(json["differences"][2]["kind"], "only_in_b");
    EXPECT_EQ(json["differences"][1]["a"], "\"Злой\\u001B]0;x\\u0007й\"");
    EXPECT_EQ(json["tables"][0]["changed"], 1);
    EXPECT_EQ(json["tables"][2]["in_a"], 0);
}

TEST_F(VerifyCli, BadUsageUnreadableFilesAndAFullDiskHaveTheirExitStatuses) {
    EXPECT_EQ(Cli({"verify", desktop_}).status, 2);
    EXPECT_EQ(Cli({"verify", desktop_, mobile_, "--csv"}).status, 2);
    const ChildResult same = Cli({"verify", mobile_, mobile_});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("— оба файлы мобильной версии"), std::string::npos) << same.err;

    const ChildResult missing = Cli({"verify", desktop_, dir_.File("нет.bbpn")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("нет.bbpn"), std::string::npos) << missing.err;

    const std::string text = dir_.File("notes.txt");
    testing_support::WriteAll(text, "not a database");
    const ChildResult neither = Cli({"verify", text, mobile_});
    EXPECT_EQ(neither.status, 1);
    EXPECT_NE(neither.err.find("— не база ни настольной, ни мобильной версии"), std::string::npos)
        << neither.err;

    const ChildResult full = Cli({"verify", desktop_, mobile_}, Output::FullDisk);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("не удаётся записать отчёт проверки"), std::string::npos) << full.err;
}

TEST_F(VerifyCli, AMobileFileAnotherProcessHoldsIsAnErrorNamingIt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Another program in the middle of writing the file, with its lock.
        sqlite3* db = nullptr;
        sqlite3_open(mobile_.c_str(), &db);
        sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM Site;", nullptr, nullptr, nullptr);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const ChildResult held = Cli({"verify", desktop_, mobile_});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.err.find("\"" + mobile_ + "\" заблокирован другой программой"), std::string::npos) << held.err;
    EXPECT_NE(held.err.find("database is locked"), std::string::npos) << held.err;
    EXPECT_EQ(Cli({"verify", desktop_, mobile_}).status, 0);  // the holder's change never happened
}

TEST_F(VerifyCli, VerifyingLeavesBothFilesAsTheyWere) {
    // The whole contents are compared, so a write that leaves all records equal, such as one to
    // the database header, is noticed too.
    const std::string desktopBefore = ReadAll(desktop_), mobileBefore = ReadAll(mobile_);
    ASSERT_EQ(Cli({"verify", desktop_, mobile_}).status, 0);
    EXPECT_EQ(ReadAll(desktop_), desktopBefore);
    EXPECT_EQ(ReadAll(mobile_), mobileBefore);
}

}  // namespace

namespace {

TEST(ConvertWithVerify, TheCompletionTextSaysTheNewFileWasVerified) {
    TempDir dir;
    const std::string mobile = dir.File("игры.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    Sql(mobile,
        "INSERT INTO BParty VALUES (1, 1, 2, 1, 1, X'00ff10', 'Ход', 5, 20240229, 1, 1, 1);"
        "INSERT INTO P_name VALUES (1, 'Таль'), (2, 'Таль  ');"
        "INSERT INTO Site VALUES (1, 'Рига');");
    const ChildResult toDesktop = Cli({"to-desktop", mobile, "--yes", "--verify"}, Output::Pipe, "ru_RU.UTF-8");
    EXPECT_EQ(toDesktop.status, 0) << toDesktop.err;
    // The completion text and the verification's line come first; the summary line follows.
    EXPECT_EQ(toDesktop.out.rfind("Конвертация закончена.\nПроверено: все записи совпадают, кроме отклонённых игроков: 1.\n", 0), 0u)
        << toDesktop.out;
    EXPECT_NE(toDesktop.err.find("p_name code 2: есть только в мобильном файле: отклонён таблицей настольной версии"),
              std::string::npos)
        << toDesktop.err;
    // The report names the file as it is now, and the verdict is said once.
    EXPECT_NE(toDesktop.err.find("A: " + mobile + " (мобильная версия)\nB: " + dir.File("игры.bbp") + " (настольная версия)\n"),
              std::string::npos)
        << toDesktop.err;
    EXPECT_EQ(toDesktop.err.find(".partial"), std::string::npos) << toDesktop.err;
    EXPECT_EQ(toDesktop.err.find("Проверено"), std::string::npos) << toDesktop.err;

    const std::string desktop = dir.File("копия.bbp");
    std::filesystem::copy_file(dir.File("игры.bbp"), desktop);
    const ChildResult toMobile = Cli({"to-mobile", desktop, "--yes", "--verify"}, Output::Terminal, "tr_TR.UTF-8");
    EXPECT_EQ(toMobile.status, 0) << toMobile.out;
    const size_t verdict = toMobile.out.find("Проверено: все записи совпадают.");
    EXPECT_NE(verdict, std::string::npos) << toMobile.out;
    EXPECT_EQ(toMobile.out.find("Проверено", verdict + 1), std::string::npos) << toMobile.out;
    EXPECT_NE(toMobile.out.find("B: " + desktop + "n (мобильная версия)"), std::string::npos) << toMobile.out;
    EXPECT_EQ(toMobile.out.find(".partial"), std::string::npos) << toMobile.out;
}


// Every player the job skips is one the verification calls rejected, and no
// other: each case is a first player the desktop table takes and a second it
// refuses for it, beside players it takes.
TEST(ConvertWithVerify, EveryPlayerTheJobSkipsIsRejectedNotADifference) {
    struct Case {
        const char* what;
        const char* players;  // rows for P_name (code, name)
        std::string reason;   // what the report says of the refused player
    };
    namespace vt = baselift::verify::texts;
    const Case cases[] = {
        {"no name twice", "(22, NULL), (23, NULL)", vt::NoNameTaken("22")},
        {"empty and blank names read as none", "(22, NULL), (23, ''), (24, '   ')", vt::NoNameTaken("22")},
        {"no code twice", "(NULL, 'Таль'), (NULL, 'Петросян')", vt::kNoCodeTaken},
        {"code out of range", "(70000, 'Таль'), (-1, 'Петросян')", vt::CodeOutOfRange(-1, 65535)},
        {"a name twice up to trailing blanks", "(1, 'Таль'), (2, 'Таль  ')", vt::NameTaken("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string mobile = dir.File("игроки.bbpn");
        schema::WriteEmptyMobileFile(mobile);
        Sql(mobile, std::string("INSERT INTO P_name VALUES (100, 'Смыслов'), ") + c.players + ", (101, 'Ботвинник');");
        const ChildResult plain = Cli({"to-desktop", mobile, "-o", dir.File("plain.bbp")}, Output::Pipe, "ru_RU.UTF-8");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const size_t skipped = plain.out.find("(пропущено ");
        ASSERT_NE(skipped, std::string::npos) << plain.out;
        const std::string count = plain.out.substr(skipped + 20, plain.out.find(')', skipped) - skipped - 20);

        const ChildResult verified = Cli({"to-desktop", mobile, "--verify"}, Output::Pipe, "ru_RU.UTF-8");
        EXPECT_EQ(verified.status, 0) << verified.err;
        EXPECT_NE(verified.out.find("кроме отклонённых игроков: " + count + "."), std::string::npos) << verified.out;
        EXPECT_NE(verified.err.find(c.reason), std::string::npos) << verified.err;
        EXPECT_EQ(verified.err.find(std::string(": ") + vt::kOnlyInA + "\n"), std::string::npos) << verified.err;
    }
}

}  // namespace
