/*
 * Checks the verification end to end on real files: a mobile file is filled by plain SQL,
 * converted by the real job, and the pair is handed to VerifyFiles. The fixture prepares that pair
 * before each test, and a test then edits the mobile file alone, so the desktop file still holds
 * the old values and the expected differences are known in advance. Results are read from a
 * collecting report as text lines and per-table counts, or from the JSON and text reports written
 * to disk. Tables are addressed by index in the order BParty, p_name, Event, Site.
 */
#include "verify/Verifier.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

#include "VerifyTestSupport.h"
#include "verify/VerifyTexts.h"

namespace {

using baselift::ConversionDirection;
using baselift::verify::CollectedReport;
using baselift::verify::DesktopSide;
using baselift::verify::DifferenceKind;
using baselift::verify::DifferenceLine;
using baselift::verify::TableSummary;
using baselift::verify::VerifyFiles;
using testing_support::Convert;
using testing_support::MobileSql;
using testing_support::TempDir;
using testing_support::WriteMobileFile;

// A mobile file with what the conversion has to get right: a null and a
// duplicate nomer, every field null in one game, the extremes of each
// integer field, comments with trailing blanks, with a character only the
// code page's upper half holds and of blanks only, empty and non-empty
// BLOBs, a name of digits (stored as an INTEGER), a name as long as the
// desktop field, a name ending in a line break, an empty name. (Values the
// desktop file cannot hold as they are: ValueChangeTest.)
const char* kMobileRows = R"SQL(
INSERT INTO BParty (nomer) VALUES (NULL);
INSERT INTO BParty VALUES (1, 10, 20, 1, 1, X'0102030405', 'Хорошая партия  ', 123, 20240229, 2, 1, 3);
INSERT INTO BParty VALUES (1, 11, 21, 1, 2, X'', 'Комментарий €', -5, 20240301, 0, 2, 0);
INSERT INTO BParty VALUES (4294967295, 65535, 0, 65535, 0, zeroblob(300), '   ', -9223372036854775808,
                           4294967295, 255, 65535, 255);
INSERT INTO BParty VALUES (7, 1, 2, 2, 3, NULL, NULL, 9223372036854775807, 0, 1, 0, 1);
INSERT INTO P_name VALUES (1, 'Иванов'), (2, '1990'), (4, 'Петров' || char(10)),
                          (3, 'Д' || substr(hex(zeroblob(80)), 1, 149));
INSERT INTO Event VALUES (1, 'Турнир'), (2, 'Кубок'), (3, '  ');
INSERT INTO Site VALUES (1, 'Москва'), (2, 'Казань'), (3, 'Сочи');
)SQL";

class VerifierTest : public ::testing::Test {
protected:
    // The rows must be in place before Convert runs: desktop_ is the path of a conversion made at
    // this moment, and later SQL on mobile_ does not reach it.
    void SetUp() override {
        mobile_ = dir_.File("games.bbpn");
        WriteMobileFile(mobile_, kMobileRows);
        desktop_ = Convert(ConversionDirection::AndroidToWindows, mobile_);
    }

    // The desktop path comes first whichever side it is; `side` alone decides whether the report
    // calls it A or B. A new report for each call keeps the counts of two runs apart.
    CollectedReport Verify(const std::string& desktop, const std::string& mobile,
                           DesktopSide side = DesktopSide::A) {
        CollectedReport report;
        VerifyFiles(desktop, mobile, side, report);
        return report;
    }

    // Comparing whole lines rather than their number makes a failed expectation print what was
    // reported, and pins the order of the differences too.
    static std::vector<std::string> Lines(const CollectedReport& r) {
        std::vector<std::string> out;
        for (const auto& d : r.Differences()) out.push_back(DifferenceLine(d));
        return out;
    }

    TempDir dir_;
    std::string mobile_, desktop_;
};

TEST_F(VerifierTest, AConvertedPairMatchesInBothDirectionsAndInEitherOrder) {
    const CollectedReport toDesktop = Verify(desktop_, mobile_);
    EXPECT_EQ(Lines(toDesktop), std::vector<std::string>{});
    EXPECT_TRUE(toDesktop.AllMatch());
    // An assertion, not an expectation, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(toDesktop.Tables().size(), 4u);
    const TableSummary& games = toDesktop.Tables()[0];
    EXPECT_EQ(games.table, "BParty");
    // Five games: the null nomer, 1 twice, 4294967295 and 7. The two games numbered 1 differ in
    // their fields, so all five count as equal only if records sharing a key are paired correctly.
    EXPECT_EQ(games.inA, 5);
    EXPECT_EQ(games.inB, 5);
    EXPECT_EQ(games.equal, 5);
    EXPECT_EQ(toDesktop.Tables()[1].equal, 4);
    EXPECT_EQ(toDesktop.Tables()[3].equal, 3);

    // Back to the mobile edition from a copy of the desktop file.
    const std::string copy = dir_.File("copy.bbp");
    // The destination path is worked out from the source path, so a source under another name
    // gives the way back a destination of its own.
    std::filesystem::copy_file(desktop_, copy);
    const std::string mobileAgain = Convert(ConversionDirection::WindowsToAndroid, copy);
    const CollectedReport toMobile = Verify(copy, mobileAgain, DesktopSide::B);
    EXPECT_EQ(Lines(toMobile), std::vector<std::string>{});
    EXPECT_TRUE(toMobile.AllMatch());
    EXPECT_EQ(toMobile.Tables()[0].inB, 5);  // B is the desktop file here
}

TEST_F(VerifierTest, OneChangedBlobByteOneRenamedPlayerAndOneMissingSiteAreExactlyThreeDifferences) {
    // SQLite's || yields text, hence the CAST back to a BLOB. The new value keeps the length of
    // 300 and differs only in its last byte, at offset 299; the report starts 4 bytes earlier, at
    // 295, and so shows the five bytes that remain.
    MobileSql(mobile_,
              "UPDATE BParty SET Pos_mas = CAST(zeroblob(299) || X'01' AS BLOB) WHERE nomer = 4294967295;"
              "UPDATE P_name SET Name = 'Сидоров' WHERE Code = 1;"
              "DELETE FROM Site WHERE Code = 2;");
    const CollectedReport r = Verify(desktop_, mobile_);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "BParty nomer 4294967295: поле pos_mas различается: A длина 300, с байта 295: 0000000000 | "
                            "B длина 300, с байта 295: 0000000001",
                            "p_name code 1: поле name различается: A \"Иванов\" | B \"Сидоров\"",
                            "Site code 2: есть только в A",
                        }));
    EXPECT_FALSE(r.AllMatch());
    // A changed record counts as different and no longer as equal (4 + 1 = 5), while the deleted
    // site lowers only the mobile count, from 3 to 2.
    EXPECT_EQ(r.Tables()[0].different, 1);
    EXPECT_EQ(r.Tables()[0].equal, 4);
    EXPECT_EQ(r.Tables()[1].different, 1);
    EXPECT_EQ(r.Tables()[3].onlyInA, 1);
    EXPECT_EQ(r.Tables()[3].inB, 2);

    // The same pair named the other way round swaps the sides.
    const CollectedReport swapped = Verify(desktop_, mobile_, DesktopSide::B);
    // Only the letters and the values change places; the lines keep their order by table and key.
    EXPECT_EQ(Lines(swapped)[2], "Site code 2: есть только в B");
    EXPECT_EQ(Lines(swapped)[1], "p_name code 1: поле name различается: A \"Сидоров\" | B \"Иванов\"");
}

TEST_F(VerifierTest, ValuesTheConversionCouldNotHaveWrittenDiffer) {
    // A game added to the mobile file, a null against a number, a longer
    // name that does not begin with the desktop's, a text with control
    // characters shown escaped.
    MobileSql(mobile_,
              "INSERT INTO BParty (nomer) VALUES (8);"
              "UPDATE BParty SET rnd = NULL WHERE nomer = 7;"
              "UPDATE P_name SET Name = 'Е' || substr(Name, 2) || 'хвост' WHERE Code = 3;"
              "UPDATE Event SET Name = 'Кубок' || char(27) || '[31m' || char(10) || 'x' WHERE Code = 2;");
    const CollectedReport r = Verify(desktop_, mobile_);
    const auto lines = Lines(r);
    ASSERT_EQ(lines.size(), 4u);
    // For a number, null and 0 are different values, unlike a BLOB, where null and empty are
    // equal.
    EXPECT_EQ(lines[0], "BParty nomer 7: поле rnd различается: A 0 | B null");
    EXPECT_EQ(lines[1], "BParty nomer 8: есть только в B");
    // rfind with position 0 tests only the beginning of the line; the long names are cut in the
    // report, so the rest is checked by the mark of shortening.
    EXPECT_EQ(lines[2].rfind("p_name code 3: поле name различается: A \"Д", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("\"..."), std::string::npos) << lines[2];  // shortened
    EXPECT_EQ(lines[3], "Event code 2: поле name различается: A \"Кубок\" | B \"Кубок\\u001B[31m\\nx\"");
}

TEST_F(VerifierTest, PlayersTheDesktopTableRefusesAreReportedAsRejectedWithTheReason) {
    const std::string source = dir_.File("dupes.bbpn");
    WriteMobileFile(source,
                    "INSERT INTO P_name VALUES (17, 'Иванов'), (20, 'Иванов  '), (5, 'Карпов');"
                    "INSERT INTO Site VALUES (1, 'Москва');");
    testing_support::RecordingJobUi ui;
    // Convert copies its recorded messages into `ui` once the job has completed. They serve this
    // test only: VerifyFiles gets just the two paths and has to find the reason for a rejection in
    // the files.
    const std::string desktop = Convert(ConversionDirection::AndroidToWindows, source, &ui);
    ASSERT_EQ(ui.Of("skipped").size(), 1u);  // the job skipped the second Иванов
    // A code the desktop field cannot hold, as a mobile file may have it.
    MobileSql(source, "INSERT INTO P_name VALUES (70000, 'Широв');");

    const CollectedReport r = Verify(desktop, source, DesktopSide::B);
    EXPECT_EQ(Lines(r), (std::vector<std::string>{
                            "p_name code 20: есть только в мобильном файле: отклонён таблицей настольной версии: в таблице "
                            "настольной версии уже есть его имя, с кодом 17",
                            "p_name code 70000: есть только в мобильном файле: отклонён таблицей настольной версии: его код "
                            "70000 вне диапазона поля настольной версии от 0 до 65535",
                        }));
    // Rejected players are listed but do not spoil the verdict. They are counted in onlyInA as
    // well as in rejected, and codes 5 and 17 are the two equal ones.
    EXPECT_TRUE(r.AllMatch());
    EXPECT_EQ(r.Tables()[1].rejected, 2);
    EXPECT_EQ(r.Tables()[1].onlyInA, 2);
    EXPECT_EQ(r.Tables()[1].equal, 2);

    // A player missing for no reason the desktop gives is a difference.
    MobileSql(source, "INSERT INTO P_name VALUES (6, 'Таль');");
    const CollectedReport missing = Verify(desktop, source, DesktopSide::B);
    EXPECT_FALSE(missing.AllMatch());
    EXPECT_EQ(Lines(missing).back(), "p_name code 70000: есть только в мобильном файле: отклонён таблицей настольной "
                                     "версии: его код 70000 вне диапазона поля настольной версии от 0 до 65535");
    EXPECT_EQ(Lines(missing)[0], "p_name code 6: есть только в A");
}

TEST_F(VerifierTest, JsonIsOneObjectWithTheDifferencesAndTheCounts) {
    MobileSql(mobile_, "DELETE FROM Event WHERE Code = 1;");
    const std::string path = dir_.File("report.json");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    baselift::verify::JsonReport report(out);
    VerifyFiles(desktop_, mobile_, DesktopSide::A, report);
    // Closing flushes the buffered output before the file is read. The report object is still
    // alive here, so the JSON has to be complete when VerifyFiles returns, not when the report is
    // destroyed.
    std::fclose(out);

    const auto j = nlohmann::json::parse(testing_support::ReadAll(path));
    EXPECT_EQ(j["a"]["edition"], "desktop");
    EXPECT_EQ(j["b"]["path"], mobile_);
    ASSERT_EQ(j["differences"].size(), 1u);
    EXPECT_EQ(j["differences"][0]["kind"], "only_in_a");
    EXPECT_EQ(j["differences"][0]["table"], "Event");
    // The key is a string in the JSON, even for a numeric code.
    EXPECT_EQ(j["differences"][0]["key"], "1");
    EXPECT_EQ(j["tables"][2]["only_in_a"], 1);
    EXPECT_EQ(j["tables"][2]["in_b"], 2);
    EXPECT_EQ(j["equal"], false);
}

TEST_F(VerifierTest, TextReportEndsWithTheCountsAndTheVerdict) {
    const std::string path = dir_.File("report.txt");
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    baselift::verify::TextReport report(out);
    VerifyFiles(desktop_, mobile_, DesktopSide::A, report);
    std::fclose(out);
    const std::string text = testing_support::ReadAll(path);
    // The blanks are part of the expectation, so a changed column width fails here too.
    EXPECT_NE(text.find("BParty     5          5          5          0"), std::string::npos) << text;
    // The extra 1 is the final line break: the text must end with the verdict and nothing after
    // it.
    EXPECT_EQ(text.substr(text.size() - std::string(baselift::verify::texts::kAllRecordsMatch).size() - 1),
              std::string(baselift::verify::texts::kAllRecordsMatch) + "\n");
}

TEST_F(VerifierTest, UnreadableFilesAreErrorsNamingTheFile) {
    CollectedReport r;
    EXPECT_THROW(VerifyFiles(dir_.File("missing.bbp"), mobile_, DesktopSide::A, r), std::exception);
    // EXPECT_THROW would not give access to the message, hence the try block. FAIL returns from
    // the test instead of throwing, so the handler below does not catch it.
    try {
        VerifyFiles(desktop_, dir_.File("missing.bbpn"), DesktopSide::A, r);
        FAIL() << "a missing mobile file verified";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bbpn"), std::string::npos) << e.what();
    }
    // SQLite's default open mode creates a missing database, which would leave an empty file
    // behind after a mistyped path.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.bbpn")));  // never created
}

}  // namespace
