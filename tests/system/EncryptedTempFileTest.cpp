// An encrypted desktop file converted or repaired, watched while it runs and
// killed at moments spread over the time its work file (the partial
// destination, the repair's new file) is open: no temporary file is left in
// the temporary directory, and no file the program has open or leaves behind
// holds a record in clear (the mobile copy, clear by its format, aside).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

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
    // How long the run's work file (the partial destination, the repair's
    // new file) was there, from its first to its last sighting; -1: never seen.
    std::chrono::milliseconds workFileFirst{-1}, workFileLast{-1};
    bool killedWithWorkFileOpen = false;  // the kill was sent while the work file was there
};

// Runs baselift-cli with `args` and TMPDIR set to `tmpdir`, looking at the
// files it has open (through /proc/PID/fd, deleted ones included) and at
// everything in `tmpdir` every few milliseconds. With `killAfter` > 0 it is
// killed with SIGKILL once its work file `workFile` has been there that
// long, so that the kill lands while the file is open and being written.
// `clear` is the one file that may hold the marker (the mobile copy and its
// partial name). Reading another process's files through /proc takes the
// right to trace it (the program makes itself undumpable while it holds a
// password): without that right only TMPDIR, the work file's presence and
// the files left behind are looked at.
Watched Watch(const std::vector<std::string>& args, const std::string& tmpdir, const std::string& clear,
              const std::string& workFile, std::chrono::milliseconds killAfter) {
    Watched w;
    testing_support::ChildSetup setup;
    setup.environment = {"TMPDIR=" + tmpdir};
    const auto started = std::chrono::steady_clock::now();
    setup.whileRunning = [&](pid_t pid) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::error_code ec;
        if (fs::exists(workFile, ec)) {
            if (w.workFileFirst.count() < 0) w.workFileFirst = now;
            w.workFileLast = now;
            if (killAfter.count() > 0 && !w.killedWithWorkFileOpen && now - w.workFileFirst >= killAfter) {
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
    // time its work file `workFile` is open; after each run TMPDIR is empty
    // and nothing outside the clear copy holds the marker.
    void KillAtMoments(const std::vector<std::string>& args, const std::string& clear, const std::string& workFile) {
        const Watched whole = Watch(args, tmpdir_.string(), clear, workFile, std::chrono::milliseconds(0));
        ASSERT_EQ(whole.status, 0);
        EXPECT_EQ(whole.leaks, std::vector<std::string>{});
        ASSERT_GE(whole.workFileFirst.count(), 0) << "the run was never seen with its work file " << workFile;
        const int64_t open = (whole.workFileLast - whole.workFileFirst).count();
        std::mt19937 random(11);
        int seenOpen = whole.openFilesRead;
        for (int i = 0; i < 5; ++i) {
            // Within the first four fifths of the time the file was open, so
            // that a run a little faster than the first is still inside it.
            const auto at = std::chrono::milliseconds(1 + random() % std::max<int64_t>(1, open * 4 / 5));
            SCOPED_TRACE("killed " + std::to_string(at.count()) + " ms after its work file appeared (open for " +
                         std::to_string(open) + " ms in the whole run)");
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
