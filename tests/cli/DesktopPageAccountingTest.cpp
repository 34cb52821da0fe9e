// The page accounting and structural checks of `check` on desktop files
// damaged byte by byte from a sound file, following the file format: a page
// a structure uses but the free-space map calls free, a page two structures
// claim, a page marked used that nothing reaches, a header that counts more
// pages than the file holds, an extent the extent map calls free while the
// page map marks its pages used, a last used page one too low, a table
// metadata page with a wrong signature, a small-BLOB page missing from the
// BLOB page index. Each finding names its page; repair mends each and keeps
// every record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "desktop/DesktopInspection.h"
#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/CraftedDesktopFile.h"

namespace {

using namespace testing_support;

TEST(DesktopPageAccounting, CleanFileHasNoFindings) {
    TempDir dir;
    const std::string path = MakeDesktopFile(dir);
    const auto report = baselift::cli::CheckDesktopFileReport(path);
    EXPECT_EQ(report.errors, std::vector<std::string>{});
    EXPECT_EQ(report.warnings, std::vector<std::string>{});
}

TEST(DesktopPageAccounting, EachDamageGivesItsFinding) {
    // Each damage returns the finding it must give, page number and all.
    struct Case {
        const char* name;
        std::function<std::string(std::string&)> damage;
        bool warning;  // the finding is a warning (lost space), not an error
    };
    const Case cases[] = {
        {"a record page marked free",
         [](std::string& b) {
             const int32_t p = PagesOfType(b, 10).front();
             SetUsed(b, p, false);
             return "page " + std::to_string(p) + " of table 'BParty' is marked free in the free-space map";
         },
         false},
        {"a BLOB page marked free",
         [](std::string& b) {
             const int32_t p = PagesOfType(b, 11).back();
             SetUsed(b, p, false);
             return "page " + std::to_string(p) + " of table 'BParty' is marked free in the free-space map";
         },
         false},
        {"a page claimed by two tables",
         [](std::string& b) {
             // One table's locks file runs on into another's.
             const std::vector<int32_t> locks = PagesOfType(b, 7);
             EXPECT_GE(locks.size(), 2u);
             Write<int32_t>(b, PageOffset(locks[0]) + 10, locks[1]);
             return "page " + std::to_string(locks[1]) + " is claimed by table '";
         },
         false},
        {"a leaked page",
         [](std::string& b) {
             int32_t free = PageCount(b) - 1;
             while (free > 0 && Used(b, free)) --free;
             EXPECT_GT(free, 2);
             MarkUsed(b, free);
             return "page " + std::to_string(free) + " is marked used but no structure reaches it";
         },
         true},
        {"a page count beyond the file's end",
         [](std::string& b) {
             Write<int32_t>(b, kTotalPageCountAt, Read<int32_t>(b, kTotalPageCountAt) + 50);
             return std::string("pages but the file holds");
         },
         false},
        {"an extent marked free whose pages are in use",
         [](std::string& b) {
             const int32_t p = PagesOfType(b, 10).front();
             const int32_t extent = p / kPagesPerExtent;
             EXPECT_NE(ExtentEntry(b, extent), 0);
             SetExtentEntry(b, extent, 0);
             int32_t firstUsed = extent * kPagesPerExtent;
             while (!Used(b, firstUsed)) ++firstUsed;
             return "page 1 (the extent map): extent " + std::to_string(extent) + " (pages " +
                    std::to_string(extent * kPagesPerExtent) + " to " +
                    std::to_string(extent * kPagesPerExtent + kPagesPerExtent - 1) +
                    ") is marked free, but the page map marks page " + std::to_string(firstUsed) + " used";
         },
         false},
        {"the header's last used page one too low",
         [](std::string& b) {
             const int32_t last = LastUsedPageNo(b);
             EXPECT_TRUE(Used(b, last));
             Write<int32_t>(b, kLastUsedPageNoAt, last - 1);
             return "the header's last used page is " + std::to_string(last - 1) + ", but page " +
                    std::to_string(last) + " is in use";
         },
         false},
        {"a table metadata page with a wrong signature",
         [](std::string& b) {
             const int32_t p = PagesOfType(b, 8).front();  // the first table's: BParty
             b[PageOffset(p) + 3] = 'X';
             return "page " + std::to_string(p) + " (of table 'BParty', a TableMetaData Page) has the signature "
                    "'NEVX' instead of 'NEVP'";
         },
         false},
        {"a small-BLOB page missing from the BLOB page index",
         [](std::string& b) {
             const int32_t root = PageIndexRoot(b, 11, 2);
             EXPECT_NE(root, -1);
             const size_t data = PageOffset(root) + kPageHeader;
             const uint16_t count = Read<uint16_t>(b, data + kIndexEntryCountAt);
             const int32_t dropped = Read<int32_t>(b, data + kIndexEntriesAt + (count - 1u) * kPageIndexEntrySize);
             Write<uint16_t>(b, data + kIndexEntryCountAt, uint16_t(count - 1));  // the last entry goes
             return "Table 'BParty': BLOB page index: small-BLOB page " + std::to_string(dropped) +
                    " holds BLOBs of the table but is missing from the index";
         },
         false},
    };
    TempDir dir;
    const std::string cleanPath = MakeDesktopFile(dir);
    const std::string clean = ReadAll(cleanPath);
    const std::string cleanGames = Dump(cleanPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = clean;
        const std::string finding = c.damage(bytes);
        ASSERT_TRUE(bytes != clean);
        const std::string path = dir.File("damaged.bbp");
        WriteAll(path, bytes);
        const auto report = baselift::cli::CheckDesktopFileReport(path);
        const auto& lines = c.warning ? report.warnings : report.errors;
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(finding) != std::string::npos;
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
        EXPECT_NE(check.out.find(finding), std::string::npos) << check.out;
        EXPECT_TRUE(ReadAll(path) == bytes) << "check changed the file";

        // Repair mends what check found and keeps every record.
        const auto repair = RunCli({"repair", path});
        EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
        EXPECT_EQ(baselift::cli::CheckDesktopFile(path), std::vector<std::string>{});
        EXPECT_EQ(Dump(path), cleanGames);
        std::filesystem::remove(path + ".bak");
    }
}

}  // namespace
