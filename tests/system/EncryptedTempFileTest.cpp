// An encrypted desktop file converted or repaired, watched while it runs and
// killed at moments spread over the writing of its work file (the partial
// destination, the repair's new file): no temporary file is left in
// the temporary directory, and no file the program has open or leaves behind
// holds a record in clear (the mobile copy, clear by its format, aside).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/components/NEVBLOBStream.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVTable.h"
#include "tests/ChildProcess.h"
#include "tests/TempDir.h"
#include "tests/system/EncryptedGameDatabase.h"

namespace fs = std::filesystem;

namespace {

using testing_support::TempDir;

constexpr const char* kPassword = "S3cret-pass";
// Written every 4 KiB into each game's BLOB: these bytes seen anywhere but in
// the mobile copy are a record in clear.
const std::string kMarker = "CLEAR-GAME-BYTES-7f3a";

// Games whose BLOBs (3 MiB each, above the 1 MiB at which the engine's
// streams would move to a temporary file) carry the marker, in a game
// database encrypted with kPassword.
void WriteEncryptedGames(const std::string& path, int games) {
    testing_support::WriteEncryptedGameDatabase(path, kPassword);
    std::string blob(3 << 20, '\0');
    std::mt19937 random(5);
    testing_support::AppendEncryptedGames(path, kPassword, games, [&](int) {
        for (auto& c : blob) c = char(random());
        for (size_t at = 0; at + kMarker.size() < blob.size(); at += 4096) blob.replace(at, kMarker.size(), kMarker);
        return blob;
    });
}

bool HoldsMarker(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::string bytes, piece(1 << 20, '\0');
    for (ssize_t n; (n = read(fd, piece.data(), piece.size())) > 0;) bytes.append(piece, 0, size_t(n));
    close(fd);
    return bytes.find(kMarker) != std::string::npos;
}

// What one watched run saw.
struct Watched {
    int status = 0;                  // exit status, or -signal
    std::vector<std::string> leaks;  // files seen holding the marker, and how
    int openFilesRead = 0;           // temporary files read through /proc while the program ran
    // The largest the run's work file (the partial destination, the repair's
    // new file) was seen; -1: never seen.
    std::intmax_t workFileLargest = -1;
    bool killedWithWorkFileOpen = false;  // the kill was sent while the work file was there
};

// Runs baselift-cli with `args` and TMPDIR set to `tmpdir`, looking at the
// files it has open (through /proc/PID/fd, deleted ones included) and at
// everything in `tmpdir` every few milliseconds. With `killPast` >= 0 it is
// killed with SIGKILL once its work file `workFile` has grown past that
// many bytes, so that the kill lands while the file is open and being
// written, however fast the machine runs it.
// `clear` is the one file that may hold the marker (the mobile copy and its
// partial name). Reading another process's files through /proc takes the
// right to trace it (the program makes itself undumpable while it holds a
// password): without that right only TMPDIR, the work file's presence and
// the files left behind are looked at.
Watched Watch(const std::vector<std::string>& args, const std::string& tmpdir, const std::string& clear,
              const std::string& workFile, std::intmax_t killPast) {
    Watched w;
    testing_support::ChildSetup setup;
    setup.environment = {"TMPDIR=" + tmpdir};
    setup.whileRunning = [&](pid_t pid) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(workFile, ec);
        if (!ec) {
            w.workFileLargest = std::max(w.workFileLargest, std::intmax_t(size));
            if (killPast >= 0 && !w.killedWithWorkFileOpen && std::intmax_t(size) > killPast) {
                kill(pid, SIGKILL);
                w.killedWithWorkFileOpen = true;
            }
        }
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(fd.path(), linkError).string();
            const bool temporary = target.rfind(tmpdir, 0) == 0 || target.find("(deleted)") != std::string::npos;
            if (linkError || !temporary || target.rfind(clear, 0) == 0) continue;
            ++w.openFilesRead;
            if (HoldsMarker(fd.path().string())) w.leaks.push_back("open while running: " + target);
        }
        for (const auto& entry : fs::directory_iterator(tmpdir, ec))
            if (HoldsMarker(entry.path().string())) w.leaks.push_back("in TMPDIR while running: " + entry.path().string());
    };
    w.status = testing_support::RunCli(args, setup).status;
    return w;
}

// Everything left in `dir` that holds the marker, the clear copy aside.
std::vector<std::string> LeftInClear(const fs::path& dir, const std::string& clear) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().string().rfind(clear, 0) != 0 && HoldsMarker(entry.path().string()))
            found.push_back(entry.path().string());
    return found;
}

class EncryptedTempFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tmpdir_);
        testing_support::WriteAll(dir_.File("password"), std::string(kPassword) + "\n");
        WriteEncryptedGames(source_, 4);
        ASSERT_FALSE(HoldsMarker(source_)) << "the fixture's pages are not encrypted";
        pristine_ = testing_support::ReadAll(source_);
    }

    // Runs `args` once to the end, then kills it at moments spread over the
    // writing of its work file `workFile` (by the file's size); after each
    // run TMPDIR is empty and nothing outside the clear copy holds the marker.
    void KillAtMoments(const std::vector<std::string>& args, const std::string& clear, const std::string& workFile) {
        const Watched whole = Watch(args, tmpdir_.string(), clear, workFile, -1);
        ASSERT_EQ(whole.status, 0);
        EXPECT_EQ(whole.leaks, std::vector<std::string>{});
        ASSERT_GT(whole.workFileLargest, 0) << "the run was never seen writing its work file " << workFile;
        std::mt19937 random(11);
        int seenOpen = whole.openFilesRead;
        for (int i = 0; i < 5; ++i) {
            // Below nine tenths of the largest size seen, which a run passes
            // while it still writes.
            const std::intmax_t at = std::intmax_t(random() % std::uintmax_t(whole.workFileLargest * 9 / 10));
            SCOPED_TRACE("killed with its work file past " + std::to_string(at) + " of " +
                         std::to_string(whole.workFileLargest) + " bytes");
            testing_support::WriteAll(source_, pristine_);
            const Watched w = Watch(args, tmpdir_.string(), clear, workFile, at);
            seenOpen += w.openFilesRead;
            EXPECT_TRUE(w.killedWithWorkFileOpen) << "the run ended before the kill";
            EXPECT_EQ(w.status, -SIGKILL);
            EXPECT_EQ(w.leaks, std::vector<std::string>{});
            EXPECT_TRUE(fs::is_empty(tmpdir_)) << "a temporary file outlived the program";
            EXPECT_EQ(LeftInClear(dir_.Path(), clear), std::vector<std::string>{});
        }
        RecordProperty("temporary_files_read_while_running", seenOpen);
    }

    TempDir dir_;
    fs::path tmpdir_ = dir_.Path() / "tmp";
    std::string source_ = dir_.File("secret.bbp");
    std::string pristine_;
};

TEST_F(EncryptedTempFiles, AConversionLeavesNoTemporaryFileAndNoClearRecordInOne) {
    KillAtMoments({"to-mobile", source_, "--yes", "-q", "--password-file", dir_.File("password")}, source_ + "n",
                  source_ + "n.partial");
}

TEST_F(EncryptedTempFiles, ARepairLeavesNoTemporaryFileAndNoClearRecordInOne) {
    // The repair's own files (the copy kept as .bak, the new file .tmp) are
    // encrypted like the file.
    KillAtMoments({"repair", source_, "--password-file", dir_.File("password")}, dir_.File("no-clear-copy"),
                  source_ + ".tmp");
}


// dump reads an encrypted file's large BLOBs from its pages, a page at a
// time, decrypted as the pages are: every game's value comes back whole.
TEST_F(EncryptedTempFiles, DumpGivesBackEveryLargeBlobOfAnEncryptedFile) {
    const auto r = testing_support::RunCli(
        {"dump", source_, "--table", "BParty", "--password-file", dir_.File("password"), "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string hexMarker;
    for (const unsigned char c : kMarker) hexMarker += "0123456789abcdef"[c >> 4], hexMarker += "0123456789abcdef"[c & 15];
    int games = 0;
    for (size_t at = r.out.find('\n') + 1; at < r.out.size(); ++games) {
        const size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        const size_t blob = line.find(hexMarker);
        ASSERT_NE(blob, std::string::npos) << "game " << games;
        EXPECT_EQ(line.find(',', blob) - blob, size_t(2 * (3 << 20))) << "game " << games;
        // The marker every 4 KiB of the value: pages in their order, each at its offset.
        for (size_t k = 0; 4096 * k + kMarker.size() < size_t(3 << 20); ++k)
            ASSERT_EQ(line.compare(blob + 8192 * k, hexMarker.size(), hexMarker), 0) << "game " << games << " at " << 4096 * k;
        at = end + 1;
    }
    EXPECT_EQ(games, 4);
}

}  // namespace
