// Which way a file given to the window goes, and which drops it takes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/common/SourceFile.h"
#include "platform/FilePath.h"
#include "tests/TempDir.h"

using namespace baselift;
using testing_support::TempDir;
using testing_support::WriteAll;

// Checks how a path given to the window is judged. DirectionForSource reads the first bytes of a
// file and falls back on the extension when nothing can be read; DroppedDatabaseFile picks the one
// database path out of a drop or gives an empty string; AbsolutePath resolves a relative path
// against the working folder. The tests use real files in a temporary folder where contents
// matter.
TEST(SourceFileTest, TheFirstBytesChooseTheDirectionAndTheNameOnlyWhenUnreadable) {
    TempDir dir;
    const auto A = ConversionDirection::AndroidToWindows;
    const auto W = ConversionDirection::WindowsToAndroid;
    // The length is given because the text holds a zero byte: 15 characters, the zero and "rest"
    // make 20. Without it the string would end at the zero.
    WriteAll(dir.File("mobile.bbp"), std::string("SQLite format 3\0rest", 20));  // the bytes win over the name
    WriteAll(dir.File("short.bbpn"), "SQLite format 3");                      // no terminating zero
    WriteAll(dir.File("desktop.bbpn"), std::string("NEV0RATEDATABASE", 16));
    WriteAll(dir.File("empty.bbpn"), "");
    // A folder has no bytes to read, so like the missing files it is judged by its name.
    std::filesystem::create_directory(dir.File("folder.bbpn"));
    struct Case {
        const char* name;
        ConversionDirection expected;
    } cases[] = {{"mobile.bbp", A},   {"short.bbpn", W},   {"desktop.bbpn", W}, {"empty.bbpn", W},
                 {"missing.bbpn", A}, {"missing.BBPN", A}, {"missing.bbp", W},  {"folder.bbpn", A}};
    for (const Case& c : cases) EXPECT_EQ(DirectionForSource(dir.File(c.name)), c.expected) << c.name;
}

TEST(SourceFileTest, ADropGivesOneDatabaseFileOrNothing) {
    EXPECT_EQ(DroppedDatabaseFile({"/d/games.bbp"}), "/d/games.bbp");
    EXPECT_EQ(DroppedDatabaseFile({"/d/Игры.BBPN"}), "/d/Игры.BBPN");
    EXPECT_EQ(DroppedDatabaseFile({"/d/a.bbp", "/d/b.bbp"}), "");
    EXPECT_EQ(DroppedDatabaseFile({"/d/notes.txt"}), "");
    EXPECT_EQ(DroppedDatabaseFile({"/d/games.bbpnx"}), "");
    EXPECT_EQ(DroppedDatabaseFile({""}), "");  // not a local file
    EXPECT_EQ(DroppedDatabaseFile({}), "");
}

TEST(SourceFileTest, AGivenPathIsMadeAbsoluteAndClean) {
    TempDir dir;
    // The working folder belongs to the whole process, so it is put back before the check for the
    // tests that follow.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // Read back after the change, since the system may report the folder under another path, for
    // instance with symbolic links resolved.
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string absolute = AbsolutePath("./sub/../Партии.bbp");
    std::filesystem::current_path(previous);
    EXPECT_EQ(absolute, platform::Utf8Path(here / platform::FsPath("Партии.bbp")));
}
