// `dump` output read back by a JSON parser and by a CSV parser: BLOB bytes
// never read as text, and no value never read as the empty text.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../TempDir.h"
#include "CliRun.h"

namespace {

using Json = nlohmann::json;
using testing_support::RunCli;
using testing_support::TempDir;

// A CSV field as a reader sees it: its text, and whether it was quoted.
struct CsvField {
    std::string text;
    bool quoted = false;
    bool operator==(const CsvField&) const = default;
};
using CsvRecord = std::vector<CsvField>;

// RFC 4180: fields split by commas, records by LF (or CRLF); a quoted field
// may hold commas, line breaks and doubled quotes.
std::vector<CsvRecord> ParseCsv(const std::string& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    bool inQuotes = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field.text += '"', ++i;
            else if (c == '"') inQuotes = false;
            else field.text += c;
            continue;
        }
        any = true;
        if (c == '"') field.quoted = inQuotes = true;
        else if (c == ',') record.push_back(field), field = {};
        else if (c == '\n') record.push_back(field), records.push_back(record), record = {}, field = {}, any = false;
        else if (c != '\r') field.text += c;
    }
    EXPECT_FALSE(inQuotes) << "unterminated quote";
    if (any) record.push_back(field), records.push_back(record);
    return records;
}

// A mobile file whose games hold a BLOB, an empty BLOB, NULLs, an empty
// text, a text like hex, a text like a null marker and one that needs quoting.
std::string MobileFixture(const TempDir& dir) {
    const std::string path = dir.File("g.bbpn");
    EXPECT_EQ(RunCli({"new-mobile", path}).status, 0);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO BParty (nomer, Kom_name, Pos_mas) VALUES (1, '00ff', x'00ff'), (2, '', x''),"
                           " (3, 'NULL', NULL), (4, NULL, x'01'), (5, 'a,b \"c\"\nd', NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return path;
}

std::vector<Json> JsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
}

TEST(DumpFormat, JsonLinesTellBlobsFromTextInEveryEncoding) {
    TempDir dir;
    const std::string path = MobileFixture(dir);
    const auto hex = JsonLines(RunCli({"dump", path, "--table", "BParty"}).out);
    ASSERT_EQ(hex.size(), 5u);
    EXPECT_EQ(hex[0]["Kom_name"], "00ff");
    EXPECT_EQ(hex[0]["Pos_mas"], Json({{"$hex", "00ff"}}));
    EXPECT_EQ(hex[1]["Pos_mas"], Json({{"$hex", ""}}));
    EXPECT_TRUE(hex[2]["Pos_mas"].is_null());
    EXPECT_TRUE(hex[3]["Kom_name"].is_null());
    EXPECT_EQ(hex[4]["Kom_name"], "a,b \"c\"\nd");

    const auto base64 = JsonLines(RunCli({"dump", path, "--table", "BParty", "--blob", "base64"}).out);
    EXPECT_EQ(base64[0]["Pos_mas"], Json({{"$base64", "AP8="}}));

    const auto skipped = JsonLines(RunCli({"dump", path, "--table", "BParty", "--blob=skip"}).out);
    EXPECT_FALSE(skipped[0].contains("Pos_mas"));
    EXPECT_TRUE(skipped[2].contains("Pos_mas")) << "a NULL is no BLOB and stays";
    EXPECT_EQ(RunCli({"dump", path, "--table", "BParty", "--blob", "text"}).status, 2);
}

TEST(DumpFormat, CsvTellsNullFromTheEmptyText) {
    TempDir dir;
    const std::string path = MobileFixture(dir);
    const auto rows = ParseCsv(RunCli({"dump", path, "--table", "BParty", "--format", "csv"}).out);
    ASSERT_EQ(rows.size(), 6u);
    const CsvRecord& header = rows[0];
    auto column = [&](const char* name) {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i].text == name) return i;
        ADD_FAILURE() << name;
        return size_t(0);
    };
    const size_t kom = column("Kom_name"), pos = column("Pos_mas");
    EXPECT_EQ(rows[1][pos], (CsvField{"00ff", false}));
    EXPECT_EQ(rows[4][kom], (CsvField{"", false}));  // NULL: nothing at all
    EXPECT_EQ(rows[2][kom], (CsvField{"", true}));   // the empty text: ""
    EXPECT_EQ(rows[5][kom], (CsvField{"a,b \"c\"\nd", true}));

    // A chosen null text; a text that happens to equal it is quoted.
    const auto marked =
        ParseCsv(RunCli({"dump", path, "--table", "BParty", "--format", "csv", "--null", "NULL", "--no-header"}).out);
    ASSERT_EQ(marked.size(), 5u);
    EXPECT_EQ(marked[3][kom], (CsvField{"NULL", false}));
    EXPECT_EQ(marked[2][kom], (CsvField{"NULL", true}));
    EXPECT_EQ(marked[2][pos], (CsvField{"NULL", false}));
    EXPECT_EQ(marked[1][kom], (CsvField{"", true}));
}

TEST(DumpFormat, DesktopFilesGoThroughTheSameWriters) {
    TempDir dir;
    const std::string mobile = MobileFixture(dir);
    ASSERT_EQ(RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    const std::string desktop = dir.File("g.bbp");
    const auto lines = JsonLines(RunCli({"dump", desktop, "--table", "BParty", "--index", "IndexNomer"}).out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["Pos_mas"], Json({{"$hex", "00ff"}}));
    EXPECT_EQ(lines[0]["kom_name"], "00ff");
    EXPECT_TRUE(lines[3]["kom_name"].is_null());
    const auto rows = ParseCsv(
        RunCli({"dump", desktop, "--table", "BParty", "--index", "IndexNomer", "--format", "csv", "--null", "-"}).out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[1][5], (CsvField{"00ff", false}));
    EXPECT_EQ(rows[3][5], (CsvField{"-", false}));  // no BLOB
    EXPECT_EQ(rows[5][6], (CsvField{"a,b \"c\"\nd", true}));
}


// The encodings read back by a decoder written from RFC 4648.
std::string FromHex(const std::string& text) {
    std::string out;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(digit(text[i]) << 4 | digit(text[i + 1]));
    return out;
}

std::string FromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const size_t digit = alphabet.find(c);
        EXPECT_NE(digit, std::string::npos) << "not base64: " << int(c);
        bits = (bits << 6) | uint32_t(digit);
        if ((count += 6) >= 8) out += char((bits >> (count -= 8)) & 0xFF);
    }
    return out;
}

// BLOBs larger than the pieces they are read and written in, of sizes that
// leave 1 and 2 bytes of a base64 group: every byte comes back, from both
// editions and in both formats, and a BLOB whose encoding equals the null
// text is quoted like any such text.
TEST(DumpFormat, BlobsLargerThanAPieceComeBackWhole) {
    TempDir dir;
    const std::string path = dir.File("big.bbpn");
    ASSERT_EQ(RunCli({"new-mobile", path}).status, 0);
    std::vector<std::string> blobs;
    for (const size_t size : {size_t(1'572'865), size_t(786'434), size_t(2)}) {
        std::string b(size, '\0');
        for (size_t i = 0; i < size; ++i) b[i] = char((i * 131 + size) >> 3);
        blobs.push_back(b);
    }
    blobs.back() = std::string("\x00\xff", 2);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO BParty (nomer, Pos_mas) VALUES (?, ?)", -1, &st, nullptr);
    for (size_t i = 0; i < blobs.size(); ++i) {
        sqlite3_bind_int64(st, 1, int64_t(i + 1));
        sqlite3_bind_blob(st, 2, blobs[i].data(), int(blobs[i].size()), SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_EQ(RunCli({"to-desktop", path, "--yes", "-q"}).status, 0);

    for (const std::string& file : {path, dir.File("big.bbp")}) {
        SCOPED_TRACE(file);
        for (const char* encoding : {"hex", "base64"}) {
            SCOPED_TRACE(encoding);
            auto decode = [&](const std::string& text) {
                return std::string(encoding) == "hex" ? FromHex(text) : FromBase64(text);
            };
            const auto lines = JsonLines(
                RunCli({"dump", file, "--table", "BParty", "--index", "IndexNomer", "--blob", encoding}).out);
            ASSERT_EQ(lines.size(), blobs.size());
            for (size_t i = 0; i < blobs.size(); ++i)
                EXPECT_TRUE(decode(lines[i]["Pos_mas"][std::string("$") + encoding].get<std::string>()) == blobs[i])
                    << "record " << i;

            const std::string nullText = std::string(encoding) == "hex" ? "00ff" : "AP8=";
            const auto rows = ParseCsv(RunCli({"dump", file, "--table", "BParty", "--index", "IndexNomer",
                                               "--format", "csv", "--blob", encoding, "--null", nullText})
                                           .out);
            ASSERT_EQ(rows.size(), blobs.size() + 1);
            size_t pos = 0;
            while (pos < rows[0].size() && rows[0][pos].text != "Pos_mas") ++pos;
            ASSERT_LT(pos, rows[0].size());
            for (size_t i = 0; i + 1 < blobs.size(); ++i) {
                EXPECT_FALSE(rows[i + 1][pos].quoted);
                EXPECT_TRUE(decode(rows[i + 1][pos].text) == blobs[i]) << "record " << i;
            }
            EXPECT_EQ(rows.back()[pos], (CsvField{nullText, true})) << "the BLOB, not the null text";
        }
    }
}

}  // namespace
