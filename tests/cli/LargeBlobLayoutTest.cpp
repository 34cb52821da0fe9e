// Large BLOBs whose page list begins 0 to 5 bytes before the end of their
// last data page, through the command line: to-desktop writes the list right
// after the last stored byte (an entry may straddle two pages), and dump,
// to-mobile and repair give back every byte.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/CliTexts.h"
#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

constexpr size_t kFirstPage = 380;
constexpr size_t kPageSize = 4056;
constexpr size_t kPageHeader = 40;
constexpr int64_t kPageData = 4016;

int Cli(std::vector<std::string> args) {
    return testing_support::RunCli(std::move(args)).status;
}

std::vector<int64_t> Sizes() {
    std::vector<int64_t> sizes;
    for (int64_t left = 0; left <= 5; ++left) sizes.insert(sizes.end(), {8000 - left, 12016 - left});
    return sizes;
}

// nomer -> Pos_mas of a mobile file.
std::map<int64_t, std::string> Games(const std::string& path) {
    std::map<int64_t, std::string> games;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT nomer, Pos_mas FROM BParty", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        games[sqlite3_column_int64(st, 0)] = std::string(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                                                         size_t(sqlite3_column_bytes(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return games;
}

// One game for each size, its Pos_mas bytes made from the size.
void WriteGames(const std::string& mobile) {
    sqlite3* db = nullptr;
    sqlite3_open(mobile.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO BParty (nomer, Pos_mas) VALUES (?, ?)", -1, &st, nullptr);
    int64_t nomer = 1;
    for (const int64_t size : Sizes()) {
        std::string value(size_t(size), '\0');
        for (size_t i = 0; i < value.size(); ++i) value[i] = char((i * 131 + size_t(size)) % 251);
        sqlite3_bind_int64(st, 1, nomer++);
        sqlite3_bind_blob(st, 2, value.data(), int(value.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A large BLOB as the file holds it: its first page (type 11) holds at data
// offset 6 its stored size, at 14 its length and at 22 the locator (32-bit
// list page, 16-bit offset in that page's data, 32-bit entry count).
struct LargeBlob {
    int32_t firstPage;
    int32_t listPage;
    uint16_t listOffset;
    int32_t entries;
};

size_t PageAt(int32_t pageNo) {
    return kFirstPage + size_t(pageNo) * kPageSize;
}

// The large BLOBs of a desktop file by stored size.
std::map<int64_t, LargeBlob> LargeBlobs(const std::string& bytes) {
    std::map<int64_t, LargeBlob> blobs;
    for (int32_t pageNo = 0; PageAt(pageNo) + kPageSize <= bytes.size(); ++pageNo) {
        uint16_t type;
        std::memcpy(&type, bytes.data() + PageAt(pageNo) + 8, 2);
        if (type != 11) continue;
        const char* data = bytes.data() + PageAt(pageNo) + kPageHeader;
        int64_t stored, length;
        LargeBlob blob{pageNo, 0, 0, 0};
        std::memcpy(&stored, data + 6, 8);
        std::memcpy(&length, data + 14, 8);
        std::memcpy(&blob.listPage, data + 22, 4);
        std::memcpy(&blob.listOffset, data + 26, 2);
        std::memcpy(&blob.entries, data + 28, 4);
        const int64_t pages = 1 + (std::max<int64_t>(0, stored - 3984) + kPageData - 1) / kPageData;
        if (stored == length && stored >= 3992 && blob.entries == pages) blobs[stored] = blob;
    }
    return blobs;
}

int32_t NextPageNo(const std::string& bytes, int32_t pageNo) {
    int32_t next;
    std::memcpy(&next, bytes.data() + PageAt(pageNo) + 10, 4);
    return next;
}

// Rewrites every page list of a file written by to-desktop the way a writer
// that never splits an entry lays it out, on the same pages: where fewer
// than 4 bytes are left in a page the list goes on at offset 0 of the next
// list page; when the last data page has fewer than 4 bytes left the list
// begins on that next page, which the locator then names.
std::string AsWholeEntryLayout(std::string bytes) {
    for (const auto& [size, blob] : LargeBlobs(bytes)) {
        // The entries as the literal layout holds them: one byte stream.
        std::vector<char> stream;
        int32_t page = blob.listPage;
        size_t at = blob.listOffset;
        while (stream.size() < size_t(blob.entries) * 4) {
            if (at == size_t(kPageData)) page = NextPageNo(bytes, page), at = 0;
            stream.push_back(bytes[PageAt(page) + kPageHeader + at++]);
        }
        const int32_t next = NextPageNo(bytes, blob.listPage);
        std::memset(
            bytes.data() + PageAt(blob.listPage) + kPageHeader + blob.listOffset, 0,
            size_t(kPageData) - blob.listOffset);  // the bytes after the value, as a fresh page has them
        page = blob.listPage;
        at = blob.listOffset;
        if (at + 4 > size_t(kPageData)) {
            const int32_t none = -1;
            std::memcpy(bytes.data() + PageAt(page) + 10, &none, 4);
            page = next, at = 0;
            char* locator = bytes.data() + PageAt(blob.firstPage) + kPageHeader + 22;
            std::memcpy(locator, &page, 4);
            std::memset(locator + 4, 0, 2);
        }
        for (size_t entry = 0; entry < size_t(blob.entries); ++entry) {
            if (at + 4 > size_t(kPageData)) page = next, at = 0;
            std::memcpy(bytes.data() + PageAt(page) + kPageHeader + at, stream.data() + entry * 4, 4);
            at += 4;
        }
    }
    return bytes;
}

TEST(LargeBlobLayout, StraddlingPageListsDumpConvertAndRepairExactly) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}), 0);
    WriteGames(mobile);
    const auto source = Games(mobile);
    ASSERT_EQ(Cli({"to-desktop", mobile, "--yes"}), 0);
    const std::string desktop = dir.File("games.bbp");

    // Written in the literal layout: right after the last stored byte
    // whenever a byte is left, at offset 0 of a new page when none is.
    const auto blobs = LargeBlobs(ReadAll(desktop));
    for (const int64_t size : Sizes()) {
        const int64_t left = size < 8000 + 1 ? 8000 - size : 12016 - size;
        ASSERT_TRUE(blobs.count(size)) << size;
        EXPECT_EQ(blobs.at(size).listOffset, left == 0 ? 0 : kPageData - left) << size;
    }
    EXPECT_EQ(Cli({"check", desktop}), 0);

    // dump shows each value as lowercase hex in the Pos_mas column.
    {
        const auto dump = testing_support::RunCli({"dump", desktop, "--table", "BParty", "--format", "csv"});
        ASSERT_EQ(dump.status, 0) << dump.err;
        const std::string& text = dump.out;
        for (const auto& [nomer, value] : source) {
            std::string hex;
            for (const char c : value) {
                static const char digits[] = "0123456789abcdef";
                hex += digits[uint8_t(c) >> 4];
                hex += digits[uint8_t(c) & 15];
            }
            const std::string line = std::string(1, '\n').append(std::to_string(nomer)).append(",,,,,").append(hex);
            EXPECT_NE(text.find(line + ","), std::string::npos)
                << nomer;
        }
    }

    // Back to mobile, and again after a repair: every byte as it was.
    const std::string back = dir.File("back.bbpn");
    std::filesystem::copy_file(desktop, dir.File("back.bbp"));
    ASSERT_EQ(Cli({"to-mobile", dir.File("back.bbp"), "--yes"}), 0);
    EXPECT_EQ(Games(back), source);

    ASSERT_EQ(Cli({"repair", desktop}), 0);
    std::filesystem::remove(mobile);
    ASSERT_EQ(Cli({"to-mobile", desktop, "--yes"}), 0);
    EXPECT_EQ(Games(mobile), source);
}

// The same values in a file whose page lists never split an entry, crafted
// byte by byte: check finds it clean, and to-mobile and repair give back
// every byte.
TEST(LargeBlobLayout, WholeEntryPageListsOfAnotherWriterReadExactly) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn");
    ASSERT_EQ(Cli({"new-mobile", mobile}), 0);
    WriteGames(mobile);
    const auto source = Games(mobile);
    ASSERT_EQ(Cli({"to-desktop", mobile, "--yes"}), 0);
    const std::string literal = ReadAll(dir.File("games.bbp"));
    const std::string whole = AsWholeEntryLayout(literal);
    ASSERT_NE(whole, literal);
    const std::string desktop = dir.File("whole.bbp");
    testing_support::WriteAll(desktop, whole);

    const auto check = testing_support::RunCli({"check", desktop});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, baselift::cli::messages::FileIsSound(desktop, 0) + "\n");
    ASSERT_EQ(Cli({"to-mobile", desktop, "--yes"}), 0);
    EXPECT_EQ(Games(dir.File("whole.bbpn")), source);
    EXPECT_EQ(ReadAll(desktop), whole) << "reading changed the file";

    ASSERT_EQ(Cli({"repair", desktop}), 0);
    std::filesystem::remove(dir.File("whole.bbpn"));
    ASSERT_EQ(Cli({"to-mobile", desktop, "--yes"}), 0);
    EXPECT_EQ(Games(dir.File("whole.bbpn")), source);
}

}  // namespace
