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

// The start page of a table's metadata file, from the table list (page
// type 6): after the file's 10-byte head, 272-byte entries of a length byte
// and the name (256 bytes), the table id and the start pages of the
// metadata, most-updated and locks files.
int32_t MetadataPageOf(const std::string& bytes, const std::string& table) {
    const std::vector<int32_t> lists = PagesOfType(bytes, 6);
    EXPECT_EQ(lists.size(), 1u);
    const size_t entries = PageOffset(lists.front()) + kPageHeader + 10;
    for (size_t e = 0; e < 8; ++e) {
        const size_t at = entries + e * 272;
        if (bytes.compare(at + 1, table.size(), table) == 0 && uint8_t(bytes[at]) == table.size())
            return Read<int32_t>(bytes, at + 260);
    }
    ADD_FAILURE() << table << " is not listed";
    return -1;
}

TEST(RepairKeepsRecords, ANameTableWhoseDefinitionIsLostIsRebuiltFromTheTemplatesWithItsRecords) {
    TempDir dir;
    const std::string path = MakeDesktopFile(dir);
    const std::string players = Dump(path, "p_name", "IndexCode");
    const std::string byName = Dump(path, "p_name", "IndexName");
    const std::string games = Dump(path);
    ASSERT_NE(players.find("Игрок 30"), std::string::npos);

    std::string bytes = ReadAll(path);
    const int32_t metadata = MetadataPageOf(bytes, "p_name");
    ASSERT_GT(metadata, 0);
    // The stored (zlib) bytes after the file's 10-byte head: the stream no
    // longer decompresses, so the table's definition cannot be read.
    const size_t stored = PageOffset(metadata) + kPageHeader + 10;
    for (size_t i = 2; i < 40; ++i) bytes[stored + i] = char(0xA5);
    WriteAll(path, bytes);
    ASSERT_NE(RunCli({"dump", path, "--table", "p_name"}).status, 0);

    const auto repair = RunCli({"repair", path});
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    EXPECT_NE(repair.out.find("Table \"p_name\": its definition cannot be read ("), std::string::npos) << repair.out;
    EXPECT_NE(repair.out.find("it was rebuilt from the template's definition of the table"), std::string::npos)
        << repair.out;
    EXPECT_EQ(Dump(path, "p_name", "IndexCode"), players);  // all 30, each as it was
    EXPECT_EQ(Dump(path, "p_name", "IndexName"), byName);  // its indexes built anew
    EXPECT_EQ(Dump(path), games);
    const auto check = RunCli({"check", path});
    EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace
