// new-mobile and new-desktop over a file that is already there: the old
// file stays whole until the new one is complete, a failure leaves it as it
// was, and the replacement keeps its permissions and the link that led to it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"

namespace {

using testing_support::ChildRun;
using testing_support::ReadAll;
using testing_support::TempDir;

struct Edition {
    const char* command;
    const char* name;
};
const Edition kEditions[] = {{"new-mobile", "empty.bbpn"}, {"new-desktop", "empty.bbp"}};

unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// baselift-cli with no room at all for the files whose name ends in ".partial".
ChildRun WithFullDisk(const std::vector<std::string>& args) {
    testing_support::ChildSetup setup;
    const char* asan = std::getenv("ASAN_OPTIONS");
    setup.environment = {"LD_PRELOAD=" + std::string(BASELIFT_NO_ROOM_WRITES), "NO_ROOM_BYTES=0",
                         "NO_ROOM_SUFFIX=.partial",
                         "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
    return testing_support::RunCli(args, setup);
}

TEST(NewDatabaseFile, AFullDiskLeavesTheOldFileAsItWas) {
    for (const Edition& e : kEditions) {
        SCOPED_TRACE(e.command);
        TempDir dir;
        const std::string path = dir.File(e.name);
        testing_support::WriteAll(path, "the user's own file");
        ::chmod(path.c_str(), 0600);
        const ChildRun r = WithFullDisk({e.command, path, "--yes"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("\"" + path + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("прежний файл не изменён"), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(path), "the user's own file");
        EXPECT_EQ(Mode(path), 0600u);
        EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
        EXPECT_FALSE(std::filesystem::exists(path + ".partial-journal"));
    }
}

TEST(NewDatabaseFile, AReplacementKeepsTheModeAndWritesThroughALink) {
    for (const Edition& e : kEditions) {
        SCOPED_TRACE(e.command);
        TempDir dir;
        const std::string target = dir.File(std::string("target-") + e.name), link = dir.File(e.name);
        testing_support::WriteAll(target, "the user's own file");
        ::chmod(target.c_str(), 0600);
        std::filesystem::create_symlink(target, link);
        const ChildRun r = testing_support::RunCli({e.command, link, "--yes"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(Mode(target), 0600u);
        EXPECT_NE(ReadAll(target), "the user's own file");
        EXPECT_EQ(testing_support::RunCli({"check", link}).status, 0);
        EXPECT_FALSE(std::filesystem::exists(target + ".partial"));
    }
}

}  // namespace
