// `repair` on desktop files damaged byte by byte where the records survive
// the damage: it keeps every one of them (count and contents), its log says
// how, and `check` passes on the repaired file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/TempDir.h"
#include "tests/cli/CliRun.h"
#include "tests/cli/CraftedDesktopFile.h"

namespace {

using namespace testing_support;

// Table ids of the template (the record pages' ObjectID).
constexpr int32_t kGamesTableID = 1;
// A record page's data begins with its slot bitmap: bit s of byte s div 8.
constexpr size_t kObjectIDAt = 22;  // in the page header

std::vector<int32_t> RecordPagesOf(const std::string& bytes, int32_t tableID) {
    std::vector<int32_t> pages;
    for (const int32_t p : PagesOfType(bytes, 10))
        if (Read<int32_t>(bytes, PageOffset(p) + kObjectIDAt) == tableID) pages.push_back(p);
    return pages;
}

TEST(RepairKeepsRecords, ARecordWhoseSlotBitWasLostIsKept) {
    TempDir dir;
    const std::string path = MakeDesktopFile(dir);
    const std::string clean = ReadAll(path);
    const std::string games = Dump(path);

    std::string bytes = clean;
    const std::vector<int32_t> pages = RecordPagesOf(bytes, kGamesTableID);
    ASSERT_FALSE(pages.empty());
    const size_t bitmap = PageOffset(pages.front()) + kPageHeader;
    ASSERT_TRUE(bytes[bitmap] & (1 << 5));
    bytes[bitmap] = char(bytes[bitmap] & ~(1 << 5));  // slot 5 looks free; its bytes and index entries stay
    WriteAll(path, bytes);
    ASSERT_NE(Dump(path), games);  // the record is gone from the walk

    const auto repair = RunCli({"repair", path});
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    const std::string kept = "Table \"BParty\": record (" + std::to_string(pages.front()) +
                             ", 5) was kept: its slot was marked free, but its bytes and its entries in all 6 "
                             "indexes survive.";
    EXPECT_NE(repair.out.find(kept), std::string::npos) << repair.out;
    EXPECT_EQ(Dump(path), games);  // all 60, each as it was
    const auto check = RunCli({"check", path});
    EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace
