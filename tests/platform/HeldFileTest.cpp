// Held files: created once where nothing is, with their bits from the
// first byte; claimed so that another process (or handle) sees the holder;
// reached by name within the process only through the held file; renamed
// and removed only while their names still lead to them. The races are
// run between real processes.
#include "platform/HeldFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DurableFile.h"
#include "platform/ProcessInfo.h"
#include "tests/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::FileStatus;
using platform::HeldFile;
using platform::NameProbe;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

mode_t BitsOf(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::unique_ptr<HeldFile> Hold(const std::string& path, unsigned mode = 0600) {
    std::unique_ptr<HeldFile> held;
    const FileStatus st = HeldFile::CreateNew(path, mode, &held);
    EXPECT_TRUE(st.ok()) << st.message;
    return held;
}

std::string ReadHeld(const HeldFile& held) {
    std::unique_ptr<platform::RandomAccessFile> f;
    if (!held.OpenHandle(platform::FileAccess::ReadOnly, platform::kShareReadWrite, &f).ok()) return "(no handle)";
    std::string bytes(4096, '\0');
    size_t n = 0;
    if (!f->ReadAt(0, bytes.data(), bytes.size(), &n).ok()) return "(unreadable)";
    bytes.resize(n);
    return bytes;
}

TEST(HeldFile, IsCreatedOnlyWhereNothingIsAndNeverThroughALink) {
    TempDir dir;
    const std::string victim = dir.File("victim");
    WriteAll(victim, "someone's file");
    struct Case {
        const char* what;
        void (*place)(const std::string& at, const std::string& victim);
    };
    const Case cases[] = {
        {"a file", [](const std::string& at, const std::string&) { WriteAll(at, "in the way"); }},
        {"a link to a file", [](const std::string& at, const std::string& v) { fs::create_symlink(v, at); }},
        {"a link to nothing", [](const std::string& at, const std::string& v) { fs::create_symlink(v + ".none", at); }},
        {"a folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = dir.File(std::string("taken-") + c.what);
        c.place(at, victim);
        std::unique_ptr<HeldFile> held;
        EXPECT_EQ(HeldFile::CreateNew(at, 0600, &held).code, EEXIST);
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(ReadAll(victim), "someone's file");
    EXPECT_FALSE(fs::exists(victim + ".none"));
    std::unique_ptr<HeldFile> held;
    EXPECT_EQ(HeldFile::CreateNew(dir.File("no-folder/x"), 0600, &held).code, ENOENT);
}

TEST(HeldFile, HasItsBitsFromTheFirstMomentNarrowedByTheUmaskAndTheAskedBitsOncePutInPlace) {
    TempDir dir;
    const mode_t saved = umask(022);
    for (const unsigned mode : {0666u, 0640u, 0600u, 0444u}) {
        SCOPED_TRACE(mode);
        const std::string path = dir.File("f" + std::to_string(mode));
        const auto held = Hold(path, mode);
        // Before a byte is written: never wider than asked and than the umask
        // allows; only the owner's own read and write are added.
        EXPECT_EQ(BitsOf(path), (mode | 0600) & ~0022u);
        ASSERT_TRUE(held->PutInPlaceOf(path).ok());
        EXPECT_EQ(BitsOf(path), mode & ~0022u);
    }
    umask(saved);
}

TEST(HeldFile, IsClaimedForAsLongAsItIsHeldAndThenALeftoverThatCanBeRemovedUnderCheck) {
    TempDir dir;
    const std::string path = dir.File("games.bbpn.partial");
    auto held = Hold(path);
    NameProbe probe = platform::ProbeName(path);
    EXPECT_EQ(probe.state, NameProbe::State::Claimed);
    EXPECT_EQ(probe.holder.processId, platform::CurrentProcessId());
    EXPECT_NE(probe.holder.commandLine.find("platform_tests"), std::string::npos) << probe.holder.commandLine;
    // A second claim on the file is refused even within the process.
    EXPECT_EQ(platform::RemoveLeftover(path, held->Identity()).code, platform::kClaimedElsewhere);
    // Another process sees the claim and its holder.
    const pid_t child = fork();
    if (child == 0) {
        const NameProbe seen = platform::ProbeName(path);
        _exit(seen.state == NameProbe::State::Claimed && seen.holder.processId == int64_t(getppid()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const platform::FileIdentity identity = held->Identity();
    held.reset();  // a job that ends keeps its partial file, unclaimed
    probe = platform::ProbeName(path);
    EXPECT_EQ(probe.state, NameProbe::State::Leftover);
    EXPECT_EQ(probe.identity, identity);
    // Removed only while the name leads to the file looked at.
    const std::string other = dir.File("other");
    WriteAll(other, "another file");
    fs::rename(path, dir.File("moved"));
    fs::rename(other, path);
    EXPECT_EQ(platform::RemoveLeftover(path, identity).code, platform::kNameNoLongerHeld);
    EXPECT_EQ(ReadAll(path), "another file");
    fs::rename(path, other);
    fs::rename(dir.File("moved"), path);
    EXPECT_TRUE(platform::RemoveLeftover(path, identity).ok());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(platform::ProbeName(path).state, NameProbe::State::Free);
}

TEST(HeldFile, TellsWhatElseLiesAtAName) {
    TempDir dir;
    fs::create_symlink(dir.File("none"), dir.File("link"));
    fs::create_directory(dir.File("folder"));
    EXPECT_EQ(platform::ProbeName(dir.File("link")).state, NameProbe::State::Link);
    EXPECT_EQ(platform::ProbeName(dir.File("folder")).state, NameProbe::State::NotAFile);
    EXPECT_EQ(platform::ProbeName(dir.File("nothing")).state, NameProbe::State::Free);
    if (geteuid() == 0) {
        WriteAll(dir.File("theirs"), "x");
        ASSERT_EQ(chown(dir.File("theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::ProbeName(dir.File("theirs")).state, NameProbe::State::OtherOwner);
    }
}

// Two processes create one name at the same moment, many times over:
// exactly one holds it each time, and the other sees it claimed.
TEST(HeldFile, OfTwoProcessesCreatingOneNameAtOnceExactlyOneGetsIt) {
    TempDir dir;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = dir.File("round" + std::to_string(round));
        // go: both start when it closes; told: each says how it fared;
        // release: the one that got the file holds it until this closes.
        int go[2], told[2], release[2];
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(told), 0);
        ASSERT_EQ(pipe(release), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = fork();
            if (child != 0) continue;
            close(go[1]);
            close(told[0]);
            close(release[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(3);
            std::unique_ptr<HeldFile> held;
            const FileStatus st = HeldFile::CreateNew(path, 0600, &held);
            char outcome = 'e';
            if (st.ok()) {
                outcome = 'g';
            } else if (st.code == EEXIST) {
                // The other holds it, or is just about to claim it (the
                // grace a job allows before it takes a file for a leftover).
                for (int look = 0; look < 5000 && outcome == 'e'; ++look) {
                    if (platform::ProbeName(path).state == NameProbe::State::Claimed) outcome = 'r';
                    else usleep(1000);
                }
            }
            if (write(told[1], &outcome, 1) != 1) _exit(4);
            if (outcome == 'g' && read(release[0], &c, 1) != 0) _exit(4);
            _exit(0);
        }
        close(go[0]);
        close(told[1]);
        close(release[0]);
        close(go[1]);
        std::string outcomes(2, '?');
        for (char& outcome : outcomes) ASSERT_EQ(read(told[0], &outcome, 1), 1);
        close(release[1]);
        close(told[0]);
        for (const pid_t child : children) waitpid(child, nullptr, 0);
        std::sort(outcomes.begin(), outcomes.end());
        EXPECT_EQ(outcomes, "gr") << "round " << round << " (g: got it, r: saw it claimed)";
    }
}

TEST(HeldFile, IsPutInPlaceOnlyWhileItsNameLeadsToIt) {
    TempDir dir;
    const std::string path = dir.File("out.bbp.partial"), target = dir.File("out.bbp");
    WriteAll(target, "old destination");
    auto held = Hold(path);
    std::unique_ptr<platform::RandomAccessFile> f;
    ASSERT_TRUE(held->OpenHandle(platform::FileAccess::ReadWrite, platform::kShareReadWrite, &f).ok());
    size_t n = 0;
    ASSERT_TRUE(f->WriteAt(0, "new", 3, &n).ok());
    f.reset();
    // Another program puts its own file at the partial name.
    fs::rename(path, dir.File("moved"));
    WriteAll(path, "planted");
    EXPECT_EQ(held->PutInPlaceOf(target).code, platform::kNameNoLongerHeld);
    EXPECT_EQ(ReadAll(target), "old destination");
    EXPECT_EQ(ReadAll(path), "planted");
    EXPECT_EQ(held->Remove().code, platform::kNameNoLongerHeld);  // the planted file stays too
    EXPECT_EQ(ReadAll(path), "planted");
    // Back under its name, it goes in place.
    fs::remove(path);
    fs::rename(dir.File("moved"), path);
    ASSERT_TRUE(held->PutInPlaceOf(target).ok());
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(held->PutInPlaceOf(dir.File("elsewhere/x")).code, EXDEV);
}

TEST(HeldFile, ItsNameWithinTheProcessReachesTheHeldFileNeverTheName) {
    TempDir dir;
    const std::string path = dir.File("x.partial"), victim = dir.File("victim");
    WriteAll(victim, "someone's file");
    auto held = Hold(path);
    fs::rename(path, dir.File("moved"));
    fs::create_symlink(victim, path);
    platform::FileSystem& fs = platform::FileSystem::Default();
    std::unique_ptr<platform::RandomAccessFile> f;
    ASSERT_TRUE(fs.Create(path, platform::kShareNone, &f).ok());
    size_t n = 0;
    ASSERT_TRUE(f->WriteAt(0, "written", 7, &n).ok());
    f.reset();
    EXPECT_EQ(ReadAll(victim), "someone's file");
    EXPECT_EQ(ReadHeld(*held), "written");
    EXPECT_TRUE(fs.Exists(path));
    EXPECT_FALSE(fs.IsReadOnly(path));
    EXPECT_EQ(fs.Delete(path).code, platform::kClaimedElsewhere);
    EXPECT_EQ(fs.Rename(path, dir.File("y")).code, platform::kClaimedElsewhere);
    // Companions: made once, exclusively, beside it.
    platform::HeldFile* journal = nullptr;
    fs::remove(path);
    fs::rename(dir.File("moved"), path);
    ASSERT_TRUE(held->CreateCompanion("-journal", &journal).ok());
    EXPECT_EQ(HeldFile::FindByLibraryPath(journal->LibraryPath()), journal);
    EXPECT_TRUE(held->CompanionExists("-journal"));
    EXPECT_EQ(platform::ProbeName(path + "-journal").state, NameProbe::State::Claimed);
    ASSERT_TRUE(held->RemoveCompanion("-journal").ok());
    EXPECT_FALSE(fs::exists(path + "-journal"));
    held.reset();
    EXPECT_EQ(HeldFile::Find(path), nullptr);
}

TEST(ReplacedFileOf, FollowsThisUsersLinksButNotAnotherUsersInASharedFolder) {
    TempDir dir;
    const std::string target = dir.File("real.bbpn"), link = dir.File("link.bbpn");
    WriteAll(target, "x");
    fs::create_symlink("real.bbpn", link);
    std::string replaced;
    ASSERT_TRUE(platform::ReplacedFileOf(link, &replaced).ok());
    EXPECT_EQ(replaced, target);
    ASSERT_TRUE(platform::ReplacedFileOf(target, &replaced).ok());
    EXPECT_EQ(replaced, target);
    if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
    const std::string shared = dir.File("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    const std::string planted = shared + "/games.bbpn";
    fs::create_symlink(target, planted);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::ReplacedFileOf(planted, &replaced).code, platform::kForeignLink);
    // Outside a shared folder another user's link is followed, as the kernel does.
    const std::string own = dir.File("owned.bbpn");
    fs::create_symlink(target, own);
    ASSERT_EQ(lchown(own.c_str(), 65534, 65534), 0);
    EXPECT_TRUE(platform::ReplacedFileOf(own, &replaced).ok());
}

}  // namespace
