// The command line under faults: killed at random points of a conversion,
// a disk that fills up, a destination that cannot be written, a source held
// by another process. The source must stay byte-identical and the
// destination must be consistent (the records posted so far), or for a
// desktop destination marked as needing repair.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "cli/Commands.h"
#include "desktop/DesktopInspection.h"
#include "engine/storage/DiskDatabaseData.h"
#include "mobile/MobileInspection.h"
#include "mobile/MobileSchemaCheck.h"
#include "mobile/MobileStore.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

using testing_support::ChildRun;

// Runs baselift-cli with `args` in a child; `limitBytes` > 0 caps the size of
// any file it writes (a full disk); `killAfter` > 0 sends it `killSignal`
// after that long; `closedPipe` makes its output a pipe whose reader is
// gone (`... 2>&1 | head -1` once head has left), and nothing is read from
// its errors then. SIGXFSZ is left to the program, which ignores it.
ChildRun Spawn(const std::vector<std::string>& args, off_t limitBytes = 0,
               std::chrono::milliseconds killAfter = std::chrono::milliseconds(0), int killSignal = SIGKILL,
               bool closedPipe = false) {
    testing_support::ChildSetup setup;
    setup.fileSizeLimit = limitBytes;
    setup.signalAfter = killAfter;
    setup.signal = killSignal;
    if (closedPipe) setup.output = testing_support::ChildOutput::ClosedPipe;
    return testing_support::RunCli(args, setup);
}

// Runs the program and sends `signal` once the copy is under way: when
// `partial` has grown past `bytes`. A fixed delay would let a fast build
// finish the whole job before the signal. `sent` says whether it was sent.
ChildRun SpawnSignalledOnceGrown(const std::vector<std::string>& args, const std::string& partial, int signal,
                                 std::uintmax_t bytes, bool& sent) {
    testing_support::ChildSetup setup;
    sent = false;
    setup.whileRunning = [&](pid_t pid) {
        std::error_code ec;
        if (!sent && std::filesystem::file_size(partial, ec) > bytes && !ec) {
            kill(pid, signal);
            sent = true;
        }
    };
    return testing_support::RunCli(args, setup);
}

ChildRun SpawnStoppedWhileCopying(const std::vector<std::string>& args, const std::string& partial, int signal) {
    bool sent = false;
    ChildRun r = SpawnSignalledOnceGrown(args, partial, signal, 256 * 1024, sent);
    EXPECT_TRUE(sent) << "the job ended before " << partial << " grew";
    return r;
}

// SQL on a mobile file (a failure raises and fails the test).
void Exec(const std::string& path, const std::string& sql) { testing_support::MobileSql(path, sql); }

// A mobile file of `games` games with BLOBs and comments, and some players.
std::string MakeMobileSource(const TempDir& dir, int games) {
    const std::string path = dir.File("games.bbpn");
    schema::WriteEmptyMobileFile(path);
    Exec(path, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(games) +
                   ") INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) "
                   "SELECT i, i % 100, 'Партия ' || i, randomblob(300 + i % 700) FROM n;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                   "INSERT INTO P_name SELECT i, 'Игрок ' || i FROM n;");
    return path;
}

// The games of a mobile destination after a fault; 0 when the fault came
// while the empty template was being written (its transaction is rolled
// back, leaving a database without tables, which looks like nothing finished).
int64_t MobileGames(const std::string& path) {
    baselift::MobileStore store;  // read-write: a hot journal left by a kill is rolled back
    store.SetDatabasePath(path);
    try {
        store.Open();
    } catch (const baselift::NotMobileDatabaseError&) {
        baselift::ReadOnlyMobileFile file(path);  // the journal was rolled back before the refusal
        EXPECT_EQ(baselift::InspectMobileFile(file.db()).tables.size(), 0u) << path;
        return 0;
    }
    const auto findings = baselift::CheckMobileFile(store.Connection());
    if (!findings.empty()) {
        for (const auto& f : findings) EXPECT_NE(f.find("is missing"), std::string::npos) << path << ": " << f;
        EXPECT_EQ(baselift::InspectMobileFile(store.Connection()).tables.size(), 0u) << path;
        return 0;
    }
    return store.OpenTable("BParty").RecordCount();
}

// A mobile file a job was killed while writing: its journal is kept in
// memory, so a kill in the middle of a commit may leave it damaged, which
// SQLite or its integrity check must then say; otherwise it holds at most
// `games` games.
void ExpectHeldAtMostOrFoundDamaged(const std::string& path, int64_t games, int round) {
    std::vector<std::string> findings;
    try {
        baselift::ReadOnlyMobileFile file(path);
        findings = baselift::CheckMobileFile(file.db());
        if (findings.empty()) {
            baselift::SqliteStatement count(file.db(), "SELECT count(*) FROM BParty");
            ASSERT_TRUE(count.Step());
            EXPECT_LE(sqlite3_column_int64(count.get(), 0), games) << "round " << round;
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(platform::KindOf(e), platform::ErrorKind::Damaged)
            << "round " << round << ": " << e.what();
    }
}

// The files a killed job may leave: the destination itself only when the
// job completed; otherwise at most its partial result.
void RemovePartials(const std::string& destination) {
    for (const char* suffix : {".partial", ".partial-journal"}) std::filesystem::remove(destination + suffix);
}

TEST(Faults, KilledConversionToDesktopLeavesTheSourceAndAConsistentOrRepairablePartialResult) {
    TempDir dir;
    const std::string source = MakeMobileSource(dir, 4000);
    const std::string before = ReadAll(source);
    const std::string destination = dir.File("games.bbp");
    const std::string partial = destination + ".partial";
    std::mt19937 random(20261220);
    for (int round = 0; round < 6; ++round) {
        RemovePartials(destination);
        std::filesystem::remove(destination);
        // Killed somewhere from the empty template to the last commit (the
        // finished file is about 5 MB), whatever the speed of the build.
        bool killed = false;
        const ChildRun r = SpawnSignalledOnceGrown({"to-desktop", source, "--yes"}, partial, SIGKILL,
                                                   random() % (5u << 20), killed);
        EXPECT_EQ(ReadAll(source), before) << "round " << round;
        if (r.status == 0) {
            EXPECT_TRUE(baselift::cli::CheckDesktopFile(destination).empty()) << "round " << round;
            continue;
        }
        EXPECT_TRUE(killed) << "round " << round << ": " << r.err;
        // Never put in place: no file under the final name that looks finished.
        EXPECT_FALSE(std::filesystem::exists(destination)) << "round " << round;
        if (!std::filesystem::exists(partial) || std::filesystem::file_size(partial) == 0) continue;
        std::vector<std::string> findings;
        try {
            findings = baselift::cli::CheckDesktopFile(partial);
        } catch (const std::exception& e) {
            // Killed while the empty template was being created: not a database yet.
            EXPECT_NE(std::string(e.what()).find("Native error"), std::string::npos) << e.what();
            continue;
        }
        // Marked as needing repair (then the damage of the cut commit may be listed too), or clean.
        const bool marked = !findings.empty() && findings.front().find("needs repair") != std::string::npos;
        if (!marked) {
            for (const auto& f : findings) ADD_FAILURE() << "round " << round << " (" << r.status << "): " << f;
        }
    }
}

TEST(Faults, KilledConversionToMobileLeavesTheSourceAndTheDestinationAsTheyWere) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 4000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string source = dir.File("games.bbp");
    const std::string before = ReadAll(source);
    const std::string mobileBefore = ReadAll(mobile);
    // A whole run elsewhere tells how large the partial file grows.
    const std::string whole = dir.File("whole.bbpn");
    ASSERT_EQ(Spawn({"to-mobile", source, "-o", whole, "--yes"}).status, 0);
    EXPECT_EQ(MobileGames(whole), 4000);
    const std::uintmax_t wholeSize = std::filesystem::file_size(whole);
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RemovePartials(mobile);
        // Killed once the partial file holds some part of the copy, from its
        // first bytes to nine tenths of the whole.
        bool killed = false;
        const ChildRun r = SpawnSignalledOnceGrown({"to-mobile", source, "--yes"}, mobile + ".partial", SIGKILL,
                                                   random() % (wholeSize * 9 / 10), killed);
        EXPECT_TRUE(killed) << "the job ended before the kill: " << r.err;
        EXPECT_EQ(r.status, -SIGKILL) << r.err;
        EXPECT_EQ(ReadAll(source), before);
        EXPECT_EQ(ReadAll(mobile), mobileBefore);
        EXPECT_FALSE(std::filesystem::exists(mobile + ".partial-journal"));
        if (std::filesystem::exists(mobile + ".partial") &&
            std::filesystem::file_size(mobile + ".partial") > 0)
            ExpectHeldAtMostOrFoundDamaged(mobile + ".partial", 4000, round);
    }
}

TEST(Faults, AStoppedConversionToMobileKeepsAConsistentPartialWithTheRecordsCopied) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 20000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string source = dir.File("games.bbp");
    testing_support::WriteAll(mobile, "the user's own file");
    const std::string partial = mobile + ".partial";
    const ChildRun r = SpawnStoppedWhileCopying({"to-mobile", source, "--yes"}, partial, SIGTERM);
    ASSERT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find("Конвертация прервана."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(partial), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(mobile), "the user's own file");
    // Closed properly: whatever it copied is committed and consistent, with
    // no journal beside it, and it is a rollback-journal database.
    EXPECT_FALSE(std::filesystem::exists(partial + "-journal"));
    EXPECT_FALSE(std::filesystem::exists(partial + "-wal"));
    const int64_t games = MobileGames(partial);
    EXPECT_GT(games, 0);
    EXPECT_LE(games, 20000);
    const std::string header = ReadAll(partial).substr(0, 20);
    EXPECT_EQ(header[18], 1);  // file format write version: rollback journal
    EXPECT_EQ(header[19], 1);
}

TEST(Faults, AnInterruptedConversionStopsAtARecordKeepsItsPartialResultAndExitsWithTheSignal) {
    TempDir dir;
    const std::string source = MakeMobileSource(dir, 20000);
    const std::string destination = dir.File("games.bbp");
    testing_support::WriteAll(destination, "the user's own file");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {  // SIGHUP: the terminal was closed
        RemovePartials(destination);
        const ChildRun r = SpawnStoppedWhileCopying({"to-desktop", source, "--yes"}, destination + ".partial", signal);
        ASSERT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_NE(r.err.find("Конвертация прервана."), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(destination + ".partial"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Конвертация закончена."), std::string::npos);
        EXPECT_EQ(ReadAll(destination), "the user's own file");
        // Closed properly: a consistent file, no crash marker.
        EXPECT_TRUE(baselift::cli::CheckDesktopFile(destination + ".partial").empty());
    }
}

TEST(Faults, OutputToAPipeNobodyReadsDoesNotKillTheConversion) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 300);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    std::filesystem::remove(mobile);
    const ChildRun r = Spawn({"to-mobile", desktop, "--yes"}, 0, std::chrono::milliseconds(0), SIGKILL, true);
    // Its summary line, the first thing it writes to stdout, comes only once
    // the result is in place; that write then ends it as a closed pipe ends
    // other tools.
    EXPECT_TRUE(r.status >= 0 || r.status == -SIGPIPE) << "killed by signal " << -r.status;
    EXPECT_EQ(MobileGames(mobile), 300);
    EXPECT_FALSE(std::filesystem::exists(mobile + ".partial"));
    EXPECT_FALSE(std::filesystem::exists(mobile + ".partial-journal"));
}

TEST(Faults, AFullDiskGivesAClearErrorAndLeavesTheDestinationAsItWas) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 3000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    const std::string desktopBytes = ReadAll(desktop);
    const std::string mobileBytes = ReadAll(mobile);

    // To the mobile edition: room for the template and some games only.
    const ChildRun toMobile = Spawn({"to-mobile", desktop, "--yes"}, 400 * 1024);
    EXPECT_EQ(toMobile.status, 1) << toMobile.err;
    // SQLite's message with the reason: a full disk, or a file past its size limit.
    EXPECT_TRUE(toMobile.err.find("full") != std::string::npos ||
                toMobile.err.find("too large") != std::string::npos)
        << toMobile.err;
    EXPECT_EQ(toMobile.err.find("Конвертация закончена."), std::string::npos);
    EXPECT_EQ(ReadAll(desktop), desktopBytes);
    EXPECT_EQ(ReadAll(mobile), mobileBytes);  // the old destination is untouched
    EXPECT_NE(toMobile.err.find(mobile + ".partial"), std::string::npos) << toMobile.err;
    EXPECT_LT(MobileGames(mobile + ".partial"), 3000);
    EXPECT_FALSE(std::filesystem::exists(mobile + ".partial-journal"));

    // To the desktop edition.
    const ChildRun toDesktop = Spawn({"to-desktop", mobile, "--yes"}, 400 * 1024);
    EXPECT_EQ(toDesktop.status, 1) << toDesktop.err;
    EXPECT_NE(toDesktop.err.find("Native error"), std::string::npos) << toDesktop.err;
    EXPECT_EQ(ReadAll(mobile), mobileBytes);
    EXPECT_EQ(ReadAll(desktop), desktopBytes);
}

TEST(Faults, TheDiskFillingUpWhilePlayersAreCopiedEndsTheJobWithoutFalseRejectedPlayers) {
    TempDir dir;
    const std::string mobile = dir.File("players.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    Exec(mobile,
         "INSERT INTO BParty (nomer) VALUES (1), (2);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
         "INSERT INTO P_name SELECT i, 'Игрок номер ' || i FROM n;");
    // Room for the template and the games, not for every player.
    const ChildRun r = Spawn({"to-desktop", mobile, "--yes"}, 600 * 1024);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;  // the operating system's reason
    EXPECT_NE(r.err.find(dir.File("players.bbp.partial")), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Игрок номер"), std::string::npos) << r.err;  // no player reported as rejected
    EXPECT_EQ(r.err.find("Конвертация закончена."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("players.bbp")));
}

TEST(Faults, ADestinationThatCannotBeWrittenFailsBeforeAnythingIsCopied) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 10);
    // The destination name is taken by a folder that is not empty.
    std::filesystem::create_directories(dir.File("games.bbp") + "/inside");
    const ChildRun r = Spawn({"to-desktop", mobile, "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir.File("games.bbp")), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("games.bbp") + "/inside"));
}

TEST(Faults, AMobileSourceLockedByAnotherProgramIsRefusedClearly) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 10);
    const std::string before = ReadAll(mobile);
    // Another program holds the file with an exclusive lock and an open write.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(mobile.c_str(), &other), SQLITE_OK);
    baselift::ExecSql(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE");
    const ChildRun r = Spawn({"to-desktop", mobile, "--yes"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("заблокированным"), std::string::npos) << r.err;
    baselift::ExecSql(other, "ROLLBACK");
    sqlite3_close(other);
    EXPECT_EQ(ReadAll(mobile), before);
}

TEST(Faults, AReadOnlySourceConvertsAndStaysUntouched) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 50);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    for (const std::string& source : {desktop, mobile}) {
        std::filesystem::permissions(source, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    }
    const std::string desktopBytes = ReadAll(desktop);
    std::filesystem::remove(mobile);
    const ChildRun toMobile = Spawn({"to-mobile", desktop, "--yes"});
    EXPECT_EQ(toMobile.status, 0) << toMobile.err;
    EXPECT_EQ(ReadAll(desktop), desktopBytes);
    EXPECT_EQ(MobileGames(mobile), 50);
}

// Another process connected to a desktop file in single-user mode (so it
// may write), holding it until the holder goes.
class DesktopFileHolder {
public:
    explicit DesktopFileHolder(const std::string& path) {
        if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            TNEVDiskDatabaseData data(path);
            TNEVDatabaseSession session;
            data.ConnectSession(session);
            char c = 'x';
            (void)!write(fromChild_[1], &c, 1);
            (void)!read(toChild_[0], &c, 1);
            data.DisconnectSession(session);
            _exit(0);
        }
        char ready = 0;
        EXPECT_EQ(read(fromChild_[0], &ready, 1), 1);
    }
    ~DesktopFileHolder() {
        char go = 'g';
        (void)!write(toChild_[1], &go, 1);
        int status = 0;
        waitpid(pid_, &status, 0);
        for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]}) close(fd);
    }
    DesktopFileHolder(const DesktopFileHolder&) = delete;
    DesktopFileHolder& operator=(const DesktopFileHolder&) = delete;

private:
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST(Faults, ADesktopSourceThatAnotherProcessHasOpenIsRefusedAndLeftUntouched) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 50);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    const std::string before = ReadAll(desktop);
    std::filesystem::remove(mobile);
    {
        DesktopFileHolder holder(desktop);
        const ChildRun r = Spawn({"to-mobile", desktop, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("открыт в другой программе"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(mobile));
        EXPECT_FALSE(std::filesystem::exists(mobile + ".partial"));
    }
    EXPECT_EQ(ReadAll(desktop), before);
}

// Two conversions of one source at once, in either direction: the second
// starts while the first reads the source (its partial file is there), and
// both finish, since neither changes the source.
TEST(Faults, TwoConversionsMayReadOneSourceAtOnce) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 5000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes", "--fast"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    for (const std::string& source : {desktop, mobile}) {
        SCOPED_TRACE(source);
        const bool toMobile = source == desktop;
        const std::string first = dir.File(toMobile ? "c1.bbpn" : "c1.bbp");
        const std::string second = dir.File(toMobile ? "c2.bbpn" : "c2.bbp");
        const std::string before = ReadAll(source);
        ChildRun during;
        bool started = false;
        testing_support::ChildSetup setup;
        setup.whileRunning = [&](pid_t) {
            if (started || !std::filesystem::exists(first + ".partial")) return;
            started = true;
            during = Spawn({toMobile ? "to-mobile" : "to-desktop", source, "-o", second});
        };
        const ChildRun r = testing_support::RunCli({toMobile ? "to-mobile" : "to-desktop", source, "-o", first}, setup);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(started);
        EXPECT_EQ(during.status, 0) << during.err;
        EXPECT_EQ(during.err.find("открыт в другой программе"), std::string::npos) << during.err;
        EXPECT_TRUE(std::filesystem::exists(second));
        EXPECT_EQ(ReadAll(source), before);
    }
    // A program that writes the source still keeps the conversion out.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(mobile.c_str(), &writer), SQLITE_OK);
    baselift::ExecSql(writer, "BEGIN IMMEDIATE; UPDATE P_name SET Name = Name || '!' WHERE Code = 1");
    const ChildRun refused = Spawn({"to-desktop", mobile, "-o", dir.File("c3.bbp")});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("\"" + mobile + "\" открыт в другой программе"), std::string::npos) << refused.err;
    baselift::ExecSql(writer, "ROLLBACK");
    sqlite3_close(writer);
}

TEST(Faults, NewDatabaseCommandsNeverReplaceAFileAnotherProgramHasOpen) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 20);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    const std::string mobileBytes = ReadAll(mobile);
    const std::string desktopBytes = ReadAll(desktop);
    {
        // A reader in the middle of a transaction: it holds SQLite's shared lock.
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(mobile.c_str(), &reader), SQLITE_OK);
        baselift::ExecSql(reader, "BEGIN; SELECT count(*) FROM BParty");
        const ChildRun r = Spawn({"new-mobile", mobile, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("\"" + mobile + "\" открыт в другой программе"), std::string::npos) << r.err;
        baselift::ExecSql(reader, "COMMIT");
        sqlite3_close(reader);
    }
    {
        DesktopFileHolder holder(desktop);
        const ChildRun r = Spawn({"new-desktop", desktop, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("\"" + desktop + "\" открыт в другой программе"), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadAll(mobile), mobileBytes);
    EXPECT_EQ(ReadAll(desktop), desktopBytes);
}

TEST(Faults, ADesktopSourceThatNeedsRepairIsNotRepairedWithoutATerminal) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 20);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    std::filesystem::remove(mobile);
    const std::string desktop = dir.File("games.bbp");
    const std::string clean = ReadAll(desktop);
    // The header's format version (a double at byte 18) of an old file, and
    // the crash marker (byte 42) of a file left open by a crash.
    std::string oldFormat = clean;
    const double oldVersion = 2.5;
    std::memcpy(oldFormat.data() + 18, &oldVersion, sizeof oldVersion);
    std::string crashed = clean;
    crashed[42] = 1;
    for (const std::string& bytes : {oldFormat, crashed}) {
        testing_support::WriteAll(desktop, bytes);
        const ChildRun r = Spawn({"to-mobile", desktop, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("baselift-cli repair"), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(desktop), bytes);
        EXPECT_FALSE(std::filesystem::exists(desktop + ".bak"));
        EXPECT_FALSE(std::filesystem::exists(mobile));
    }
}

}  // namespace

namespace {

// Leaves `path` with a hot journal: a child changes many pages inside a
// transaction (a small cache makes it write them to the file) and dies
// before committing.
void LeaveHotJournal(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 2; BEGIN; UPDATE BParty SET Kom_name = 'changed ' || nomer;"
                     "UPDATE P_name SET Name = 'x' || Code;",
                     nullptr, nullptr, nullptr);
        _exit(0);  // no commit, no close: the journal stays hot
    }
    int status = 0;
    waitpid(child, &status, 0);
}

TEST(Faults, AMobileSourceWithALeftoverJournalIsLeftAsItIsAndNamed) {
    TempDir dir;
    const std::string source = MakeMobileSource(dir, 500);
    LeaveHotJournal(source);
    ASSERT_TRUE(std::filesystem::exists(source + "-journal"));
    // A journal from another file beside this one: played back, it would corrupt it.
    TempDir other;
    const std::string foreign = MakeMobileSource(other, 300);
    LeaveHotJournal(foreign);
    for (const std::string& journal : {source + "-journal", foreign + "-journal"}) {
        if (journal != source + "-journal")
            std::filesystem::copy_file(journal, source + "-journal",
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string bytes = ReadAll(source);
        const std::string journalBytes = ReadAll(source + "-journal");
        const ChildRun r = Spawn({"to-desktop", source, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(source + "-journal"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("файл оставлен как есть"), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(source), bytes);
        EXPECT_EQ(ReadAll(source + "-journal"), journalBytes);
        EXPECT_FALSE(std::filesystem::exists(dir.File("games.bbp")));
    }
}

// A mobile source whose last changes are still in its write-ahead log (the
// writer died before a checkpoint): the conversion reads the committed state,
// log included, and neither the file nor its log is changed or checkpointed.
TEST(Faults, AMobileSourceWithAWriteAheadLogIsReadWithItsLogAndLeftAsItIs) {
    TempDir dir;
    const std::string source = MakeMobileSource(dir, 50);
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(source.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                     "UPDATE P_name SET Name = 'из журнала ' || Code WHERE Code <= 3;",
                     nullptr, nullptr, nullptr);
        _exit(0);  // committed into the log, never checkpointed, never closed
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(source + "-wal"));
    const std::string bytes = ReadAll(source);
    const std::string walBytes = ReadAll(source + "-wal");

    const ChildRun r = Spawn({"to-desktop", source, "--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(source), bytes);
    EXPECT_EQ(ReadAll(source + "-wal"), walBytes);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const std::string desktop = dir.File("games.bbp");
    std::vector<std::string> args = {"baselift-cli", "dump", desktop, "--table", "P_name", "--format", "csv"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ASSERT_EQ(baselift::cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false), 0);
    std::rewind(out);
    std::string dumped;
    for (int c; (c = std::fgetc(out)) != EOF;) dumped += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    EXPECT_NE(dumped.find("2,из журнала 2\n"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("4,Игрок 4\n"), std::string::npos) << dumped;
}

TEST(Faults, AMissingOrForeignSourceCreatesNoFile) {
    TempDir dir;
    testing_support::WriteAll(dir.File("notes.bbp"), "not a database");
    const std::string mobile = MakeMobileSource(dir, 3);
    const auto names = [&] {
        std::set<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) n.insert(e.path().filename());
        return n;
    };
    const std::set<std::string> before = names();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"to-desktop", dir.File("ghost.bbpn"), "--yes"}, "не существует"},
        {{"to-mobile", dir.File("missing.bbp"), "--yes"}, "не существует"},
        {{"to-mobile", dir.File("notes.bbp"), "--yes"}, "не база ни настольной, ни мобильной версии"},
        {{"to-mobile", mobile, "--yes"}, "— файл мобильной версии; конвертируйте его в обратном направлении"},
    };
    for (const auto& c : cases) {
        const ChildRun r = Spawn(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(names(), before) << c.args[1];
    }
}

TEST(Faults, NewDatabaseCommandsAskBeforeReplacingAndNeverReplaceAFolder) {
    TempDir dir;
    for (const char* command : {"new-mobile", "new-desktop"}) {
        const std::string path = dir.File(std::string(command) + ".db");
        testing_support::WriteAll(path, "precious");
        EXPECT_EQ(Spawn({command, path}).status, 3) << command;
        EXPECT_EQ(ReadAll(path), "precious");
        EXPECT_EQ(Spawn({command, path, "--yes"}).status, 0) << command;
        EXPECT_NE(ReadAll(path), "precious");

        const std::string folder = dir.File(std::string(command) + "-folder");
        std::filesystem::create_directory(folder);
        const ChildRun r = Spawn({command, folder, "--yes"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find(folder), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
}

TEST(Faults, ARepairThatLosesRecordsExitsOneAndKeepsBothFiles) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 2000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    // The last third of the file, where most game pages lie, overwritten.
    std::string bytes = ReadAll(desktop);
    for (size_t at = bytes.size() * 2 / 3; at < bytes.size(); ++at) bytes[at] = char(0xA5);
    bytes[42] = 1;  // and marked as left open by a crash
    testing_support::WriteAll(desktop, bytes);

    const ChildRun r = Spawn({"repair", desktop});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("потеряны данные"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(desktop + ".bak"), bytes);                    // the damaged file, whole
    EXPECT_TRUE(baselift::cli::CheckDesktopFile(desktop).empty());  // the repaired file is in place
}

TEST(Faults, ARepairUnderAFileSizeLimitFailsBeforeTouchingTheFile) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 500);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    std::string bytes = ReadAll(desktop);
    bytes[42] = 1;
    testing_support::WriteAll(desktop, bytes);
    // Too little room even for the backup: the program is not killed, it says why.
    const ChildRun r = Spawn({"repair", desktop}, off_t(bytes.size() / 2));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(desktop + ".bak"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(desktop), bytes);
    EXPECT_FALSE(std::filesystem::exists(desktop + ".bak"));
}

}  // namespace
