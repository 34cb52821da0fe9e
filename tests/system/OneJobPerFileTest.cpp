// One job per file: two conversions to one destination started together
// (one succeeds, the other is refused naming the running one), two repairs
// of one file started together (one repairs, the refused one changes
// nothing), and the partial file an earlier job left, which the next job
// names and replaces (asking on a terminal in the replace question's
// words). The real program, piped and on a pseudo-terminal, in every locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "job/JobTexts.h"
#include "tests/system/SharedFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::ReadAll;
using testing_support::TempDir;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// What one of two runs started together did, and its process id.
struct Started {
    ChildRun run;
    pid_t pid = 0;
    std::string Said() const { return run.err + run.out; }
};

// Runs `a` and `b` at the same moment (piped, or `b` on a terminal).
std::pair<Started, Started> RunTogether(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                        const std::string& locale, bool bOnTerminal) {
    std::pair<Started, Started> both;
    const auto run = [&](const std::vector<std::string>& args, Started& into, bool terminal) {
        testing_support::ChildSetup setup;
        setup.environment = {"LC_ALL=" + locale, "LANG=" + locale};
        if (terminal) setup.output = testing_support::ChildOutput::Terminal;
        setup.whileRunning = [&into](pid_t pid) { into.pid = pid; };
        into.run = testing_support::RunCli(args, setup);
    };
    std::thread first(run, std::cref(a), std::ref(both.first), false);
    std::thread second(run, std::cref(b), std::ref(both.second), bOnTerminal);
    first.join();
    second.join();
    return both;
}

// Runs `a` and `b` together until they meet: two jobs started at one moment
// may still run one after the other on a loaded machine (the first done
// before the second has begun), and then both rightly succeed. That is
// tried again, a few times; a lock that does not hold lets both succeed
// every time. `prepare` puts the files back before each try.
std::pair<Started, Started> RunUntilTheyMeet(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                             const std::string& locale, bool bOnTerminal,
                                             const std::function<void()>& prepare = [] {}) {
    std::pair<Started, Started> both;
    for (int attempt = 0; attempt < 4; ++attempt) {
        prepare();
        both = RunTogether(a, b, locale, bOnTerminal);
        if (both.first.run.status != 0 || both.second.run.status != 0) break;
    }
    return both;
}

// The games of a file, as `info` counts them.
std::string GameCount(const std::string& path) {
    const ChildRun r = testing_support::RunCli({"dump", path, "--table", "BParty", "--blob", "skip"});
    size_t lines = 0;
    for (char c : r.out) lines += c == '\n';
    return std::to_string(lines);
}

TEST(OneJobPerFile, OfTwoConversionsToOneDestinationOneSucceedsAndTheOtherIsRefusedNamingTheRunningOne) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn"), desktop = dir.File("games.bbp");
    testing_support::WriteMobileGames(mobile, 4000);
    ASSERT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    int round = 0;
    for (const std::string& locale : testing_support::UserLocales())
        for (const bool toMobile : {false, true}) {
            const std::string destination = dir.File(toMobile ? "out.bbpn" : "out.bbp");
            const std::string partial = destination + ".partial";
            SCOPED_TRACE(locale + (toMobile ? " to-mobile" : " to-desktop"));
            const std::vector<std::string> args{toMobile ? "to-mobile" : "to-desktop", toMobile ? desktop : mobile,
                                                "-o", destination, "--yes"};
            const auto [a, b] = RunUntilTheyMeet(args, args, locale, ++round % 2 == 0);
            ASSERT_TRUE((a.run.status == 0) != (b.run.status == 0)) << a.Said() << "\n---\n" << b.Said();
            const Started& won = a.run.status == 0 ? a : b;
            const Started& refused = a.run.status == 0 ? b : a;
            EXPECT_NE(won.Said().find(baselift::texts::kDoneText), std::string::npos) << won.Said();
            EXPECT_EQ(refused.run.status, 1) << refused.Said();
            EXPECT_EQ(refused.Said().find(baselift::texts::kDoneText), std::string::npos) << refused.Said();
            // The refusal names the running job (its process and command) and
            // the partial file it prepares the destination in, or, when the
            // refused one came just after it had put the result in place and
            // before it let go of it, the destination.
            const std::string holder = "другой процесс " + std::to_string(won.pid) + " (";
            const std::string preparing = baselift::texts::kPartialClaimedBefore + Quoted(partial) +
                                          baselift::texts::kPartialClaimedMiddle + holder;
            const std::string finishing = Quoted(destination) + baselift::texts::kDestinationClaimedMiddle + holder;
            const std::string said = refused.Said();
            EXPECT_TRUE(said.find(preparing) != std::string::npos || said.find(finishing) != std::string::npos) << said;
            EXPECT_NE(said.find(args[0] + " " + args[1]), std::string::npos) << said;
            if (said.find(preparing) != std::string::npos) {
                EXPECT_NE(said.find(baselift::texts::kPartialClaimedPreparing + Quoted(destination)), std::string::npos)
                    << said;
            }
            EXPECT_EQ(GameCount(destination), "4000");
            EXPECT_FALSE(fs::exists(partial));
        }
}

TEST(OneJobPerFile, OfTwoRepairsOfOneFileOneRepairsAndTheRefusedOneChangesNothing) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn"), desktop = dir.File("games.bbp");
    testing_support::WriteMobileGames(mobile, 4000);
    ASSERT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    std::string damaged = ReadAll(desktop);
    damaged[42] = 1;  // the crash marker of a commit that never finished
    const std::string path = dir.File("repair/games.bbp");
    int round = 0;
    for (const std::string& locale : testing_support::UserLocales()) {
        SCOPED_TRACE(locale);
        const auto [a, b] = RunUntilTheyMeet({"repair", path}, {"repair", path}, locale, ++round % 2 == 0, [&] {
            fs::remove_all(dir.File("repair"));
            fs::create_directory(dir.File("repair"));
            testing_support::WriteAll(path, damaged);
        });
        ASSERT_TRUE((a.run.status == 0) != (b.run.status == 0)) << a.Said() << "\n---\n" << b.Said();
        const Started& refused = a.run.status == 0 ? b : a;
        const Started& won = a.run.status == 0 ? a : b;
        EXPECT_EQ(refused.run.status, 1);
        EXPECT_NE(refused.Said().find(Quoted(path) + " уже восстанавливает другой процесс " + std::to_string(won.pid) +
                                      " ("),
                  std::string::npos)
            << refused.Said();
        EXPECT_EQ(refused.Said().find("Repair"), std::string::npos) << refused.Said();  // no log: it did nothing
        // Only what the one repair made: the repaired file and one backup.
        EXPECT_EQ(testing_support::Entries(dir.File("repair")), (std::vector<std::string>{"games.bbp", "games.bbp.bak"}));
        EXPECT_EQ(ReadAll(path + ".bak"), damaged);
        EXPECT_EQ(testing_support::RunCli({"check", path}).status, 0);
        EXPECT_EQ(GameCount(path), "4000");
    }
}

TEST(OneJobPerFile, APartialFileAnEarlierJobLeftIsNamedAndReplacedAskingOnATerminal) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn"), destination = dir.File("games.bbp");
    const std::string partial = destination + ".partial";
    testing_support::WriteMobileGames(mobile, 1500);
    // A job killed outright leaves its partial file (what it holds is of no
    // matter: a leftover is replaced whole).
    const auto leaveOne = [&] { testing_support::WriteAll(partial, "left by a job that was killed"); };
    const std::string question = "Файл " + Quoted(partial) + " существует. \nХотите очистить его и поместить туда данные?";
    for (const std::string& locale : testing_support::UserLocales()) {
        SCOPED_TRACE(locale);
        const std::vector<std::string> environment{"LC_ALL=" + locale, "LANG=" + locale};
        fs::remove(destination);
        // Piped: said once, and replaced.
        leaveOne();
        ChildRun r = testing_support::RunCli({"to-desktop", mobile}, {.environment = environment});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(baselift::texts::kLeftoverBefore + Quoted(partial) + baselift::texts::kLeftoverAfter),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(GameCount(destination), "1500");
        EXPECT_FALSE(fs::exists(partial));
        // Under script, with --yes for the destination there now: said once too.
        leaveOne();
        r = testing_support::RunCliOnScript({"to-desktop", mobile, "--yes"}, environment);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(baselift::texts::kLeftoverAfter), std::string::npos) << r.out;
        // On a terminal without --yes: asked in the replace question's words
        // (after the question about the destination); No keeps both.
        leaveOne();
        const std::string before = ReadAll(destination);
        testing_support::ChildSetup setup;
        setup.environment = environment;
        setup.output = testing_support::ChildOutput::Terminal;
        setup.typed = "д\nн\n";
        r = testing_support::RunCli({"to-desktop", mobile}, setup);
        EXPECT_EQ(r.status, 3) << r.out;
        std::string screen = r.out;  // the terminal ends its lines with CR LF
        screen.erase(std::remove(screen.begin(), screen.end(), '\r'), screen.end());
        EXPECT_NE(screen.find(question), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("файл " + Quoted(partial) + " существует, замена не подтверждена"), std::string::npos)
            << r.out;
        EXPECT_EQ(ReadAll(partial), "left by a job that was killed");
        EXPECT_EQ(ReadAll(destination), before);
        // Yes to both: replaced, and the job done.
        setup.typed = "д\nд\n";
        r = testing_support::RunCli({"to-desktop", mobile}, setup);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_EQ(GameCount(destination), "1500");
    }
}

}  // namespace
