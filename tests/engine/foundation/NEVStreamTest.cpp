/*
 * Exercises memory, file and temporary streams through the position, size, read and write calls
 * they have in common. Plain reads, writes and seeks report a short count or a clipped position,
 * while the exact variants turn a shortfall into an exception. Copies between streams run in
 * blocks and report progress. The temporary stream starts in memory and moves to an unnamed file
 * once it outgrows its limit, which its caller should notice neither in the data nor in the
 * position.
 */
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVFileStream.h"
#include "engine/foundation/NEVMemory.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/foundation/NEVTemporaryStream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The i / 251 term breaks the 256-byte period of i * 7, so data shifted by 256 bytes shows up:
// index 0 holds 0, index 256 holds 1.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

// Reads from the start whatever the current position, and leaves the stream at its end. Several
// tests rely on that to append afterwards.
std::string ReadAll(TNEVStream& s) {
    std::string out(static_cast<size_t>(s.GetSize()), '\0');
    s.SetPosition(0);
    EXPECT_EQ(s.Read(out.data(), static_cast<int64_t>(out.size())), static_cast<int64_t>(out.size()));
    return out;
}

// The process id keeps test runs that overlap in time from using the same file.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))).string();
}

TEST(NEVMemoryStream, GrowsReadsAndClips) {
    TNEVMemoryStream s;
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("hello", 5), 5);
    EXPECT_GE(s.AllocatedBufferSize(), 10);  // twice the size asked for
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 0);  // at the end
    s.SetPosition(2);
    EXPECT_EQ(s.Read(buf, 8), 3);  // at most what is left
    EXPECT_EQ(std::string(buf, 3), "llo");
    // Seek returns the position it reached, and a target outside 0 to size is pulled to the nearer
    // end without an error.
    EXPECT_EQ(s.Seek(100, TNEVSeekOrigin::soBeginning), 5);  // clipped to the size
    EXPECT_EQ(s.Seek(-100, TNEVSeekOrigin::soCurrent), 0);
    s.SetSize(3);
    EXPECT_EQ(s.Seek(0, TNEVSeekOrigin::soEnd), 3);
    s.SetSize(6);  // grown bytes are zero
    // The length is given because the text holds zeros, at which a string built from the bare
    // literal would stop.
    EXPECT_EQ(ReadAll(s), std::string("hel\0\0\0", 6));
    // Emptying the stream also drops its buffer and brings the position back from 6 to 0.
    s.SetSize(0);
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(NEVMemoryStream, TakesOverAManagerBlock) {
    void* block = NEVMemoryManager().GetMem(4);
    std::memcpy(block, "abcd", 4);
    // No length is passed: the size of 4 comes from the block itself, so the block must be one the
    // manager allocated. The stream owns it from here, and the test does not free it.
    auto s = TNEVMemoryStream::CreateOverBuffer(block);
    EXPECT_EQ(s->GetSize(), 4);
    EXPECT_EQ(ReadAll(*s), "abcd");
    // ReadAll left the position at 4, so these bytes are appended and the adopted block has to
    // grow.
    EXPECT_EQ(s->Write("ef", 2), 2);
    EXPECT_EQ(ReadAll(*s), "abcdef");
}

TEST(NEVStream, ExactOperationsReportShortCounts) {
    TNEVMemoryStream s;
    s.WriteBufferExact("abc", 3, 1);
    s.SetPosition(1);
    char buf[10];
    try {
        // The last argument is the code to raise. From position 1 of 3 only two of the five bytes
        // can be read, and the message gives the position before the read.
        s.ReadBufferExact(buf, 5, 10146);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10146);
        EXPECT_STREQ(e.what(),
                     "Cannot read from stream. Position = 1, Stream size = 3, Block size = 5, Bytes Read = 2"
                     " - Native error: 10146");
    }
    try {
        // A plain seek would settle at 3; the exact one raises an error because 7 was not reached.
        s.SeekExact(7, 10103);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot set stream position to 7. Position = 3, Size = 3 - Native error: 10103");
    }
}

TEST(NEVStream, CopiesInChunksWithProgressAndKeepsPositions) {
    TNEVMemoryStream source;
    const auto data = Pattern(250);
    source.WriteBufferExact(data.data(), 250, 1);
    source.SetPosition(17);
    source.SetBlockSize(100);
    std::vector<double> progress;
    source.SetOnProgress([&](TNEVStream*, double p) { progress.push_back(p); });
    TNEVMemoryStream target;
    target.WriteBufferExact("xy", 2, 1);
    // The whole source is copied, not just what follows position 17, and it lands in the target at
    // position 2, after "xy". Both streams then return to where they stood.
    source.SaveToStream(target);
    EXPECT_EQ(source.GetPosition(), 17);
    EXPECT_EQ(target.GetPosition(), 2);
    // 250 bytes in blocks of 100 give 0 at the start, 40, 80 and 100 after the blocks, and a
    // closing 100.
    EXPECT_EQ(progress, (std::vector<double>{0, 40, 80, 100, 100}));
    EXPECT_EQ(ReadAll(target), "xy" + std::string(data.begin(), data.end()));

    TNEVMemoryStream loaded;
    loaded.WriteBufferExact("old", 3, 1);
    // Takes 5 bytes from offset 2 of the target, just past "xy", and replaces the old content
    // instead of adding to it.
    loaded.LoadFromStreamWithPosition(target, 5, 2);
    EXPECT_EQ(ReadAll(loaded), std::string(data.begin(), data.begin() + 5));

    // The block size belongs to the stream whose method is called, so it fails in both directions,
    // with a separate code for each.
    loaded.SetBlockSize(0);
    try {
        loaded.SaveToStream(target);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10418);
    }
    try {
        loaded.LoadFromStream(target);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10419);
    }
}

TEST(NEVFileStream, CreatesOpensAndReportsFailures) {
    const std::string path = TempPath("nev_file_stream");
    {
        // The inner scope closes the file before it is opened again below.
        TNEVFileStream f(path, TNEVFileStream::kModeCreate);
        f.WriteBufferExact("0123456789", 10, 1);
        f.SetPosition(8);
        f.SetSize(5);  // the position now lies beyond the end: clipped
        EXPECT_EQ(f.GetPosition(), 5);
        EXPECT_EQ(f.GetSize(), 5);
    }
    {
        TNEVFileStream f(path, TNEVFileStream::kModeOpenReadShareDenyWrite);
        EXPECT_EQ(ReadAll(f), "01234");
        EXPECT_EQ(f.Write("z", 1), 0);  // read-only: no error, nothing written
    }
    TNEVMemoryStream copy;
    copy.LoadFromFile(path);
    EXPECT_EQ(ReadAll(copy), "01234");
    std::filesystem::remove(path);
    try {
        // The file was removed just above, so opening fails, and the message repeats the mode
        // number it was given.
        TNEVFileStream f(path, 2);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file. FileName = " + path + ", Mode = 2 - Native error: 10105");
    }
    try {
        TNEVFileStream f("/nonexistent-dir/x", TNEVFileStream::kModeCreate);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot create file. FileName = /nonexistent-dir/x - Native error: 10104");
    }
}

TEST(NEVTemporaryStream, StaysInMemoryUpToTheLimitAndSpillsPastIt) {
    const auto data = Pattern(1048577);
    TNEVTemporaryStream s;
    s.WriteBufferExact(data.data(), 1048576, 1);
    EXPECT_TRUE(s.InMemory());
    s.SetPosition(1000);
    // The write below must start at the end again: from position 1000 it would only overwrite a
    // byte and never pass the limit.
    s.SetPosition(1048576);
    s.WriteBufferExact(data.data() + 1048576, 1, 1);
    ASSERT_FALSE(s.InMemory());
    const std::string name = s.FileName();
    // rfind with start 0 can match only at the beginning, which makes this a test for the prefix.
    EXPECT_EQ(std::filesystem::path(name).filename().string().rfind("NEV", 0), 0u) << name;
    EXPECT_FALSE(std::filesystem::exists(name));  // removed at creation: nothing outlives a kill
    EXPECT_EQ(s.GetSize(), 1048577);
    EXPECT_EQ(ReadAll(s), std::string(data.begin(), data.end()));
    {
        // The flag keeps the data in memory at the very size that made the first stream spill.
        TNEVTemporaryStream memoryOnly(true);
        memoryOnly.WriteBufferExact(data.data(), 1048577, 1);
        EXPECT_TRUE(memoryOnly.InMemory());
    }
    // The position survives the move.
    TNEVTemporaryStream t;
    t.WriteBufferExact(data.data(), 1000, 1);
    t.SetPosition(10);
    // This write alone is below the limit of 1048576, but it starts at 10 and ends at 1048580.
    // What counts is the size the stream would reach.
    t.WriteBufferExact(data.data(), 1048570, 1);
    EXPECT_FALSE(t.InMemory());
    EXPECT_EQ(t.GetPosition(), 10 + 1048570);
}

// The temporary file has no name from the moment it holds data, so a
// process killed mid-job leaves nothing in the temporary directory.
TEST(NEVTemporaryStream, TheTemporaryFileIsNeverVisibleInTheDirectory) {
    // A directory of its own lets the test demand that it be empty, which the shared temporary
    // directory would not allow.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("nev-tmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards old
    // only tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    {
        TNEVTemporaryStream s;
        const auto data = Pattern(3 * 1048576);
        s.WriteBufferExact(data.data(), static_cast<int64_t>(data.size()), 1);
        ASSERT_FALSE(s.InMemory());
        // Checked while the stream is open and holds 3 MiB, so the file exists but has no
        // directory entry.
        EXPECT_TRUE(std::filesystem::is_empty(dir));
        EXPECT_EQ(ReadAll(s), std::string(data.begin(), data.end()));
    }
    if (old) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

}  // namespace
