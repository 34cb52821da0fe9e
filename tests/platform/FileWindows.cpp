// The Windows file layer as the engine meets it: share modes, byte-range
// locks within a process and between two, a replacement over a file that is
// being read, Cyrillic names, temporary files that vanish on close, and the
// in-use probes. Run under wine (tools/test-windows).

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/DurableFile.h"
#include "platform/File.h"
#include "tests/platform/ShareModeCases.h"
#include "platform/FileIdentity.h"
#include "platform/FilePath.h"
#include "platform/HeldFile.h"
#include "platform/OsError.h"
#include "platform/ProcessInfo.h"
#include "platform/TemporaryFile.h"
#include "platform/WideText.h"

namespace {

using platform::FileAccess;
using platform::FileStatus;
using platform::FileSystem;
using platform::RandomAccessFile;

// Runs this test program again with one test; its exit code.
DWORD RunSelf(const wchar_t* test) {
    wchar_t self[MAX_PATH * 4];
    // DWORD(-1) stands for a child that could not be started; as it is not 0, the callers'
    // comparison with 0 fails.
    if (GetModuleFileNameW(nullptr, self, MAX_PATH * 4) == 0) return DWORD(-1);
    // The path is quoted because it may contain spaces. The filter keeps the child to one test, so
    // it does not run the parent's test and start children of its own.
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + test;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, hence the string's own buffer. With no
    // environment given the child inherits this process's variables, which is how the tests pass
    // it the file name; handles are not inherited, so the child meets the file only through its
    // own opens.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return DWORD(-1);
    // Waits a minute at most. If the child is still running then, the exit code read below is
    // STILL_ACTIVE (259), which the callers also see as a failure.
    WaitForSingleObject(child.hProcess, 60000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code;
}

// A fresh folder with a Cyrillic name under the temporary folder.
class FileWindows : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // GetTempPathW ends its result with a backslash, so no separator is added. The process id
        // keeps runs at the same time out of each other's folder.
        FDir = platform::Utf8OfWide(temp) + "Папка ёЖ " + std::to_string(GetCurrentProcessId());
        std::filesystem::create_directories(platform::FsPath(FDir));
        // Only names the file; each test creates it when it needs it.
        FPath = FDir + "\\Партии.bbp";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(platform::FsPath(FDir), ec);
    }

    std::unique_ptr<RandomAccessFile> Create(unsigned share) {
        std::unique_ptr<RandomAccessFile> f;
        EXPECT_TRUE(FileSystem::Default().Create(FPath, share, &f).ok());
        return f;
    }
    FileStatus Open(FileAccess access, unsigned share, std::unique_ptr<RandomAccessFile>* f) {
        return FileSystem::Default().Open(FPath, access, share, f);
    }
    static std::string Read(RandomAccessFile& f, size_t count) {
        // Reads from offset 0 and trims the string to the bytes that arrived, so a short read
        // shows as a shorter text and an empty file as "".
        std::string bytes(count, '\0');
        size_t n = 0;
        EXPECT_TRUE(f.ReadAt(0, bytes.data(), count, &n).ok());
        bytes.resize(n);
        return bytes;
    }

    std::string FDir;
    std::string FPath;
};

TEST_F(FileWindows, CyrillicNamesPassWholeThroughEveryCall) {
    auto f = Create(platform::kShareNone);
    size_t n = 0;
    // Written at 5 into an empty file: the size becomes 5 + 3 = 8, and the gap before the text
    // reads as zeros.
    ASSERT_TRUE(f->WriteAt(5, "abc", 3, &n).ok());
    uint64_t size = 0;
    ASSERT_TRUE(f->GetSize(&size).ok());
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(Read(*f, 100), std::string(5, '\0') + "abc") << "a read past the end is short, not failed";
    f.reset();
    // The name is the Cyrillic one in the folder, as the system lists it.
    bool found = false;
    // Looks at the folder itself, because a name spoiled the same way in each call would still be
    // found by Exists and Open.
    for (const auto& e : std::filesystem::directory_iterator(platform::FsPath(FDir)))
        found = found || platform::Utf8Path(e.path().filename()) == "Партии.bbp";
    EXPECT_TRUE(found);
    auto& fs = FileSystem::Default();
    EXPECT_TRUE(fs.Exists(FPath));
    const std::string other = FDir + "\\Ёлка.bbpn";
    ASSERT_TRUE(fs.Rename(FPath, other).ok());
    EXPECT_TRUE(platform::IsSameFile(other, other));
    std::unique_ptr<platform::HeldFile> held;
    // Puts a new file under the old name, so the rename below has both a source and an occupied
    // target.
    ASSERT_TRUE(platform::HeldFile::CreateNew(FPath, 0666, &held).ok());
    held.reset();
    EXPECT_TRUE(platform::IsAlreadyExistsError(fs.Rename(FPath, other).code)) << "a rename never replaces";
    EXPECT_TRUE(platform::IsAlreadyExistsError(platform::HeldFile::CreateNew(FPath, 0666, &held).code));
    // Succeeds only because the refused rename left the source where it was.
    ASSERT_TRUE(fs.Delete(FPath).ok());
    EXPECT_TRUE(fs.Delete(other).ok());
    const FileStatus missing = fs.Delete(other);
    EXPECT_TRUE(platform::IsNotFoundError(missing.code)) << missing.code;
    EXPECT_FALSE(missing.message.empty());
}

TEST_F(FileWindows, ShareModesRefuseConflictingOpens) {
    // Leaves an existing file with no open handle, so that each case is decided by its own two
    // opens.
    Create(platform::kShareNone).reset();
    for (const testing_support::ShareModeCase& c : testing_support::kShareModeCases) {
        std::unique_ptr<RandomAccessFile> a, b;
        ASSERT_TRUE(Open(c.firstAccess, c.firstShare, &a).ok());
        const FileStatus st = Open(c.secondAccess, c.secondShare, &b);
        // The pointer difference prints the index of the failing case in the table.
        EXPECT_EQ(st.ok(), c.admitted) << &c - testing_support::kShareModeCases;
        if (!c.admitted) {
            EXPECT_EQ(st.code, platform::kSharingViolation);
        }
    }
}

TEST_F(FileWindows, ReadOnlyAttributeRefusesWritersAndCreation) {
    Create(platform::kShareNone).reset();
    auto& fs = FileSystem::Default();
    ASSERT_TRUE(fs.SetReadOnly(FPath, true).ok());
    EXPECT_TRUE(fs.IsReadOnly(FPath));
    std::unique_ptr<RandomAccessFile> f;
    EXPECT_EQ(Open(FileAccess::ReadWrite, platform::kShareReadWrite, &f).code, ERROR_ACCESS_DENIED);
    // Creating over an existing read-only file is refused as well, so the attribute also protects
    // the contents from being replaced by an empty file.
    EXPECT_EQ(fs.Create(FPath, platform::kShareNone, &f).code, ERROR_ACCESS_DENIED);
    ASSERT_TRUE(Open(FileAccess::ReadOnly, platform::kShareReadWrite, &f).ok());
    size_t n = 0;
    EXPECT_FALSE(f->WriteAt(0, "x", 1, &n).ok());
    bool locked = false;
    EXPECT_TRUE(f->TryLock(7, 1, &locked).ok());  // a reader may still lock
    EXPECT_TRUE(locked);
    f.reset();
    ASSERT_TRUE(fs.SetReadOnly(FPath, false).ok());
    EXPECT_FALSE(fs.IsReadOnly(FPath));
}

TEST_F(FileWindows, ByteLocksExcludeOtherHandlesAndTheSameHandle) {
    auto a = Create(platform::kShareReadWrite);
    std::unique_ptr<RandomAccessFile> b;
    ASSERT_TRUE(Open(FileAccess::ReadWrite, platform::kShareReadWrite, &b).ok());
    bool locked = false;
    ASSERT_TRUE(a->TryLock(100, 4, &locked).ok());
    EXPECT_TRUE(locked);
    ASSERT_TRUE(a->TryLock(102, 1, &locked).ok());
    EXPECT_FALSE(locked) << "a handle refuses a byte it already holds";
    ASSERT_TRUE(b->TryLock(103, 1, &locked).ok());
    EXPECT_FALSE(locked) << "another handle of the same process is excluded";
    ASSERT_TRUE(b->TryLock(104, 1, &locked).ok());
    EXPECT_TRUE(locked);
    EXPECT_FALSE(a->Unlock(100, 1).ok()) << "unlocking needs the exact range";
    EXPECT_FALSE(b->Unlock(100, 4).ok()) << "only the holder unlocks";
    EXPECT_TRUE(a->Unlock(100, 4).ok());
    ASSERT_TRUE(b->TryLock(100, 4, &locked).ok());
    EXPECT_TRUE(locked);
    b.reset();
    // Bytes 100 to 104 cover both of b's ranges, 100 to 103 and 104, so both must be gone.
    ASSERT_TRUE(a->TryLock(100, 5, &locked).ok());
    EXPECT_TRUE(locked) << "closing a handle drops its locks";
    // The engine's lock bytes lie past the end of a new file's data.
    ASSERT_TRUE(a->TryLock(uint64_t(1) << 40, 1, &locked).ok());
    // The offset needs more than 32 bits, and the file is empty: a lock neither needs data under
    // it nor makes the file grow.
    EXPECT_TRUE(locked);
}

// The second process of LocksAndShareModesHoldBetweenProcesses: started with
// BASELIFT_LOCK_CHILD naming the file, it exits with a bit set for each
// answer that differs from what the parent's handle implies.
TEST(FileWindowsChild, TakesTheLocksOfItsParent) {
    wchar_t wide[MAX_PATH * 4];
    // Without the variable the call returns 0 and the test is skipped, so an ordinary run of the
    // whole program passes over it.
    if (GetEnvironmentVariableW(L"BASELIFT_LOCK_CHILD", wide, MAX_PATH * 4) == 0)
        GTEST_SKIP() << "only as the second process of the lock test";
    const std::string path = platform::Utf8OfWide(wide);
    int code = 0;
    std::unique_ptr<RandomAccessFile> b;
    auto& fs = FileSystem::Default();
    if (!fs.Open(path, FileAccess::ReadWrite, platform::kShareReadWrite, &b).ok()) code |= 1;
    // Starts as true, so if TryLock leaves it untouched, the check of the held byte still counts
    // that as a failure.
    bool got = true;
    // Being refused a lock is not an error: the call must succeed and report that the byte was not
    // taken.
    if (b && (!b->TryLock(5, 1, &got).ok() || got)) code |= 2;
    if (b && (!b->TryLock(6, 1, &got).ok() || !got)) code |= 4;
    // Closed before the next open, so a sharing violation there can come only from the parent's
    // handle.
    b.reset();
    std::unique_ptr<RandomAccessFile> c;
    if (fs.Open(path, FileAccess::ReadOnly, platform::kShareRead, &c).code != platform::kSharingViolation) code |= 8;
    // By now b is closed and c should have been refused, so the parent's handle is what makes the
    // file count as in use.
    if (!platform::IsFileInUse(path)) code |= 16;
    // Ends the process directly, so the exit code carries the bits; returning to the runner would
    // give only its own pass or fail code.
    std::exit(code);
}

TEST_F(FileWindows, LocksAndShareModesHoldBetweenProcesses) {
    auto a = Create(platform::kShareReadWrite);
    bool locked = false;
    ASSERT_TRUE(a->TryLock(5, 1, &locked).ok());
    ASSERT_TRUE(locked);
    // Set before the child starts, because it receives a copy of the environment at that moment.
    ASSERT_TRUE(SetEnvironmentVariableW(L"BASELIFT_LOCK_CHILD", platform::WideOf(FPath).c_str()));
    const DWORD code = RunSelf(L"FileWindowsChild.TakesTheLocksOfItsParent");
    // Passing nullptr removes the variable. If it stayed, the child test run in this process would
    // not skip and would end the whole program.
    SetEnvironmentVariableW(L"BASELIFT_LOCK_CHILD", nullptr);
    EXPECT_EQ(code, 0u) << "bits: 1 open, 2 held byte locked, 4 free byte refused, 8 share mode, 16 in use";
}

// A replacement over a file somebody reads fails and leaves both files as
// they were (Windows keeps a name while a handle that does not share
// deletion has it open); once the reader is done it goes through.
TEST_F(FileWindows, ARenameOverAnOpenReaderWaitsForTheReader) {
    {
        // Closed at the end of this scope; a handle that shares nothing would refuse the reader
        // opened below.
        auto f = Create(platform::kShareNone);
        size_t n = 0;
        ASSERT_TRUE(f->WriteAt(0, "old", 3, &n).ok());
    }
    const std::string replacement = FDir + "\\Партии.bbp.partial";
    std::unique_ptr<platform::HeldFile> held;
    // Nothing is written to the replacement, so an empty file under FPath later shows that it has
    // arrived.
    ASSERT_TRUE(platform::HeldFile::CreateNew(replacement, 0666, &held).ok());
    std::unique_ptr<RandomAccessFile> reader;
    ASSERT_TRUE(Open(FileAccess::ReadOnly, platform::kShareRead, &reader).ok());
    EXPECT_TRUE(platform::IsFileInUse(FPath));
    const FileStatus refused = held->PutInPlaceOf(FPath);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.code == ERROR_SHARING_VIOLATION || refused.code == ERROR_ACCESS_DENIED) << refused.code;
    EXPECT_EQ(Read(*reader, 10), "old");
    EXPECT_TRUE(FileSystem::Default().Exists(replacement));
    // The held file keeps its own name after the refusal, so the same object can be put in place
    // again once the reader is gone.
    EXPECT_EQ(held->Path(), replacement);
    reader.reset();
    EXPECT_FALSE(platform::IsFileInUse(FPath));
    ASSERT_TRUE(held->PutInPlaceOf(FPath).ok());
    held.reset();
    ASSERT_TRUE(Open(FileAccess::ReadOnly, platform::kShareRead, &reader).ok());
    // The empty text is the replacement's content; "old" here would mean that the first file was
    // still in place.
    EXPECT_EQ(Read(*reader, 10), "");
}

TEST_F(FileWindows, AFileOpenForWritingIsBeingWrittenAndAReaderIsNot) {
    Create(platform::kShareNone).reset();
    EXPECT_FALSE(platform::IsFileBeingWritten(FPath));
    std::unique_ptr<RandomAccessFile> f;
    ASSERT_TRUE(Open(FileAccess::ReadOnly, platform::kShareReadWrite, &f).ok());
    EXPECT_FALSE(platform::IsFileBeingWritten(FPath)) << "readers may read together";
    // The earlier reader does not stand in the way even if it is still open, because it shares
    // both reading and writing.
    ASSERT_TRUE(Open(FileAccess::ReadWrite, platform::kShareReadWrite, &f).ok());
    EXPECT_TRUE(platform::IsFileBeingWritten(FPath));
}

// Delete-on-close: the file is there, private, while the handle is open,
// and gone once it is closed.
TEST_F(FileWindows, ATemporaryFileIsPrivateAndGoneOnClose) {
    std::unique_ptr<RandomAccessFile> t;
    std::string name;
    ASSERT_TRUE(platform::CreateTemporaryFile("NEV", &t, &name).ok());
    // rfind with position 0 can match only at the start, so this tests that the file name begins
    // with the prefix.
    EXPECT_EQ(platform::Utf8Path(platform::FsPath(name).filename()).rfind("NEV", 0), 0u) << name;
    size_t n = 0;
    ASSERT_TRUE(t->WriteAt(0, "secret", 6, &n).ok());
    EXPECT_TRUE(FileSystem::Default().Exists(name));
    std::unique_ptr<RandomAccessFile> other;
    // This open asks only to read and shares everything, so the refusal comes from the temporary
    // file's own handle.
    EXPECT_EQ(FileSystem::Default().Open(name, FileAccess::ReadOnly, platform::kShareReadWrite, &other).code,
              platform::kSharingViolation);
    t.reset();
    EXPECT_FALSE(FileSystem::Default().Exists(name));
}

// Held files: made only where nothing is, claimed while held (a probe names
// the holder), a leftover once let go, removed and put in place only while
// their name leads to them.
TEST_F(FileWindows, AHeldFileIsClaimedWhileHeldAndALeftoverAfterwards) {
    std::unique_ptr<platform::HeldFile> held;
    // The mode has no write bit; its effect is checked after the file has been put in place.
    ASSERT_TRUE(platform::HeldFile::CreateNew(FPath, 0444, &held).ok());
    std::unique_ptr<platform::HeldFile> second;
    EXPECT_TRUE(platform::IsAlreadyExistsError(platform::HeldFile::CreateNew(FPath, 0666, &second).code));
    platform::NameProbe probe = platform::ProbeName(FPath);
    EXPECT_EQ(probe.state, platform::NameProbe::State::Claimed);
    EXPECT_EQ(probe.holder.processId, platform::CurrentProcessId());
    EXPECT_NE(probe.holder.commandLine.find("platform_tests"), std::string::npos) << probe.holder.commandLine;
    // The identity is the right one, and still the removal is refused: a claim outweighs a
    // matching identity.
    EXPECT_EQ(platform::RemoveLeftover(FPath, held->Identity()).code, platform::kClaimedElsewhere);
    // Another program moves the name away: the holder neither removes nor
    // puts in place whatever is there now.
    const std::string moved = FDir + "\\moved.bbp";
    // Moving the file while held is open works only because that handle shares deletion.
    ASSERT_TRUE(MoveFileExW(platform::WideOf(FPath).c_str(), platform::WideOf(moved).c_str(), 0));
    EXPECT_EQ(held->PutInPlaceOf(FDir + "\\games.bbp").code, platform::kNameNoLongerHeld);
    // Brings the file back under the name that held knows, which the next PutInPlaceOf needs.
    ASSERT_TRUE(MoveFileExW(platform::WideOf(moved).c_str(), platform::WideOf(FPath).c_str(), 0));
    const std::string target = FDir + "\\Итог.bbp";
    ASSERT_TRUE(held->PutInPlaceOf(target).ok());
    EXPECT_TRUE(FileSystem::Default().IsReadOnly(target)) << "no write bit asked for: read-only once in place";
    // Taken while held still exists, since the pointer is empty after the reset; it shows later
    // that the leftover is the same file and not just one of the same name.
    const platform::FileIdentity identity = held->Identity();
    held.reset();
    probe = platform::ProbeName(target);
    EXPECT_EQ(probe.state, platform::NameProbe::State::Leftover);
    EXPECT_TRUE(probe.identity == identity);
    // Windows does not delete a file with the read-only attribute, so it is cleared before the
    // removal.
    ASSERT_TRUE(FileSystem::Default().SetReadOnly(target, false).ok());
    EXPECT_TRUE(platform::RemoveLeftover(target, identity).ok());
    EXPECT_EQ(platform::ProbeName(target).state, platform::NameProbe::State::Free);
    ASSERT_TRUE(CreateDirectoryW(platform::WideOf(FDir + "\\папка").c_str(), nullptr));
    EXPECT_EQ(platform::ProbeName(FDir + "\\папка").state, platform::NameProbe::State::NotAFile);
}

// The second process of AClaimIsSeenFromAnotherProcess: exits 0 when the
// file BASELIFT_PROBE_CHILD names is claimed by process BASELIFT_PROBE_HOLDER.
TEST(FileWindowsChild, SeesTheClaimOfItsParent) {
    wchar_t path[MAX_PATH * 4], holder[32];
    if (GetEnvironmentVariableW(L"BASELIFT_PROBE_CHILD", path, MAX_PATH * 4) == 0 ||
        GetEnvironmentVariableW(L"BASELIFT_PROBE_HOLDER", holder, 32) == 0)
        GTEST_SKIP() << "only as the second process of the claim test";
    const platform::NameProbe probe = platform::ProbeName(platform::Utf8OfWide(path));
    int code = 0;
    if (probe.state != platform::NameProbe::State::Claimed) code |= 1;
    // The holder arrives as decimal text in the environment and is turned back into a number for
    // the comparison.
    if (probe.holder.processId != _wtoi64(holder)) code |= 2;
    std::unique_ptr<platform::HeldFile> mine;
    // The claimed name must also refuse a new file; any other answer, success included, sets bit
    // 4.
    if (!platform::IsAlreadyExistsError(platform::HeldFile::CreateNew(platform::Utf8OfWide(path), 0666, &mine).code))
        code |= 4;
    std::exit(code);
}

TEST_F(FileWindows, AClaimIsSeenFromAnotherProcess) {
    std::unique_ptr<platform::HeldFile> held;
    // The claim has to exist before the child starts, and held keeps it until the end of the test.
    ASSERT_TRUE(platform::HeldFile::CreateNew(FPath, 0666, &held).ok());
    ASSERT_TRUE(SetEnvironmentVariableW(L"BASELIFT_PROBE_CHILD", platform::WideOf(FPath).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"BASELIFT_PROBE_HOLDER", std::to_wstring(GetCurrentProcessId()).c_str()));
    EXPECT_EQ(RunSelf(L"FileWindowsChild.SeesTheClaimOfItsParent"), 0u) << "bits: 1 not claimed, 2 holder, 4 created anew";
    // Both variables are removed, so that the child test skips itself if it runs later in this
    // process.
    SetEnvironmentVariableW(L"BASELIFT_PROBE_CHILD", nullptr);
    SetEnvironmentVariableW(L"BASELIFT_PROBE_HOLDER", nullptr);
}

}  // namespace
