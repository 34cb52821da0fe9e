// Games that share a nomer are paired by their content, whatever order
// either file keeps them in; the merge still walks both files once, in key
// order, and refuses keys that go down.
#include "verify/KeyOrderedMerge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VerifyTestSupport.h"
#include "mobile/MobileCursor.h"
#include "mobile/MobileInspection.h"
#include "verify/Verifier.h"
#include "verify/VerifyReport.h"

namespace {

using baselift::ConversionDirection;
using namespace baselift::verify;
using testing_support::Convert;
using testing_support::TempDir;
using testing_support::WriteMobileFile;

// Records what the merge asks, as text.
class Steps : public MergeVisitor {
public:
    std::vector<std::string> seen;
    void Unpaired(bool inFirst, const RecordKey& key) override {
        seen.push_back((inFirst ? "first " : "second ") + key.ToString());
    }
    void ComparePair(const RecordKey& key) override { seen.push_back("pair " + key.ToString()); }
    void PairStands() override { seen.push_back("stands"); }
    void Gather(bool inFirst, const RecordKey& key) override {
        seen.push_back((inFirst ? "gather first " : "gather second ") + key.ToString());
    }
    void RunsGathered() override { seen.push_back("runs"); }
};

TEST(KeyOrderedMerge, ARunOfOneKeyIsGatheredOnlyWhenEitherSideHasMoreThanOne) {
    TempDir dir;
    const std::string path = dir.File("keys.bbpn");
    WriteMobileFile(path, "INSERT INTO BParty (nomer) VALUES (NULL), (1), (1), (3), (5), (5);"
                          "INSERT INTO Site VALUES (1, 'x'), (2, 'y'), (3, 'z'), (5, 'v'), (6, 'w');");
    baselift::ReadOnlyMobileFile file(path);
    auto games = baselift::MobileCursor::ForTable(file.db(), "BParty", nullptr, "nomer, rowid");
    auto sites = baselift::MobileCursor::ForTable(file.db(), "Site", nullptr, "Code");
    KeyedWalk first(*games, "nomer", "games"), second(*sites, "code", "sites");
    Steps steps;
    MergeByKey(first, second, steps);
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"first null", "pair 1", "gather first 1 #2", "runs", "second 2",
                                                    "pair 3", "stands", "pair 5", "gather first 5 #2", "runs",
                                                    "second 6"}));

    auto down = baselift::MobileCursor::ForTable(file.db(), "Site", nullptr, "Code DESC");
    KeyedWalk wrong(*down, "code", "\"keys.bbpn\", таблица Site");
    try {
        Steps ignored;
        MergeByKey(first, wrong, ignored);
        FAIL() << "keys going down were merged";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"keys.bbpn\", таблица Site: записи идут не по возрастанию code (5 после 6); "
                               "индекс файла, возможно, повреждён");
    }
}

// Three games of nomer 5 that differ, two equal ones of nomer 6 and one of
// nomer 7; `order` is the order the rows are written in (rowid order).
std::string Games(const std::vector<int>& order) {
    const char* rows[] = {
        "(5, 1, 2, 1, 1, X'0101', 'первая', 0, 20240101, 1, 1, 1)",
        "(5, 3, 4, 1, 1, X'0202', 'вторая', 0, 20240102, 2, 1, 1)",
        "(5, 1, 2, 1, 1, X'0303', 'третья', 0, 20240103, 3, 1, 1)",
        "(6, 1, 1, 1, 1, X'06', 'та же', 0, 20240104, 1, 1, 1)",
        "(6, 1, 1, 1, 1, X'06', 'та же', 0, 20240104, 1, 1, 1)",
        "(7, 2, 2, 1, 1, X'07', NULL, 0, 20240105, 1, 1, 1)",
    };
    std::string sql;
    for (int i : order) sql += std::string("INSERT INTO BParty VALUES ") + rows[i] + ";";
    return sql + "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров'), (4, 'Орлов');"
                 "INSERT INTO Event VALUES (1, 'Турнир'); INSERT INTO Site VALUES (1, 'Москва');";
}

std::vector<std::string> Lines(const CollectedReport& r) {
    std::vector<std::string> out;
    for (const auto& d : r.Differences()) out.push_back(DifferenceLine(d));
    return out;
}

TEST(RecordPairing, GamesOfOneNomerStoredInAnotherOrderMatchAndADifferenceAmongThemIsOneLine) {
    TempDir dir;
    const std::string mobile = dir.File("games.bbpn");
    WriteMobileFile(mobile, Games({0, 1, 2, 3, 4, 5}));
    const std::string desktop = Convert(ConversionDirection::AndroidToWindows, mobile);

    struct Case {
        const char* name;
        std::vector<int> order;
        const char* change;  // SQL on the reordered file
        std::vector<std::string> lines;
        int64_t equal, different, onlyInB;
    };
    const Case cases[] = {
        {"reversed", {5, 4, 3, 2, 1, 0}, "", {}, 6, 0, 0},
        {"rotated", {2, 0, 1, 4, 3, 5}, "", {}, 6, 0, 0},
        // The changed game is the one whose other fields match: it pairs
        // with it by position among the rest, and only its comment differs.
        {"one of the run changed",
         {2, 1, 0, 3, 4, 5},
         "UPDATE BParty SET Kom_name = 'вторая!' WHERE Kom_name = 'вторая'",
         {"BParty nomer 5 #2: поле kom_name различается: A \"вторая\" | B \"вторая!\""},
         5, 1, 0},
        {"one more of the run",
         {1, 2, 0, 3, 4, 5},
         "INSERT INTO BParty VALUES (5, 9, 9, 1, 1, X'09', 'лишняя', 0, 20240109, 1, 1, 1)",
         {"BParty nomer 5 #4: есть только в B"},
         6, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reordered = dir.File(std::string(c.name) + ".bbpn");
        WriteMobileFile(reordered, Games(c.order) + c.change);
        CollectedReport report;
        VerifyFiles(desktop, reordered, DesktopSide::A, report);
        EXPECT_EQ(Lines(report), c.lines);
        const TableSummary& games = report.Tables()[0];
        EXPECT_EQ(games.equal, c.equal);
        EXPECT_EQ(games.different, c.different);
        EXPECT_EQ(games.onlyInB, c.onlyInB);
        EXPECT_EQ(games.onlyInA, 0);
    }
}

// A run of one nomer in which the conversion changed one game (its comment
// lost a character to the desktop code page), stored in another order on
// the mobile side: each game pairs with its own original, because the
// pairing hashes the mobile value as the desktop field holds it, and the
// change is told as one change, not as a difference. A game of the run whose
// comment is the desktop's text already ("caf?") pairs with its own too.
// The same with comments of 300000 letters more, read in pieces on both
// sides (the mobile text is 600 KB of UTF-8) and paired by their digests,
// each shown by its first 60 characters.
TEST(RecordPairing, AGameOfARunChangedByTheConversionPairsWithItsOwnOriginalAndIsOneChange) {
    for (const std::string& tail : {std::string(), std::string(" || replace(hex(zeroblob(150000)), '0', 'я')")}) {
        SCOPED_TRACE(tail.empty() ? "short comments" : "long comments");
        const std::string rows[] = {
            "(5, 1, 2, 1, 1, X'0101', 'café'" + tail + ", 0, 20240101, 1, 1, 1)",
            "(5, 3, 4, 1, 1, X'0202', 'вторая'" + tail + ", 0, 20240102, 2, 1, 1)",
            "(5, 1, 2, 1, 1, X'0101', 'caf?'" + tail + ", 0, 20240103, 1, 1, 1)",
            "(6, 1, 1, 1, 1, X'06', 'та же'" + tail + ", 0, 20240104, 1, 1, 1)",
        };
        const auto file = [&](const std::vector<int>& order) {
            std::string sql;
            for (int i : order) sql += "INSERT INTO BParty VALUES " + rows[i] + ";";
            return sql + "INSERT INTO P_name VALUES (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров'), (4, 'Орлов');"
                         "INSERT INTO Event VALUES (1, 'Турнир'); INSERT INTO Site VALUES (1, 'Москва');";
        };
        TempDir dir;
        const std::string mobile = dir.File("changed.bbpn");
        WriteMobileFile(mobile, file({0, 1, 2, 3}));
        const std::string desktop = Convert(ConversionDirection::AndroidToWindows, mobile);

        for (const std::vector<int>& order : {std::vector<int>{2, 1, 0, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}}) {
            SCOPED_TRACE(::testing::PrintToString(order));
            const std::string reordered = dir.File("reordered.bbpn");
            std::filesystem::remove(reordered);
            WriteMobileFile(reordered, file(order));
            CollectedReport report;
            VerifyFiles(desktop, reordered, DesktopSide::A, report);
            const std::vector<std::string> lines = Lines(report);
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_EQ(lines[0].rfind("BParty nomer 5", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find(": поле kom_name изменено при конвертации: "), std::string::npos) << lines[0];
            if (tail.empty()) {
                EXPECT_NE(lines[0].find("A \"caf?\" | B \"café\""), std::string::npos) << lines[0];
            } else {
                std::string ya56;
                for (int i = 0; i < 56; ++i) ya56 += "я";
                EXPECT_NE(lines[0].find("A \"caf?" + ya56 + "\"... | B \"café" + ya56 + "\"..."), std::string::npos)
                    << lines[0];
            }
            const TableSummary& games = report.Tables()[0];
            EXPECT_EQ(games.changed, 1);
            EXPECT_EQ(games.different, 0);
            EXPECT_EQ(games.equal, 3);
            EXPECT_EQ(games.onlyInA + games.onlyInB, 0);
        }
    }
}

}  // namespace
