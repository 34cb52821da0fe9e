// The clear copy of an encrypted desktop file, under the umask most users
// have (022): its partial file is as closed as the source (0600) from the
// moment it exists, watched all through the real program's run, and stays
// so when the job is killed, stopped, or meets a full disk. Another user
// (nobody, where the tests run as root) cannot open it at any point.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::TempDir;

constexpr const char* kPassword = "S3cret-pass";

// Whether the user nobody can open `path` for reading (false when this
// process cannot become nobody: then the bits alone tell).
bool OthersCanRead(const std::string& path) {
    if (::geteuid() != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Watch {
    std::set<unsigned> modes;  // every permission-bit value the partial file was seen with
    bool sawBytes = false;     // seen holding records
};

TEST(ClearCopyBits, ThePartialFileOfAnEncryptedSourceIsNeverOpenToOthersFromItsFirstByte) {
    TempDir dir;
    const std::string source = dir.File("secret.bbp"), password = dir.File("password");
    testing_support::WriteEncryptedGameDatabase(source, kPassword);
    testing_support::AppendEncryptedGames(source, kPassword, 3000,
                                          [](int g) { return std::string(400 + g % 500, char('a' + g % 26)); });
    ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
    testing_support::WriteAll(password, std::string(kPassword) + "\n");
    const std::string destination = dir.File("secret.bbpn"), partial = destination + ".partial";

    enum class End { Completed, Killed, Stopped, DiskFull };
    for (const End end : {End::Completed, End::Killed, End::Stopped, End::DiskFull}) {
        SCOPED_TRACE(int(end));
        fs::remove(destination);
        fs::remove(partial);
        Watch watch;
        testing_support::ChildSetup setup;
        setup.umask = 022;
        setup.environment = {"LC_ALL=C"};
        if (end == End::DiskFull) {
            const char* asan = std::getenv("ASAN_OPTIONS");
            setup.environment.insert(setup.environment.end(),
                                     {"LD_PRELOAD=" + std::string(BASELIFT_NO_ROOM_WRITES), "NO_ROOM_BYTES=300000",
                                      "NO_ROOM_SUFFIX=.partial",
                                      "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
        }
        bool signalled = false;
        setup.whileRunning = [&](pid_t pid) {
            struct stat st {};
            if (::lstat(partial.c_str(), &st) != 0) return;
            watch.modes.insert(st.st_mode & 07777);
            if (st.st_size > 100000) watch.sawBytes = true;
            // Records are there: time to kill or stop it (once).
            if (watch.sawBytes && !signalled && (end == End::Killed || end == End::Stopped)) {
                EXPECT_FALSE(OthersCanRead(partial));
                ::kill(pid, end == End::Killed ? SIGKILL : SIGTERM);
                signalled = true;
            }
        };
        const ChildRun r = testing_support::RunCli(
            {"to-mobile", source, "-o", destination, "--password-file", password, "-q"}, setup);
        EXPECT_EQ(watch.modes, (std::set<unsigned>{0600})) << r.err;
        switch (end) {
            case End::Completed:
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(fs::status(destination).permissions(), fs::perms::owner_read | fs::perms::owner_write);
                EXPECT_FALSE(OthersCanRead(destination));
                EXPECT_FALSE(fs::exists(partial));
                continue;
            case End::Killed:
                EXPECT_EQ(r.status, -SIGKILL);
                break;
            case End::Stopped:
                EXPECT_EQ(r.status, 143) << r.err;
                break;
            case End::DiskFull:
                EXPECT_EQ(r.status, 1) << r.err;
                EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
                break;
        }
        EXPECT_TRUE(watch.sawBytes || end == End::DiskFull);
        // What the job left: the partial file, as closed as ever.
        struct stat st {};
        ASSERT_EQ(::lstat(partial.c_str(), &st), 0) << r.err;
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_FALSE(OthersCanRead(partial));
        EXPECT_FALSE(fs::exists(destination));
    }
}

}  // namespace
