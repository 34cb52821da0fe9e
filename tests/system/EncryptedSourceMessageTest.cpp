// A conversion of an encrypted desktop file given no password, with no
// terminal to ask one on: the message names the file and says what to do,
// in the same words as info, dump and check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "job/JobTexts.h"
#include "tests/system/EncryptedGameDatabase.h"

namespace {

TEST(EncryptedSourceMessage, AConversionWithoutAPasswordSaysTheSourceIsEncrypted) {
    testing_support::TempDir dir;
    const std::string path = dir.File("enc.bbp");
    testing_support::WriteEncryptedGameDatabase(path, "secret");
    for (const char* command : {"to-mobile", "info"}) {
        SCOPED_TRACE(command);
        const testing_support::ChildRun r = testing_support::RunCli({command, path});
        EXPECT_EQ(r.status, 1) << r.err;
        // Our sentence; the engine's text (which calls a password never
        // given incorrect) only after it in parentheses, for reports.
        EXPECT_NE(r.err.find(baselift::texts::EncryptedWithoutPassword(path) +
                             " (Cannot open database - incorrect password - Native error: 30445)\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("incorrect password"), r.err.rfind("incorrect password")) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(path + "n"));
}

}  // namespace
