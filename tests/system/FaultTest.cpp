// The command line under faults: killed at random points of a conversion,
// a disk that fills up, a destination that cannot be written, a source held
// by another process. The source must stay byte-identical and the
// destination must be consistent (the records posted so far), or for a
// desktop destination marked as needing repair.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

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

struct ChildRun {
    int status = -1;  // exit status, or -signal
    std::string err;
};

// Runs baselift-cli with `args` in a child; `limitBytes` > 0 caps the size of
// any file it writes (a full disk); `killAfter` > 0 kills it after that long.
ChildRun Spawn(const std::vector<std::string>& args, off_t limitBytes = 0,
          std::chrono::milliseconds killAfter = std::chrono::milliseconds(0)) {
    char errPath[] = "/tmp/baselift-fault-err-XXXXXX";
    const int errFd = mkstemp(errPath);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errFd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        if (limitBytes > 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG, as on a full disk
            rlimit limit{static_cast<rlim_t>(limitBytes), static_cast<rlim_t>(limitBytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        std::string program = BASELIFT_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.err = ReadAll(errPath);
    close(errFd);
    unlink(errPath);
    return r;
}

void Exec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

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

TEST(Faults, KilledConversionToDesktopLeavesTheSourceAndAConsistentOrRepairableDestination) {
    TempDir dir;
    const std::string source = MakeMobileSource(dir, 4000);
    const std::string before = ReadAll(source);
    const std::string destination = dir.File("games.bbp");
    std::mt19937 random(20261220);
    for (int round = 0; round < 4; ++round) {
        const auto delay = std::chrono::milliseconds(30 + random() % 400);
        const ChildRun r = Spawn({"to-desktop", source, "--yes"}, 0, delay);
        EXPECT_EQ(ReadAll(source), before) << "round " << round;
        if (!std::filesystem::exists(destination)) continue;
        std::vector<std::string> findings;
        try {
            findings = baselift::cli::CheckDesktopFile(destination);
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

TEST(Faults, KilledConversionToMobileLeavesTheSourceAndTheRecordsPostedSoFar) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 4000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string source = dir.File("games.bbp");
    const std::string before = ReadAll(source);
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        const auto delay = std::chrono::milliseconds(30 + random() % 400);
        Spawn({"to-mobile", source, "--yes"}, 0, delay);
        EXPECT_EQ(ReadAll(source), before) << "round " << round;
        if (std::filesystem::exists(mobile)) {
            EXPECT_LE(MobileGames(mobile), 4000);
        }
    }
}

TEST(Faults, AFullDiskGivesAClearErrorAndAConsistentDestination) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 3000);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    const std::string desktopBytes = ReadAll(desktop);

    // To the mobile edition: room for the template and some games only.
    const ChildRun toMobile = Spawn({"to-mobile", desktop, "--yes"}, 400 * 1024);
    EXPECT_EQ(toMobile.status, 1) << toMobile.err;
    // SQLite's message with the reason: a full disk, or a file past its size limit.
    EXPECT_TRUE(toMobile.err.find("full") != std::string::npos ||
                toMobile.err.find("too large") != std::string::npos)
        << toMobile.err;
    EXPECT_EQ(toMobile.err.find("Конвертация закончена."), std::string::npos);
    EXPECT_EQ(ReadAll(desktop), desktopBytes);
    EXPECT_LT(MobileGames(mobile), 3000);

    // To the desktop edition, from the mobile file just written.
    std::filesystem::copy_file(desktop, dir.File("keep.bbp"));
    const std::string mobileBytes = ReadAll(mobile);
    const ChildRun toDesktop = Spawn({"to-desktop", mobile, "--yes"}, 400 * 1024);
    EXPECT_EQ(toDesktop.status, 1) << toDesktop.err;
    EXPECT_NE(toDesktop.err.find("Native error"), std::string::npos) << toDesktop.err;
    EXPECT_EQ(ReadAll(mobile), mobileBytes);
    const auto findings = baselift::cli::CheckDesktopFile(desktop);
    if (!findings.empty()) {
        EXPECT_NE(findings.front().find("needs repair"), std::string::npos) << findings.front();
    }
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
    EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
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

TEST(Faults, ADesktopSourceHeldOpenByAnotherProcessIsReadAndLeftUntouched) {
    TempDir dir;
    const std::string mobile = MakeMobileSource(dir, 50);
    ASSERT_EQ(Spawn({"to-desktop", mobile, "--yes"}).status, 0);
    const std::string desktop = dir.File("games.bbp");
    const std::string before = ReadAll(desktop);
    std::filesystem::remove(mobile);

    // Another process connects to the file in single-user mode and holds it
    // until told to let go.
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        TNEVDiskDatabaseData data(desktop);
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        char c = 'x';
        (void)!write(fromChild[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        data.DisconnectSession(session);
        _exit(0);
    }
    char ready = 0;
    ASSERT_EQ(read(fromChild[0], &ready, 1), 1);

    const ChildRun r = Spawn({"to-mobile", desktop, "--yes"});
    // The second opener gets the file read-only: the conversion reads it and
    // never writes to it.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(MobileGames(mobile), 50);
    char go = 'g';
    (void)!write(toChild[1], &go, 1);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_EQ(ReadAll(desktop), before);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

}  // namespace
