// The command line as a user meets it on a terminal: the conversions run
// under a pseudo-terminal (where the progress bar is drawn), and the bar
// itself across phases whose sizes differ.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "cli/CliJobUi.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::TempDir;

struct TerminalRun {
    int status = -1;     // exit status, or -signal
    std::string screen;  // everything the program wrote to the terminal
};

// Runs baselift-cli on a fresh pseudo-terminal (stdin, stdout and stderr),
// with `typed` waiting in its input as if typed ahead.
TerminalRun OnTerminal(const std::vector<std::string>& args, const std::string& typed = "") {
    testing_support::ChildSetup setup;
    setup.output = testing_support::ChildOutput::Terminal;
    setup.typed = typed;
    const testing_support::ChildRun r = testing_support::RunCli(args, setup);
    return {r.status, r.out};
}

// SQL on a mobile file (a failure raises and fails the test).
void Exec(const std::string& path, const std::string& sql) { testing_support::MobileSql(path, sql); }

TEST(Terminal, ConversionsCompleteInBothDirections) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    // Many games and few players: the players phase starts with the games
    // phase's position far beyond its own maximum.
    Exec(mobile,
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
         "INSERT INTO BParty (nomer, Kom_name) SELECT i, 'Партия ' || i FROM n;"
         "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров');");

    const TerminalRun toDesktop = OnTerminal({"to-desktop", mobile, "--yes"});
    EXPECT_EQ(toDesktop.status, 0) << toDesktop.screen;
    EXPECT_NE(toDesktop.screen.find("Конвертация закончена."), std::string::npos) << toDesktop.screen;
    EXPECT_NE(toDesktop.screen.find("3000/3000"), std::string::npos) << toDesktop.screen;
    EXPECT_NE(toDesktop.screen.find("2/2"), std::string::npos) << toDesktop.screen;

    std::filesystem::remove(mobile);
    const TerminalRun toMobile = OnTerminal({"to-mobile", dir.File("games.bbp"), "--yes"});
    EXPECT_EQ(toMobile.status, 0) << toMobile.screen;
    EXPECT_NE(toMobile.screen.find("Конвертация закончена."), std::string::npos) << toMobile.screen;
    EXPECT_TRUE(std::filesystem::exists(mobile));
}

std::string Slurp(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

TEST(Terminal, TheBarStaysWithinItsPhaseAndIsNotRedrawnForEveryRecord) {
    std::FILE* err = std::tmpfile();
    std::FILE* out = std::tmpfile();
    {
        baselift::cli::CliJobUi ui(true, true, out, err);
        ui.SetCaption("games");
        ui.SetProgressMax(100000);
        for (int64_t i = 1; i <= 100000; ++i) ui.SetProgressPosition(i);
        ui.SetCaption("players");
        ui.SetProgressMax(5);
        ui.SetProgressPosition(100001);  // a stale position past the new maximum
        ui.SetProgressPosition(-3);
        ui.FinishProgressLine();
    }
    const std::string screen = Slurp(err);
    std::fclose(err);
    std::fclose(out);
    size_t redraws = 0;
    for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) ++redraws;
    EXPECT_LT(redraws, 200u) << "a redraw for every record";
    EXPECT_NE(screen.find("games [##############################] 100000/100000"), std::string::npos) << screen;
    EXPECT_NE(screen.find("players [..............................] 0/5"), std::string::npos) << screen;
    EXPECT_NE(screen.find("players [##############################] 5/5"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("100001"), std::string::npos);
    EXPECT_EQ(screen.back(), '\n');  // the line is ended
}

TEST(Terminal, TheBarFitsANarrowTerminalSoARedrawNeverWraps) {
    // The counts stay while the caption is cut; a wide terminal shows it all.
    struct Case {
        unsigned short columns;
        const char* shown;
    };
    for (const Case& c : {Case{40, "] 1000000/1000000"}, Case{12, " ["},
                          Case{120, "Копирование партий из настольного файла [##############################] "
                                    "1000000/1000000"}}) {
        const unsigned short columns = c.columns;
        int master = -1, slave = -1;
        winsize size{};
        size.ws_col = columns;
        size.ws_row = 24;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        std::FILE* err = fdopen(slave, "w");
        std::FILE* out = std::tmpfile();
        {
            baselift::cli::CliJobUi ui(true, true, out, err);
            ui.SetCaption("Копирование партий из настольного файла");
            ui.SetProgressMax(1000000);
            for (int64_t i = 1; i <= 1000000; i += 250000) ui.SetProgressPosition(i);
            ui.SetProgressPosition(1000000);
            ui.FinishProgressLine();
        }
        std::fclose(err);
        std::fclose(out);
        std::string screen;
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) screen.append(buf, size_t(n));
        close(master);
        // Every redraw: what follows its carriage return, up to the clearing
        // of the line's rest, in characters (not bytes).
        size_t redraws = 0;
        for (size_t at = screen.find('\r'); at != std::string::npos; at = screen.find('\r', at + 1)) {
            const size_t end = screen.find("\x1b[K", at);
            if (end == std::string::npos) continue;  // the line's end (a terminal turns \n into \r\n)
            ++redraws;
            const std::string line = screen.substr(at + 1, end - at - 1);
            size_t characters = 0;
            for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            EXPECT_LT(characters, columns) << columns << " columns: " << line;
        }
        EXPECT_GE(redraws, 2u) << screen;
        EXPECT_NE(screen.find(c.shown), std::string::npos) << columns << " columns: " << screen;
    }
}

TEST(Terminal, TheReplaceQuestionTakesRussianAndEnglishAnswers) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    Exec(mobile, "INSERT INTO BParty (nomer) VALUES (1), (2);");
    struct Case {
        const char* typed;
        int status;
        bool replaced;
    };
    for (const Case& c : {Case{"нет\n", 3, false}, Case{"\n", 3, false}, Case{"ДА\n", 0, true}, Case{"Yes\n", 0, true}}) {
        testing_support::WriteAll(dir.File("games.bbp"), "keep me");
        const TerminalRun r = OnTerminal({"to-desktop", mobile}, c.typed);
        EXPECT_EQ(r.status, c.status) << c.typed << r.screen;
        EXPECT_NE(r.screen.find("[д/Н]"), std::string::npos) << r.screen;
        EXPECT_EQ(testing_support::ReadAll(dir.File("games.bbp")) != "keep me", c.replaced) << c.typed;
    }
}

}  // namespace
