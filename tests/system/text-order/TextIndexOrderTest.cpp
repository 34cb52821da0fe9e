// The real program against the desktop platform's own text order (wine's
// CompareStringW, Russian locale, string sort): a mobile file whose names
// the two orders of the past disagreed on, and random names, converted to
// the desktop edition, lists every text index in the platform's order and
// passes `check`; a file written in the order of earlier versions fails
// `check` naming the index and `repair`, still reads, and `repair` puts it
// in the platform's order.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AnsiCodePage.h"
#include "tests/ChildProcess.h"
#include "tests/CompareStringOracle.h"
#include "tests/TempDir.h"

namespace {

using testing_support::CompareStringOracle;
using testing_support::TempDir;
using testing_support::WideComparison;

// The name tables of the desktop edition and their text index; the name
// column is wide text of 150 characters whose index key holds the first 10.
const char* const kNameTables[] = {"p_name", "Event", "Site"};
constexpr size_t kIndexedCharacters = 10;

// Names the order of earlier versions sorted otherwise, and names equal in
// their first ten characters, which the index orders by the whole text.
const std::vector<std::string> kRuleNames = {
    "Анна-Мария", "Анна Мария", "АннаМария", "O'Neil", "O-Neil", "O Neil", "ONeil", "Турнир-1", "Турнир (1)",
    "Турнир 1", "Турнир_1", "Турнир.1", "Турнир,1", "co-op", "coop", "co op", "Ёжиков", "Ежов", "Ерёмин",
    "Еремин", "Иванов", "Йодов", "иванов", "ИВАНОВ", "«Динамо»", "\"Динамо\"", "Динамо", "№ 5", "No 5", "10",
    "9", "Иванов Иван Иванович", "Иванов Иван Петрович", "Иванов Иван", "Иванов-Иван", "Петров-Водкин",
    "Петров Водкин", "Д'Артаньян", "Д’Артаньян", "Мюллер", "Müller", "Mueller"};

// Random names over letters, digits and the symbols of names, none of
// which the platform ignores or weighs like another, so that no two names
// are equal to the unique index.
std::vector<std::string> RandomNames(size_t count) {
    const std::u16string alphabet =
        u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯabcdezABCDEZ0129 -'_.,()«»\"№’";
    uint64_t state = 20270104;
    const auto below = [&](uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    std::vector<std::string> names;
    std::vector<std::u16string> seen;
    while (names.size() < count) {
        std::u16string name;
        // Many share a first part, so that the later characters decide.
        if (below(3) == 0 && !seen.empty()) name = seen[below(seen.size())].substr(0, 1 + below(11));
        for (uint64_t n = 1 + below(14); n > 0; --n) name.push_back(alphabet[below(alphabet.size())]);
        while (!name.empty() && name.back() == u' ') name.pop_back();  // the store keeps names as given
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        names.push_back(platform::Utf16ToUtf8(name));
    }
    return names;
}

void InsertNames(const std::string& path, const std::vector<std::string>& names) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const char* table : {"P_name", "Event", "Site"}) {
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?, ?)").c_str(), -1,
                                     &insert, nullptr),
                  SQLITE_OK);
        for (size_t i = 0; i < names.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
            sqlite3_bind_text(insert, 2, names[i].c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

testing_support::ChildRun Cli(const std::vector<std::string>& args) { return testing_support::RunCli(args); }

// The names of a name table in the leaf order of its text index.
std::vector<std::u16string> NamesInIndexOrder(const std::string& path, const std::string& table) {
    const testing_support::ChildRun dump =
        Cli({"dump", path, "--table", table, "--index", "IndexName", "--format", "jsonl"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<std::u16string> names;
    size_t start = 0;
    for (size_t end; (end = dump.out.find('\n', start)) != std::string::npos; start = end + 1) {
        names.push_back(platform::Utf8ToUtf16(nlohmann::json::parse(dump.out.substr(start, end - start))["name"]
                                                  .get<std::string>()));
    }
    return names;
}

// Whether `names` is in the index's order as the platform compares: by the
// first ten characters, then, between names that both fill them, by the
// whole text. Every neighbouring pair is asked of the oracle at once.
void ExpectPlatformOrder(const std::vector<std::u16string>& names, const std::string& what) {
    std::vector<WideComparison> requests;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        requests.push_back({names[i].substr(0, kIndexedCharacters), names[i + 1].substr(0, kIndexedCharacters)});
        requests.push_back({names[i], names[i + 1]});
    }
    const std::vector<int> order = CompareStringOracle().Compare(requests);
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        const int cut = order[2 * i], whole = order[2 * i + 1];
        const bool bothFillTheCut = names[i].size() >= kIndexedCharacters && names[i + 1].size() >= kIndexedCharacters;
        const bool inOrder = cut < 0 || (cut == 0 && (!bothFillTheCut || whole <= 0));
        EXPECT_TRUE(inOrder) << what << ": \"" << platform::Utf16ToUtf8(names[i]) << "\" comes before \""
                             << platform::Utf16ToUtf8(names[i + 1]) << "\" (the platform: first ten characters "
                             << cut << ", whole text " << whole << ")";
    }
}

TEST(TextIndexOrder, AConvertedFileListsEveryTextIndexInThePlatformsOrderAndPassesCheck) {
    TempDir dir;
    const std::string mobile = dir.File("names.bbpn"), desktop = dir.File("names.bbp");
    ASSERT_EQ(Cli({"new-mobile", mobile}).status, 0);
    std::vector<std::string> names = kRuleNames;
    for (const std::string& n : RandomNames(400)) {
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    InsertNames(mobile, names);

    const testing_support::ChildRun convert = Cli({"to-desktop", mobile, "-o", desktop, "-q"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const testing_support::ChildRun check = Cli({"check", desktop});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const char* table : kNameTables) {
        const std::vector<std::u16string> walked = NamesInIndexOrder(desktop, table);
        EXPECT_EQ(walked.size(), names.size()) << table;
        ExpectPlatformOrder(walked, std::string(table) + ".IndexName");
    }
}

// A desktop file that baselift-cli wrote before its text order was the
// platform's (tests/data/text-order/README.md), gzip-compressed.
std::string UnpackEarlierOrderFile(const TempDir& dir) {
    const std::string path = dir.File("earlier-order.bbp");
    gzFile in = gzopen(BASELIFT_TEST_DATA "/text-order/earlier-order.bbp.gz", "rb");
    EXPECT_NE(in, nullptr);
    if (in == nullptr) return path;
    std::string bytes;
    char buffer[1 << 16];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    gzclose(in);
    testing_support::WriteAll(path, bytes);
    return path;
}

TEST(TextIndexOrder, AFileInTheEarlierOrderFailsCheckNamingRepairStillReadsAndRepairMendsIt) {
    TempDir dir;
    const std::string file = UnpackEarlierOrderFile(dir);

    const testing_support::ChildRun check = Cli({"check", file});
    EXPECT_EQ(check.status, 1);
    for (const char* table : kNameTables) {
        EXPECT_NE(check.out.find(std::string("Table '") + table + "': index 'IndexName': "), std::string::npos)
            << check.out;
    }
    EXPECT_NE(check.out.find("not in the platform's text order"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("repair rebuilds the index in that order"), std::string::npos) << check.out;

    // Reading follows the file's own links: its records come out whole.
    const std::string mobile = dir.File("earlier-order.bbpn");
    const testing_support::ChildRun toMobile = Cli({"to-mobile", file, "-o", mobile, "-q"});
    EXPECT_EQ(toMobile.status, 0) << toMobile.err;
    const testing_support::ChildRun verify = Cli({"verify", file, mobile});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    const std::vector<std::u16string> before = NamesInIndexOrder(file, "p_name");
    EXPECT_EQ(before.size(), kRuleNames.size());

    const testing_support::ChildRun repair = Cli({"repair", file});
    EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
    const testing_support::ChildRun recheck = Cli({"check", file});
    EXPECT_EQ(recheck.status, 0) << recheck.out << recheck.err;
    for (const char* table : kNameTables) {
        const std::vector<std::u16string> walked = NamesInIndexOrder(file, table);
        EXPECT_EQ(walked.size(), kRuleNames.size()) << table;
        ExpectPlatformOrder(walked, std::string("repaired ") + table + ".IndexName");
    }
    // The oracle itself must find the earlier order wrong, or the fixture shows nothing.
    std::vector<WideComparison> requests;
    for (size_t i = 0; i + 1 < before.size(); ++i) requests.push_back({before[i], before[i + 1]});
    const std::vector<int> earlier = CompareStringOracle().Compare(requests);
    EXPECT_NE(std::count(earlier.begin(), earlier.end(), 1), 0);
}

}  // namespace
