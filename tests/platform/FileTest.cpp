/*
 * Runs the platform file layer against real files on a POSIX system. Each test works in a fresh
 * folder that the fixture makes and removes, and gets its handles from a FileSystem; calls answer
 * with a FileStatus and pass their results back through pointers. Locks and share modes are tried
 * between two handles of one process and again between a parent and a forked child, which reports
 * through its exit code. The last test puts a fault-injecting file system in front of the real one
 * and checks that planned failures reach the caller.
 */
#include "platform/File.h"
#include "tests/platform/ShareModeCases.h"
#include "tests/support/FileFaultInjection.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace {

using platform::FileAccess;
using platform::FileOperation;
using platform::FileStatus;
using platform::FileSystem;
using platform::RandomAccessFile;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X characters.
        char pattern[] = "/tmp/baselift-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        FDir = pattern;
        FPath = FDir + "/f.bin";
    }
    void TearDown() override {
        std::error_code ec;
        // A test that stopped early may have left the file read-only. Both calls take ec, so a
        // missing file or a failed cleanup does not throw out of TearDown.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(FDir, ec);
    }

    std::unique_ptr<RandomAccessFile> CreateFile(unsigned share = platform::kShareNone) {
        std::unique_ptr<RandomAccessFile> f;
        const FileStatus st = FileSystem::Default().Create(FPath, share, &f);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_TRUE(st.ok()) << st.message;
        return f;
    }
    FileStatus OpenFile(FileAccess access, unsigned share, std::unique_ptr<RandomAccessFile>* f) {
        return FileSystem::Default().Open(FPath, access, share, f);
    }

    std::string FDir;
    std::string FPath;
};

TEST_F(FileTest, PositionalReadWriteWith64BitOffsetsAndShortReadAtEnd) {
    auto f = CreateFile();
    // The value is 4294967301. An offset cut to 32 bits would be 5 and the size below would come
    // out as 8 instead of 4294967304.
    const uint64_t far = (uint64_t(1) << 32) + 5;  // beyond 4 GiB: sparse
    size_t n = 0;
    ASSERT_TRUE(f->WriteAt(far, "abc", 3, &n).ok());
    EXPECT_EQ(n, 3u);
    uint64_t size = 0;
    ASSERT_TRUE(f->GetSize(&size).ok());
    EXPECT_EQ(size, far + 3);
    char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    ASSERT_TRUE(f->ReadAt(far + 1, buf, 8, &n).ok());
    EXPECT_EQ(n, 2u);  // the end of the file is not an error
    // Only "bc" lies between far + 1 and the end, so the third byte must still be the x put there
    // before the read.
    EXPECT_EQ(std::string(buf, 3), "bcx");
    ASSERT_TRUE(f->SetSize(10).ok());
    ASSERT_TRUE(f->GetSize(&size).ok());
    EXPECT_EQ(size, 10u);
    EXPECT_TRUE(f->Flush().ok());
}

TEST_F(FileTest, ShareModesRefuseConflictingOpensWithinOneProcess) {
    auto creator = CreateFile(platform::kShareNone);
    std::unique_ptr<RandomAccessFile> second;
    // The second open shares everything and is still refused, because the first handle shares
    // nothing: both sides have to agree.
    FileStatus st = OpenFile(FileAccess::ReadOnly, platform::kShareReadWrite, &second);
    EXPECT_EQ(st.code, platform::kSharingViolation);
    EXPECT_FALSE(st.message.empty());
    EXPECT_EQ(second, nullptr);
    // Closed before the table runs, or this handle would refuse the first open of each case.
    creator.reset();

    for (const testing_support::ShareModeCase& c : testing_support::kShareModeCases) {
        // Declared inside the loop, so both handles are closed before the next case opens the
        // file.
        std::unique_ptr<RandomAccessFile> a, b;
        ASSERT_TRUE(OpenFile(c.firstAccess, c.firstShare, &a).ok());
        st = OpenFile(c.secondAccess, c.secondShare, &b);
        EXPECT_EQ(st.ok(), c.admitted) << int(c.firstAccess) << c.firstShare << int(c.secondAccess) << c.secondShare;
    }
}

TEST_F(FileTest, ReadOnlyAttributeRefusesWritersAndReadOnlyHandleRefusesWrites) {
    CreateFile().reset();
    ASSERT_TRUE(FileSystem::Default().SetReadOnly(FPath, true).ok());
    EXPECT_TRUE(FileSystem::Default().IsReadOnly(FPath));
    std::unique_ptr<RandomAccessFile> f;
    EXPECT_EQ(OpenFile(FileAccess::ReadWrite, platform::kShareReadWrite, &f).code, EACCES);
    ASSERT_TRUE(OpenFile(FileAccess::ReadOnly, platform::kShareReadWrite, &f).ok());
    size_t n = 0;
    EXPECT_FALSE(f->WriteAt(0, "x", 1, &n).ok());
    bool locked = false;
    EXPECT_TRUE(f->TryLock(7, 1, &locked).ok());  // a reader may still lock
    EXPECT_TRUE(locked);
    f.reset();
    ASSERT_TRUE(FileSystem::Default().SetReadOnly(FPath, false).ok());
    EXPECT_FALSE(FileSystem::Default().IsReadOnly(FPath));
}

TEST_F(FileTest, ByteLocksExcludeOtherHandlesAndTheSameHandle) {
    auto a = CreateFile(platform::kShareReadWrite);
    std::unique_ptr<RandomAccessFile> b;
    ASSERT_TRUE(OpenFile(FileAccess::ReadWrite, platform::kShareReadWrite, &b).ok());
    bool locked = false;
    ASSERT_TRUE(a->TryLock(100, 4, &locked).ok());
    EXPECT_TRUE(locked);
    ASSERT_TRUE(a->TryLock(102, 1, &locked).ok());
    EXPECT_FALSE(locked) << "a handle refuses a byte it already holds";
    ASSERT_TRUE(b->TryLock(103, 1, &locked).ok());
    EXPECT_FALSE(locked) << "another handle of the same process is excluded";
    // The held range is 100 to 103, so 104 is the first free byte after it.
    ASSERT_TRUE(b->TryLock(104, 1, &locked).ok());
    EXPECT_TRUE(locked);
    // Unlocking needs the exact range, and only the holder can do it.
    EXPECT_EQ(a->Unlock(100, 1).code, ENOLCK);
    EXPECT_EQ(b->Unlock(100, 4).code, ENOLCK);
    EXPECT_TRUE(a->Unlock(100, 4).ok());
    ASSERT_TRUE(b->TryLock(100, 4, &locked).ok());
    EXPECT_TRUE(locked);
    // Closing a handle drops its locks.
    b.reset();
    // Bytes 100 to 104 span both ranges that b held, so this succeeds only if closing b dropped
    // the two of them.
    ASSERT_TRUE(a->TryLock(100, 5, &locked).ok());
    EXPECT_TRUE(locked);
}

TEST_F(FileTest, LocksAndShareModesHoldBetweenProcesses) {
    auto a = CreateFile(platform::kShareReadWrite);
    bool locked = false;
    ASSERT_TRUE(a->TryLock(5, 1, &locked).ok());
    ASSERT_TRUE(locked);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test runner, and its assertions would not reach the
    // parent. It collects bits instead: 1 open failed, 2 the held byte was not refused, 4 the free
    // byte was refused, 8 the share mode did not hold.
    if (child == 0) {
        std::unique_ptr<RandomAccessFile> b;
        int code = 0;
        if (!OpenFile(FileAccess::ReadWrite, platform::kShareReadWrite, &b).ok()) code |= 1;
        bool got = true;
        if (b && (!b->TryLock(5, 1, &got).ok() || got)) code |= 2;
        if (b && (!b->TryLock(6, 1, &got).ok() || !got)) code |= 4;
        // Closed first, so that the refusal of c can come only from the parent's handle, which has
        // write access that kShareRead does not allow.
        b.reset();
        std::unique_ptr<RandomAccessFile> c;
        if (OpenFile(FileAccess::ReadOnly, platform::kShareRead, &c).code != platform::kSharingViolation) code |= 8;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTest, DeleteAndRenameReportTheSystemError) {
    CreateFile().reset();
    auto& fs = FileSystem::Default();
    const std::string other = FDir + "/g.bin";
    EXPECT_TRUE(fs.Rename(FPath, other).ok());
    EXPECT_FALSE(fs.Exists(FPath));
    // Creates the source again, so that both names exist when the second rename is tried.
    CreateFile().reset();
    const FileStatus st = fs.Rename(FPath, other);
    EXPECT_EQ(st.code, EEXIST) << "rename never replaces a file";
    EXPECT_TRUE(fs.Delete(other).ok());
    const FileStatus missing = fs.Delete(other);
    EXPECT_EQ(missing.code, ENOENT);
    EXPECT_EQ(missing.message, "No such file or directory");
}

TEST_F(FileTest, FaultInjectionFailsAndShortensTheNthCall) {
    platform::FaultInjectionFileSystem fs(FileSystem::Default());
    std::unique_ptr<RandomAccessFile> f;
    ASSERT_TRUE(fs.Create(FPath, platform::kShareNone, &f).ok());
    size_t n = 0;
    fs.FailNth(FileOperation::Write, 2, EIO);
    EXPECT_TRUE(f->WriteAt(0, "hello", 5, &n).ok());
    const FileStatus st = f->WriteAt(0, "HELLO", 5, &n);
    EXPECT_EQ(st.code, EIO);
    EXPECT_EQ(st.message, "Input/output error");
    EXPECT_TRUE(f->WriteAt(5, "!", 1, &n).ok());
    fs.ShortenNth(FileOperation::Read, 1, 2);
    char buf[6] = {};
    ASSERT_TRUE(f->ReadAt(0, buf, 6, &n).ok());
    EXPECT_EQ(n, 2u);
    ASSERT_TRUE(f->ReadAt(0, buf, 6, &n).ok());
    EXPECT_EQ(std::string(buf, n), "hello!");  // the failed write changed nothing
    // The last argument makes two calls in a row fail; the third TryLock goes through.
    fs.FailNth(FileOperation::Lock, 1, EBADF, 2);
    // Starts as true, so the check after the failed call shows that TryLock cleared it.
    bool locked = true;
    EXPECT_EQ(f->TryLock(1, 1, &locked).code, EBADF);
    EXPECT_FALSE(locked);
    EXPECT_EQ(f->TryLock(1, 1, &locked).code, EBADF);
    EXPECT_TRUE(f->TryLock(1, 1, &locked).ok());
    EXPECT_TRUE(locked);
    fs.FailNth(FileOperation::Flush, 1, ENOSPC);
    EXPECT_EQ(f->Flush().code, ENOSPC);
    // One failed write, one shortened read, two failed locks and one failed flush.
    EXPECT_EQ(fs.FaultsInjected(), 5);
    // The failed write counts as a call too.
    EXPECT_EQ(fs.CallCount(FileOperation::Write), 3);
}

}  // namespace
