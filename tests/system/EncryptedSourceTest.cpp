// A mobile file made from an encrypted desktop file holds the same games in
// clear: it may be read by no one the source keeps out, and the command line
// says once that it is not encrypted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desktop/DesktopTemplate.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"
#include "tests/cli/CliRun.h"

namespace {

using testing_support::RunCli;
using testing_support::TempDir;
using testing_support::WriteEncryptedGameDatabase;

constexpr const char* kNotice = "не зашифрован";

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(EncryptedSource, TheClearMobileCopyIsNoMoreOpenThanTheSourceAndIsAnnounced) {
    TempDir dir;
    const std::string source = dir.File("secret.bbp");
    WriteEncryptedGameDatabase(source, "S3cret-pass");
    ASSERT_EQ(::chmod(source.c_str(), 0600), 0);
    testing_support::WriteAll(dir.File("password"), "S3cret-pass\n");

    const auto r = RunCli({"to-mobile", source, "--yes", "-q", "--password-file", dir.File("password")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ModeOf(source + "n"), 0600u);
    EXPECT_NE(r.err.find(kNotice), std::string::npos) << r.err;

    // A clear source gives no notice and leaves the new file's bits alone.
    const std::string clear = dir.File("clear.bbp");
    NEVCreateDesktopTemplate(clear);
    ASSERT_EQ(::chmod(clear.c_str(), 0600), 0);
    const auto plain = RunCli({"to-mobile", clear, "--yes", "-q"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err.find(kNotice), std::string::npos) << plain.err;
    EXPECT_NE(ModeOf(clear + "n") & 0044, 0u);
}

TEST(EncryptedSource, ARefusedPasswordWithCharactersOutsideTheCodePageSaysSo) {
    TempDir dir;
    const std::string source = dir.File("secret.bbp");
    WriteEncryptedGameDatabase(source, "S3cret-pass");
    testing_support::WriteAll(dir.File("password"), "S3cret-Pässwört\n");
    const auto r = RunCli({"to-mobile", source, "--yes", "-q", "--password-file", dir.File("password")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("incorrect password"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot hold"), std::string::npos) << r.err;
}

}  // namespace
