// The programs' memory with values far larger than a game's: `verify` of a
// pair whose BLOB is 256 MiB or whose comment is 64 MiB holds a few MiB more
// than of a small pair, and a value too large for the memory the program may
// have ends it with a message naming the file and the record, never a bare
// allocator failure.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::ChildRun;
using testing_support::ChildSetup;
using testing_support::MobileSql;
using testing_support::RunCli;
using testing_support::TempDir;

// One game (nomer 1) whose Pos_mas is `size` random bytes, written through
// SQLite's incremental BLOB I/O so that the test never holds the value.
void WriteBigBlobGame(const std::string& path, int64_t size) {
    schema::WriteEmptyMobileFile(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO BParty (nomer, Pos_mas) VALUES (1, zeroblob(?))", -1, &insert, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(insert, 1, size);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_blob* blob = nullptr;
    ASSERT_EQ(sqlite3_blob_open(db, "main", "BParty", "Pos_mas", sqlite3_last_insert_rowid(db), 1, &blob), SQLITE_OK);
    std::mt19937_64 random(3);
    std::vector<uint64_t> piece(1 << 17);  // 1 MiB
    for (int64_t at = 0; at < size;) {
        for (auto& word : piece) word = random();
        const int n = int(std::min<int64_t>(size - at, int64_t(piece.size() * 8)));
        ASSERT_EQ(sqlite3_blob_write(blob, piece.data(), n, int(at)), SQLITE_OK);
        at += n;
    }
    sqlite3_blob_close(blob);
    sqlite3_close(db);
}

// A field of /proc/PID/status in KiB ("VmHWM", "VmPeak"); 0 once it has gone.
long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

// baselift-cli with `args`, and the largest `field` seen while it ran.
ChildRun RunMeasured(const std::vector<std::string>& args, long& peakKiB, const std::string& field = "VmHWM",
                     ChildSetup setup = {}) {
    peakKiB = 0;
#if defined(__SANITIZE_ADDRESS__)
    // The program's own memory, not the sanitizer's quarantine of freed blocks.
    const char* inherited = std::getenv("ASAN_OPTIONS");
    setup.environment.push_back(std::string("ASAN_OPTIONS=") + (inherited ? std::string(inherited) + ":" : "") +
                                "quarantine_size_mb=0");
#endif
    setup.whileRunning = [&](pid_t pid) { peakKiB = std::max(peakKiB, StatusKiB(pid, field)); };
    return RunCli(args, setup);
}

// Both mobile files converted to the desktop edition, then `verify` of each
// pair measured: its peak for the small pair and for the big one, in KiB.
void MeasureVerifyOfPairs(const std::string& small, const std::string& big, long& smallKiB, long& bigKiB) {
    for (const std::string& mobile : {small, big})
        ASSERT_EQ(RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0) << mobile;
    const auto desktopOf = [](const std::string& mobile) { return mobile.substr(0, mobile.size() - 1); };
    const ChildRun s = RunMeasured({"verify", desktopOf(small), small}, smallKiB);
    ASSERT_EQ(s.status, 0) << s.err;
    const ChildRun b = RunMeasured({"verify", desktopOf(big), big}, bigKiB);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_GT(smallKiB, 0);
}

TEST(BlobMemory, VerifyOfA256MiBBlobHoldsAFewMiBMoreThanOfASmallPair) {
    TempDir dir;
    const std::string small = dir.File("small.bbpn"), big = dir.File("big.bbpn");
    WriteBigBlobGame(small, 1000);
    WriteBigBlobGame(big, int64_t(256) << 20);
    long smallKiB = 0, bigKiB = 0;
    MeasureVerifyOfPairs(small, big, smallKiB, bigKiB);
    // The value itself is 262144 KiB; whole on either side it would show many times over.
    EXPECT_LT(bigKiB - smallKiB, 32 * 1024) << "small pair " << smallKiB << " KiB, big pair " << bigKiB << " KiB";
}

// One game (nomer 1) whose comment is `letters` times "я" (two bytes of
// UTF-8 each, one byte on the desktop side) and "конец".
void WriteLongCommentGame(const std::string& path, int64_t letters) {
    schema::WriteEmptyMobileFile(path);
    MobileSql(path, "INSERT INTO BParty (nomer, Kom_name) VALUES (1, replace(hex(zeroblob(" +
                        std::to_string(letters / 2) + ")), '0', 'я') || 'конец');");
}

TEST(BlobMemory, VerifyOfA64MiBCommentHoldsAFewMiBMoreThanOfASmallPair) {
    TempDir dir;
    const std::string small = dir.File("small.bbpn"), big = dir.File("big.bbpn");
    WriteLongCommentGame(small, 100);
    WriteLongCommentGame(big, int64_t(32) << 20);  // 64 MiB of UTF-8
    long smallKiB = 0, bigKiB = 0;
    MeasureVerifyOfPairs(small, big, smallKiB, bigKiB);
    // Whole, the text is 64 MiB as UTF-8 and 64 MiB as UTF-16 on each side
    // (the pair took 350 MiB more so); in pieces it takes about what a
    // streamed BLOB of 256 MiB takes (16 and 18 MiB more), with the same
    // margin for a busy machine.
    EXPECT_LT(bigKiB - smallKiB, 32 * 1024) << "small pair " << smallKiB << " KiB, big pair " << bigKiB << " KiB";
}

// A setup under which no allocation of `limitMiB` or more succeeds: the
// sanitizers' allocator refuses it (their runtime reserves address space
// no RLIMIT_AS leaves them); a plain build gets that much address space
// more than the program took for a small job.
ChildSetup UnderMemoryLimit(long limitMiB, const std::string& smallPairDesktop, const std::string& smallPairMobile) {
    ChildSetup setup;
#if defined(__SANITIZE_ADDRESS__)
    (void)smallPairDesktop, (void)smallPairMobile;
    const char* inherited = std::getenv("ASAN_OPTIONS");
    setup.environment.push_back(std::string("ASAN_OPTIONS=") + (inherited ? std::string(inherited) + ":" : "") +
                                "allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(limitMiB));
#else
    long baseKiB = 0;
    RunMeasured({"verify", smallPairDesktop, smallPairMobile}, baseKiB, "VmPeak");
    setup.addressSpaceLimit = (baseKiB + limitMiB * 1024) * 1024;
#endif
    return setup;
}

TEST(BlobMemory, RunningOutOfMemoryOnARecordNamesTheFileAndTheRecord) {
    TempDir dir;
    constexpr int64_t kChars = 60 << 20;  // 60 MiB as UTF-8, 120 MiB as UTF-16
    const std::string mobile = dir.File("comment.bbpn");
    schema::WriteEmptyMobileFile(mobile);
    MobileSql(mobile, "INSERT INTO BParty (nomer, Kom_name) VALUES (41, 'короткий'), (42, 'короткий');");
    ASSERT_EQ(RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    const std::string desktop = dir.File("comment.bbp");
    MobileSql(mobile, "UPDATE BParty SET Kom_name = replace(hex(zeroblob(" + std::to_string(kChars / 2) +
                          ")), '0', 'a') WHERE nomer = 42;");
    const ChildSetup limited = UnderMemoryLimit(100, desktop, mobile);

    // verify reads the comment in pieces: within the limit it finds the difference.
    const ChildRun v = RunCli({"verify", desktop, mobile}, limited);
    EXPECT_EQ(v.status, 1) << v.err;
    EXPECT_NE(v.out.find("42"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("kom_name"), std::string::npos) << v.out;
    EXPECT_EQ(v.err.find("не хватает памяти"), std::string::npos) << v.err;
    EXPECT_EQ(v.err.find("bad_alloc"), std::string::npos) << v.err;

    const ChildRun c = RunCli({"to-desktop", mobile, "-o", dir.File("again.bbp"), "--yes", "-q"}, limited);
    EXPECT_EQ(c.status, 1) << c.err;
    EXPECT_NE(c.err.find("Не хватает памяти для партии \"" + mobile + "\", таблица BParty, запись 2 (nomer 42)"),
              std::string::npos)
        << c.err;
    EXPECT_EQ(c.err.find("bad_alloc"), std::string::npos) << c.err;
}

}  // namespace

namespace {

// Each game's BLOB as SQLite keeps it: its type, length and content hash.
std::vector<std::string> BlobsOf(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT nomer, typeof(Pos_mas), length(Pos_mas), Pos_mas FROM BParty ORDER BY nomer",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::vector<std::string> out;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 3));
        const std::string bytes = p ? std::string(p, size_t(sqlite3_column_bytes(s, 3))) : std::string();
        out.push_back(std::to_string(sqlite3_column_int64(s, 0)) + " " +
                      reinterpret_cast<const char*>(sqlite3_column_text(s, 1)) + " " +
                      std::to_string(sqlite3_column_int64(s, 2)) + " " + std::to_string(std::hash<std::string>{}(bytes)));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

TEST(BlobMemory, BlobsOnEitherSideOfTheStreamedSizeCrossBothConversionsExactly) {
    TempDir dir;
    const std::string mobile = dir.File("sizes.bbpn");
    constexpr int kStreamed = 256 * 1024;  // from this size on, the mobile side streams a BLOB
    schema::WriteEmptyMobileFile(mobile);
    MobileSql(mobile, "INSERT INTO BParty (nomer, Pos_mas) VALUES (1, randomblob(300)), (2, randomblob(" +
                          std::to_string(kStreamed) + ")), (3, randomblob(" + std::to_string(kStreamed + 1) +
                          ")), (4, randomblob(3000000)), (5, X''), (6, NULL), (7, randomblob(700000));");
    const std::vector<std::string> original = BlobsOf(mobile);
    ASSERT_EQ(original.size(), 7u);
    for (const char* mode : {"", "--fast"}) {
        SCOPED_TRACE(*mode ? mode : "per record");
        const std::string desktop = dir.File(std::string("sizes") + mode + ".bbp");
        const std::string back = dir.File(std::string("back") + mode + ".bbpn");
        std::vector<std::string> toDesktop{"to-desktop", mobile, "-o", desktop, "--yes", "-q", "--verify"};
        std::vector<std::string> toMobile{"to-mobile", desktop, "-o", back, "--yes", "-q", "--verify"};
        if (*mode) toDesktop.push_back(mode), toMobile.push_back(mode);
        const ChildRun d = RunCli(toDesktop);
        ASSERT_EQ(d.status, 0) << d.err;
        const ChildRun m = RunCli(toMobile);
        ASSERT_EQ(m.status, 0) << m.err;
        // The desktop engine keeps an empty BLOB as null: that one comes back null.
        std::vector<std::string> expected = original;
        expected[4] = "5 null 0 " + std::to_string(std::hash<std::string>{}(std::string()));
        EXPECT_EQ(BlobsOf(back), expected);
        EXPECT_EQ(RunCli({"check", desktop}).status, 0);
    }
}

}  // namespace
