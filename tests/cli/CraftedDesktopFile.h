#pragma once
// Desktop files for the tests that damage them byte by byte: a small sound
// file made by the conversion, and the byte layout of the format the
// damage follows (pages, the free-space map, page index leaves).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace testing_support {

// Layout of the files the tests craft: 380 header bytes, then pages of 4056
// bytes, each with a 40-byte header (type at offset 8, NextPageNo at 10).
// Page 0 is the first PFS page: bit p of its data says whether page p is used.
constexpr size_t kFirstPage = 380;
constexpr size_t kPageSize = 4056;
constexpr size_t kPageHeader = 40;
constexpr size_t kTotalPageCountAt = 30;
constexpr size_t kLastUsedPageNoAt = 34;
constexpr int32_t kPagesPerExtent = 8;  // the header's PageCountInExtent in the files made here
// Page 1 is the first EAM page: extent e is the bit pair 2*(e mod 4) of data
// byte e div 4 (0 all free, 1 some used, 3 all used).
constexpr int32_t kEAMPage = 1;
// An index page's data: IsRoot, IsLeaf, two links, HasKeys, HasSuffixes,
// KeyPrefixSize (2 bytes at 12), EntryCount (2 bytes at 14), PagePrefixSize,
// then the entries from 18. A page index's leaf entry is a 4-byte page
// number and a 2-byte count.
constexpr size_t kIndexKeySizeAt = 12;
constexpr size_t kIndexEntryCountAt = 14;
constexpr size_t kIndexEntriesAt = 18;
constexpr size_t kPageIndexEntrySize = 6;

inline size_t PageOffset(int32_t pageNo) {
    return kFirstPage + size_t(pageNo) * kPageSize;
}

inline uint16_t PageType(const std::string& bytes, int32_t pageNo) {
    uint16_t type;
    std::memcpy(&type, bytes.data() + PageOffset(pageNo) + 8, 2);
    return type;
}

inline int32_t PageCount(const std::string& bytes) {
    return int32_t((bytes.size() - kFirstPage) / kPageSize);
}

inline std::vector<int32_t> PagesOfType(const std::string& bytes, uint16_t type) {
    std::vector<int32_t> pages;
    for (int32_t p = 0; p < PageCount(bytes); ++p)
        if (PageType(bytes, p) == type) pages.push_back(p);
    return pages;
}

inline bool Used(const std::string& bytes, int32_t pageNo) {
    return (uint8_t(bytes[PageOffset(0) + kPageHeader + size_t(pageNo) / 8]) >> (pageNo % 8)) & 1;
}

inline void SetUsed(std::string& bytes, int32_t pageNo, bool used) {
    char& byte = bytes[PageOffset(0) + kPageHeader + size_t(pageNo) / 8];
    const auto mask = char(1 << (pageNo % 8));
    byte = used ? char(byte | mask) : char(byte & ~mask);
}

template <typename T>
T Read(const std::string& bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

template <typename T>
inline void Write(std::string& bytes, size_t at, T v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

inline int32_t LastUsedPageNo(const std::string& bytes) { return Read<int32_t>(bytes, kLastUsedPageNoAt); }

inline uint8_t ExtentEntry(const std::string& bytes, int32_t extent) {
    return (uint8_t(bytes[PageOffset(kEAMPage) + kPageHeader + size_t(extent) / 4]) >> (2 * (extent % 4))) & 3;
}

inline void SetExtentEntry(std::string& bytes, int32_t extent, uint8_t entry) {
    char& byte = bytes[PageOffset(kEAMPage) + kPageHeader + size_t(extent) / 4];
    const int shift = 2 * (extent % 4);
    byte = char((uint8_t(byte) & ~(3u << shift)) | (unsigned(entry) << shift));
}

// Marks a page used as the engine would: its PFS bit, its extent's entry
// (3 when every page of the extent is then used, else 1) and the header's
// last used page.
inline void MarkUsed(std::string& bytes, int32_t pageNo) {
    SetUsed(bytes, pageNo, true);
    const int32_t extent = pageNo / kPagesPerExtent;
    bool all = true;
    for (int32_t p = extent * kPagesPerExtent; p < (extent + 1) * kPagesPerExtent; ++p)
        all = all && p < PageCount(bytes) && Used(bytes, p);
    SetExtentEntry(bytes, extent, all ? 3 : 1);
    if (pageNo > LastUsedPageNo(bytes)) Write<int32_t>(bytes, kLastUsedPageNoAt, pageNo);
}

// The root leaf of a page index whose entries name pages of `entryType`:
// record pages (10) for a record page index, small-BLOB pages (11) for a
// BLOB page index; -1 when there is none with at least `minEntries`.
inline int32_t PageIndexRoot(const std::string& bytes, uint16_t entryType, uint16_t minEntries) {
    for (const int32_t p : PagesOfType(bytes, 12)) {
        const size_t data = PageOffset(p) + kPageHeader;
        const bool rootLeaf = bytes[data] == 1 && bytes[data + 1] == 1;
        if (!rootLeaf || Read<uint16_t>(bytes, data + kIndexKeySizeAt) != 4) continue;
        const uint16_t count = Read<uint16_t>(bytes, data + kIndexEntryCountAt);
        if (count < minEntries) continue;
        const int32_t first = Read<int32_t>(bytes, data + kIndexEntriesAt);
        if (first > 0 && first < PageCount(bytes) && PageType(bytes, first) == entryType) return p;
    }
    return -1;
}

// A table as `dump` shows it (the games table, BLOBs and all, by default).
inline std::string Dump(const std::string& path, const std::string& table = "BParty",
                        const std::string& index = "IndexNomer") {
    const auto dump = RunCli({"dump", path, "--table", table, "--index", index, "--format", "csv"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    return dump.out;
}

// A desktop file with 60 games (large BLOBs among them) and 30 players,
// written by the conversion.
inline std::string MakeDesktopFile(const TempDir& dir) {
    const std::string mobile = dir.File("source.bbpn");
    EXPECT_EQ(RunCli({"new-mobile", mobile}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(mobile.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                           "INSERT INTO BParty (nomer, Kom_name, Pos_mas) SELECT i, 'Партия ' || i, "
                           "randomblob(CASE WHEN i % 10 = 0 THEN 9000 ELSE 200 END) FROM n;"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                           "INSERT INTO P_name SELECT i, 'Игрок ' || i FROM n;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(RunCli({"to-desktop", mobile, "--yes"}).status, 0);
    return dir.File("source.bbp");
}

}  // namespace testing_support
