// Copying a file into a new one, as a repair keeps its backup: every byte
// and the permission bits, never over an existing file, and the system's
// own reason when the copy finds no room, with nothing left behind.
#include "platform/DurableFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadAll;
using testing_support::TempDir;

std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 131 + i / 7);
    return s;
}

TEST(CopyToNewFile, CopiesEveryByteAndThePermissionBitsAndNeverReplacesAFile) {
    TempDir dir;
    const std::string from = dir.File("games.bbp");
    testing_support::WriteAll(from, Bytes(3 * 1024 * 1024 + 17));  // more than one buffer
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
        fs::permissions(from, mode, fs::perm_options::replace);
        const std::string to = dir.File("copy" + std::to_string(int(mode)));
        ASSERT_TRUE(platform::CopyToNewFile(from, to).ok());
        EXPECT_EQ(ReadAll(to), ReadAll(from));
        EXPECT_EQ(fs::status(to).permissions(), mode);
    }
    const std::string taken = dir.File("taken");
    testing_support::WriteAll(taken, "someone's file");
    EXPECT_EQ(platform::CopyToNewFile(from, taken).code, EEXIST);
    EXPECT_EQ(ReadAll(taken), "someone's file");
    EXPECT_EQ(platform::CopyToNewFile(dir.File("none"), dir.File("none.copy")).code, ENOENT);
    EXPECT_FALSE(fs::exists(dir.File("none.copy")));
}

TEST(CopyToNewFile, ACopyThatFindsNoRoomGivesTheReasonAndLeavesNoFile) {
    TempDir dir;
    const std::string from = dir.File("games.bbp");
    testing_support::WriteAll(from, Bytes(2 * 1024 * 1024));
    const std::string to = dir.File("games.bbp.bak");
    // In a child held to a file-size limit below the copy's size.
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(platform::CopyToNewFile(from, to).code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EFBIG);
    EXPECT_FALSE(fs::exists(to));
}

}  // namespace
