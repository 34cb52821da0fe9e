// The page accounting of `check` on desktop files damaged byte by byte: a
// page a structure uses but the free-space map calls free, a page two
// structures claim, a page marked used that nothing reaches, a header that
// counts more pages than the file holds. Repair mends each and keeps every
// record.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "desktop/DesktopInspection.h"
#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// Layout of the files the tests craft: 380 header bytes, then pages of 4056
// bytes, each with a 40-byte header (type at offset 8, NextPageNo at 10).
// Page 0 is the first PFS page: bit p of its data says whether page p is used.
constexpr size_t kFirstPage = 380;
constexpr size_t kPageSize = 4056;
constexpr size_t kPageHeader = 40;
constexpr size_t kTotalPageCountAt = 30;

size_t PageOffset(int32_t pageNo) {
    return kFirstPage + size_t(pageNo) * kPageSize;
}

uint16_t PageType(const std::string& bytes, int32_t pageNo) {
    uint16_t type;
    std::memcpy(&type, bytes.data() + PageOffset(pageNo) + 8, 2);
    return type;
}

int32_t PageCount(const std::string& bytes) {
    return int32_t((bytes.size() - kFirstPage) / kPageSize);
}

std::vector<int32_t> PagesOfType(const std::string& bytes, uint16_t type) {
    std::vector<int32_t> pages;
    for (int32_t p = 0; p < PageCount(bytes); ++p)
        if (PageType(bytes, p) == type) pages.push_back(p);
    return pages;
}

bool Used(const std::string& bytes, int32_t pageNo) {
    return (uint8_t(bytes[PageOffset(0) + kPageHeader + size_t(pageNo) / 8]) >> (pageNo % 8)) & 1;
}

void SetUsed(std::string& bytes, int32_t pageNo, bool used) {
    char& byte = bytes[PageOffset(0) + kPageHeader + size_t(pageNo) / 8];
    const auto mask = char(1 << (pageNo % 8));
    byte = used ? char(byte | mask) : char(byte & ~mask);
}

using testing_support::RunCli;

// The games table, BLOBs and all, as `dump` shows it.
std::string Dump(const std::string& path) {
    const auto dump = RunCli({"dump", path, "--table", "BParty", "--index", "IndexNomer", "--format", "csv"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    return dump.out;
}

// A desktop file with games (large BLOBs among them) and players, written
// by the conversion.
std::string MakeDesktopFile(const TempDir& dir) {
    const std::string mobile = dir.File("source.bbpn");
    EXPECT_EQ(RunCli({"new-mobile", mobile}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(mobile.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                           "INSERT INTO BParty (nomer, Kom_name, Pos_mas) SELECT i, 'Партия ' || i, "
                           "randomblob(CASE WHEN i % 10 = 0 THEN 9000 ELSE 200 END) FROM n;"
                           "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(RunCli({"to-desktop", mobile, "--yes"}).status, 0);
    return dir.File("source.bbp");
}

TEST(DesktopPageAccounting, CleanFileHasNoFindings) {
    TempDir dir;
    const std::string path = MakeDesktopFile(dir);
    const auto report = baselift::cli::CheckDesktopFileReport(path);
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
}

TEST(DesktopPageAccounting, EachDamageGivesItsFinding) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* finding;  // in an error, or in a warning when `warning`
        bool warning;
    };
    const Case cases[] = {
        {"a record page marked free", [](std::string& b) { SetUsed(b, PagesOfType(b, 10).front(), false); },
         "is marked free in the free-space map", false},
        {"a BLOB page marked free", [](std::string& b) { SetUsed(b, PagesOfType(b, 11).back(), false); },
         "is marked free in the free-space map", false},
        {"a page claimed by two tables",
         [](std::string& b) {
             // One table's locks file runs on into another's.
             const std::vector<int32_t> locks = PagesOfType(b, 7);
             ASSERT_GE(locks.size(), 2u);
             std::memcpy(b.data() + PageOffset(locks[0]) + 10, &locks[1], 4);
         },
         " is claimed by table '", false},
        {"a leaked page",
         [](std::string& b) {
             int32_t free = PageCount(b) - 1;
             while (free > 0 && Used(b, free)) --free;
             ASSERT_GT(free, 2);
             SetUsed(b, free, true);
         },
         "is marked used but no structure reaches it", true},
        {"a page count beyond the file's end",
         [](std::string& b) {
             int32_t total;
             std::memcpy(&total, b.data() + kTotalPageCountAt, 4);
             total += 50;
             std::memcpy(b.data() + kTotalPageCountAt, &total, 4);
         },
         "pages but the file holds", false},
    };
    TempDir dir;
    const std::string cleanPath = MakeDesktopFile(dir);
    const std::string clean = ReadAll(cleanPath);
    const std::string cleanGames = Dump(cleanPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = clean;
        c.damage(bytes);
        ASSERT_NE(bytes, clean);
        const std::string path = dir.File("damaged.bbp");
        WriteAll(path, bytes);
        const auto report = baselift::cli::CheckDesktopFileReport(path);
        const auto& lines = c.warning ? report.warnings : report.errors;
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.finding) != std::string::npos;
        });
        std::string all;
        for (const auto& l : report.errors) all += "error: " + l + "\n";
        for (const auto& l : report.warnings) all += "warning: " + l + "\n";
        EXPECT_TRUE(found) << all;
        if (c.warning) {
            EXPECT_EQ(report.errors, std::vector<std::string>{});
        }
        const auto check = RunCli({"check", path});
        EXPECT_EQ(check.status, c.warning ? 0 : 1) << check.out;
        EXPECT_NE(check.out.find(c.finding), std::string::npos) << check.out;
        EXPECT_EQ(ReadAll(path), bytes) << "check changed the file";

        // Repair mends what check found and keeps every record.
        const auto repair = RunCli({"repair", path});
        EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
        EXPECT_EQ(baselift::cli::CheckDesktopFile(path), std::vector<std::string>{});
        EXPECT_EQ(Dump(path), cleanGames);
        std::filesystem::remove(path + ".bak");
    }
}

}  // namespace
