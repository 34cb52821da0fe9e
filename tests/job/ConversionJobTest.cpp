#include "job/ConversionJob.h"
#include "mobile/MobileStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "tests/TempDir.h"
#include "InMemoryDesktopStore.h"
#include "RecordingJobUi.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace {

using baselift::ConversionDirection;
using baselift::ConversionJob;
using baselift::FieldValue;
using testing_support::InMemoryDesktopStore;
using testing_support::RecordingJobUi;
using testing_support::Row;
using testing_support::TempDir;

constexpr auto kToMobile = ConversionDirection::WindowsToAndroid;
constexpr auto kToDesktop = ConversionDirection::AndroidToWindows;

FieldValue Int(int64_t v) { return FieldValue::Integer(v); }
FieldValue Text(std::u16string v) { return FieldValue::Text(std::move(v)); }

Row Game(std::optional<int64_t> nomer, std::u16string comment, std::optional<baselift::Bytes> pos) {
    Row r;
    if (nomer) r["nomer"] = Int(*nomer);
    r["w_name"] = Int(1);
    r["b_name"] = Int(2);
    r["event_name"] = Int(3);
    r["site_name"] = Int(4);
    r["data"] = Int(20240229);
    r["rnd"] = Int(5);
    r["result"] = Int(2);
    r["info"] = Int(255);
    r["rasmer"] = Int(-7);
    r["kom_name"] = Text(std::move(comment));
    if (pos) r["pos_mas"] = FieldValue::Blob(*pos);
    return r;
}

Row Name(int64_t code, std::u16string name) { return {{"code", Int(code)}, {"name", Text(std::move(name))}}; }

// Rows of a mobile table as "v1|v2|..." of quote() of every column, in rowid order.
std::vector<std::string> MobileRows(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> out;
    {
        baselift::SqliteStatement s(db, "SELECT * FROM " + table + " ORDER BY rowid");
        while (s.Step()) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s.get()); ++i) {
                sqlite3_stmt* q = nullptr;
                sqlite3_prepare_v2(db, "SELECT quote(?)", -1, &q, nullptr);
                sqlite3_bind_value(q, 1, sqlite3_column_value(s.get(), i));
                sqlite3_step(q);
                row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
                sqlite3_finalize(q);
            }
            out.push_back(row);
        }
    }
    sqlite3_close(db);
    return out;
}

void ExecOn(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    baselift::ExecSql(db, sql);
    sqlite3_close(db);
}

class ConversionJobTest : public ::testing::Test {
protected:
    std::string Replace(const std::string& d) {
        return "ask|Запрос на замену данных в файле|Файл \"" + d +
               "\" существует. \n\rХотите очистить его и поместить туда данные?";
    }
    ConversionJob::Outcome Run(ConversionDirection dir, const std::string& source) {
        ConversionJob job(mobile_, desktop_, ui_);
        return job.Run(dir, source);
    }

    TempDir dir_;
    baselift::MobileStore mobile_;
    InMemoryDesktopStore desktop_;
    RecordingJobUi ui_;
};

TEST(DestinationPath, DerivedFromTheSourceTextAlone) {
    struct Case {
        ConversionDirection dir;
        std::string source, destination;
    } cases[] = {
        {kToMobile, "/d/games.bbp", "/d/games.bbpn"},
        {kToMobile, "/d/games", "/d/gamesn"},
        {kToDesktop, "/d/games.bbpn", "/d/games.bbp"},
        {kToDesktop, "/d/games.db", "/d/games.d"},        // whatever the last character is
        {kToDesktop, "/d/партии.бд", "/d/партии.б"},       // a character, not a byte
        {kToDesktop, "x", ""},
        // Names that are not valid UTF-8 lose their last byte, never more.
        {kToDesktop, "/d/g.bbp\xd0", "/d/g.bbp"},                  // a lead byte without its continuation
        {kToDesktop, "/d/g\x80\x80\x80\x80", "/d/g\x80\x80\x80"},   // continuation bytes without a lead
        {kToDesktop, "/d/g\xd0\xbf\xbf", "/d/g\xd0\xbf"},           // more continuation bytes than announced
        {kToDesktop, "/d/g\xf0\x9f\x98\x80", "/d/g"},              // a whole four-byte character
    };
    for (const auto& c : cases) EXPECT_EQ(baselift::DestinationPath(c.dir, c.source), c.destination) << c.source;
}

TEST_F(ConversionJobTest, EmptySourceBoxDoesNothing) {
    EXPECT_EQ(Run(kToMobile, ""), ConversionJob::Outcome::NothingToDo);
    EXPECT_TRUE(ui_.calls.empty());
    EXPECT_EQ(desktop_.templatesWritten, 0);
}

TEST_F(ConversionJobTest, DecliningTheReplaceQuestionChangesNothing) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    testing_support::WriteAll(destination, "precious");
    ui_.answerYes = false;

    EXPECT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Declined);
    EXPECT_EQ(ui_.calls, (std::vector<std::string>{"pos|0", Replace(destination)}));
    EXPECT_EQ(testing_support::ReadAll(destination), "precious");
    EXPECT_FALSE(mobile_.IsOpen());
    EXPECT_FALSE(desktop_.open);
}

TEST_F(ConversionJobTest, ToMobileCopiesEveryTableAndTalksToTheWindowAsSpecified) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    testing_support::WriteAll(source, "desktop");
    testing_support::WriteAll(destination, "old content");  // replaced whole
    desktop_.tables["bparty"].rows = {Game(20, u"вторая\r\n", baselift::Bytes{1, 2}),
                                      Game(std::nullopt, u"", std::nullopt), Game(10, u"первая", baselift::Bytes{})};
    desktop_.tables["p_name"].rows = {Name(2, u"Петров"), Name(1, u"Иванов")};
    desktop_.tables["event"].rows = {Name(7, u"Кубок")};
    desktop_.tables["site"].rows = {};

    ASSERT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Completed);

    EXPECT_EQ(ui_.calls, (std::vector<std::string>{
                             "pos|0", Replace(destination), "edit2|" + destination, "disable",
                             "caption|Baselift - копируем базу партий", "max|3",
                             "pos|1", "events", "pos|2", "events", "pos|3", "events",
                             "caption|Baselift - копируем список игроков", "max|2", "pos|0",
                             "pos|1", "events", "pos|2", "events",
                             "caption|Baselift - копируем список турниров", "max|1", "pos|0", "pos|1", "events",
                             "caption|Baselift - копируем список мест", "max|0", "pos|0",
                             "enable", "info|Сообщение|Конвертация закончена.", "shell|" + destination,
                             "caption|Baselift"}));

    // Games in the desktop index order of nomer (null first), nulls as NULL.
    EXPECT_EQ(MobileRows(destination, "BParty"),
              (std::vector<std::string>{
                  "NULL|1|2|3|4|NULL|''|-7|20240229|2|5|255",
                  "10|1|2|3|4|X''|'первая'|-7|20240229|2|5|255",
                  "20|1|2|3|4|X'0102'|'вторая'|-7|20240229|2|5|255"}));
    EXPECT_EQ(MobileRows(destination, "P_name"), (std::vector<std::string>{"1|'Иванов'", "2|'Петров'"}));
    EXPECT_EQ(MobileRows(destination, "Event"), (std::vector<std::string>{"7|'Кубок'"}));
    EXPECT_TRUE(MobileRows(destination, "Site").empty());
    EXPECT_FALSE(mobile_.IsOpen());
    EXPECT_FALSE(desktop_.open);
    EXPECT_TRUE(desktop_.openedForReading);  // the source is only read
}

TEST_F(ConversionJobTest, ToDesktopCopiesGamesInNomerOrderAndReportsRejectedPlayers) {
    const std::string source = dir_.File("games.bbpn");
    const std::string destination = dir_.File("games.bbp");
    schema::WriteEmptyMobileFile(source);
    ExecOn(source,
           "INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) VALUES (30, 1, 'c', x'AA'), (NULL, 2, NULL, NULL),"
           " (10, 3, 'a', x'');"
           // A file written elsewhere: its index on Code is gone, and a name
           // carries a trailing space that reading trims away.
           "DROP INDEX IndexCodeN;"
           "INSERT INTO P_name VALUES (17, 'Иванов'), (18, 'Петров'), (17, 'Сидоров'), (19, 'Иванов '), (20, NULL);"
           "INSERT INTO Event VALUES (1, 'Кубок'), (2, 'Турнир');"
           "INSERT INTO Site VALUES (5, 'Москва');");

    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);

    // Two players the desktop table cannot both hold: the later one is reported
    // as code, space, name; every other player is copied.
    EXPECT_EQ(ui_.Of("message"), (std::vector<std::string>{"17 Сидоров", "19 Иванов"}));
    EXPECT_FALSE(desktop_.open);  // closed at the end
    EXPECT_FALSE(desktop_.openedForReading);
    const auto& players = desktop_.tables["p_name"].rows;
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].at("name"), Text(u"Иванов"));
    EXPECT_EQ(players[1].at("code"), Int(18));
    EXPECT_EQ(players[2].at("code"), Int(20));
    EXPECT_EQ(players[2].count("name"), 0u);  // null stays null

    const auto& games = desktop_.tables["bparty"].rows;
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].count("nomer"), 0u);
    EXPECT_EQ(games[0].count("pos_mas"), 0u);
    EXPECT_EQ(games[0].count("kom_name"), 0u);
    EXPECT_EQ(games[1].at("nomer"), Int(10));
    EXPECT_EQ(games[1].at("pos_mas"), FieldValue::Blob({}));  // zero bytes, not null
    EXPECT_EQ(games[2].at("nomer"), Int(30));
    EXPECT_EQ(games[2].at("pos_mas"), FieldValue::Blob({0xAA}));
    EXPECT_EQ(desktop_.tables["event"].rows.size(), 2u);
    EXPECT_EQ(desktop_.tables["site"].rows.size(), 1u);

    // Progress counts rejected players too; the events maximum comes from Last/RecNo.
    EXPECT_EQ(ui_.Of("max"), (std::vector<std::string>{"3", "5", "2", "1"}));
    EXPECT_EQ(ui_.Of("info"), (std::vector<std::string>{"Сообщение|Конвертация закончена."}));
    EXPECT_EQ(ui_.calls.back(), "caption|Baselift");
}

TEST_F(ConversionJobTest, EmptySourceTablesStillReachTheCompletionBox) {
    const std::string source = dir_.File("empty.bbpn");
    schema::WriteEmptyMobileFile(source);
    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);
    EXPECT_EQ(ui_.Of("max"), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(ui_.Of("info").size(), 1u);
    EXPECT_EQ(ui_.Of("shell"), (std::vector<std::string>{dir_.File("empty.bbp")}));
}

TEST_F(ConversionJobTest, ToMobileFromMissingSourceWritesTheTemplateThenFailsOnTheDesktopStore) {
    const std::string source = dir_.File("missing.bbp");
    try {
        Run(kToMobile, source);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Database file '" + source + "' does not exist");
    }
    EXPECT_EQ(MobileRows(source + "n", "BParty").size(), 0u);  // the empty template is there
    EXPECT_TRUE(ui_.Of("disable").empty());                    // controls never disabled
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_EQ(ui_.Of("edit2"), (std::vector<std::string>{source + "n"}));
}

TEST_F(ConversionJobTest, ToDesktopFromMissingSourceIsRefusedAsNoMobileDatabase) {
    const std::string source = dir_.File("missing.bbpn");
    try {
        Run(kToDesktop, source);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "'" + source +
                                             "': table BParty is missing (and 3 more differences); this is not a "
                                             "mobile-edition database");
    }
    EXPECT_EQ(desktop_.templatesWritten, 1);
    EXPECT_TRUE(std::filesystem::exists(source));  // SQLite created it empty, as the store opens
    EXPECT_TRUE(ui_.Of("disable").empty());
}

TEST_F(ConversionJobTest, MobileRejectionWhenConvertingToMobileEndsTheJob) {
    const std::string source = dir_.File("dup.bbp");
    testing_support::WriteAll(source, "desktop");
    desktop_.tables["p_name"].uniqueFields.clear();  // a damaged source holding a name twice
    desktop_.tables["p_name"].rows = {Name(1, u"Иванов"), Name(2, u"Иванов"), Name(3, u"Петров")};

    try {
        Run(kToMobile, source);
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: P_name.Name");
    }
    EXPECT_EQ(ui_.calls.back(), "enable");  // controls back, no completion box, caption of the phase kept
    EXPECT_EQ(ui_.Of("caption").back(), "Baselift - копируем список игроков");
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_TRUE(mobile_.IsOpen());  // stays open until the next Start
    mobile_.Close();
    EXPECT_EQ(MobileRows(source + "n", "P_name"), (std::vector<std::string>{"1|'Иванов'"}));  // posted before the failure
}

TEST_F(ConversionJobTest, FailedEventResumesNotificationsAndTheNextJobClosesTheStores) {
    const std::string source = dir_.File("ev.bbpn");
    schema::WriteEmptyMobileFile(source);
    // The second event cannot enter the desktop table (its file lost the index on Code).
    ExecOn(source, "DROP INDEX IndexCode; INSERT INTO Event VALUES (1, 'A'), (1, 'B');");
    EXPECT_THROW(Run(kToDesktop, source), std::exception);
    EXPECT_EQ(ui_.calls.back(), "enable");
    EXPECT_TRUE(desktop_.open);
    EXPECT_EQ(desktop_.tables["event"].rows.size(), 1u);

    // The next Start begins by closing both stores.
    ui_.calls.clear();
    ui_.answerYes = false;
    EXPECT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Declined);
    EXPECT_FALSE(desktop_.open);
    EXPECT_FALSE(mobile_.IsOpen());
}

TEST_F(ConversionJobTest, FailureReportingARejectedPlayerEndsTheJob) {
    const std::string source = dir_.File("bad.bbpn");
    schema::WriteEmptyMobileFile(source);
    // A code that is no integer makes both the Post and its report fail.
    ExecOn(source, "DROP INDEX IndexCodeN; INSERT INTO P_name VALUES (1, 'A'), (1, 'B');");
    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);
    EXPECT_EQ(ui_.Of("message"), (std::vector<std::string>{"1 B"}));

    ExecOn(source, "UPDATE P_name SET Code = 'x' WHERE Name = 'B'");
    ui_.calls.clear();
    EXPECT_THROW(Run(kToDesktop, source), std::exception);
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_EQ(ui_.calls.back(), "enable");
}

}  // namespace
