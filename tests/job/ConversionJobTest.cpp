/*
 * Runs whole conversion jobs in both directions and checks what they leave behind: the returned
 * outcome, the files in the folder, the copied rows and the calls made to the window. The mobile
 * side is a real SQLite file in a temporary folder, while desktop rows live in an in-memory store,
 * so a .bbp file on disk serves just to be recognised as a desktop source. A test prepares the
 * source and perhaps an old destination, runs the job, then compares the recorded calls and reads
 * the result back. The result is built beside the destination as "<destination>.partial" and put
 * in place at the end, so the failure and stop tests check that the old destination is untouched
 * and the partial file keeps the rows copied so far.
 */
#include "job/ConversionJob.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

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
using testing_support::WriteFakeDesktopFile;

// The direction decides how the destination name is made: towards mobile "games.bbp" gains an "n",
// towards desktop "games.bbpn" loses its last character.
constexpr auto kToMobile = ConversionDirection::WindowsToAndroid;
constexpr auto kToDesktop = ConversionDirection::AndroidToWindows;

FieldValue Int(int64_t v) { return FieldValue::Integer(v); }
FieldValue Text(std::u16string v) { return FieldValue::Text(std::move(v)); }

// A null field is an absent key, not a stored null, so nomer and pos_mas are left out when the
// optional is empty. An empty Bytes still makes a blob of zero bytes, which must stay distinct
// from null through a conversion. The constants differ for nearly every column, so values landing
// in the wrong column show up in the row comparison.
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

// Serves both p_name and event, whose rows have the same two fields.
Row Name(int64_t code, std::u16string name) { return {{"code", Int(code)}, {"name", Text(std::move(name))}}; }

// Rows of a mobile table as "v1|v2|..." of quote() of every column, in rowid order.
std::vector<std::string> MobileRows(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    // Opened read-only, so a missing destination is not created as an empty database by the act of
    // checking it.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::string> out;
    {
        // The inner block ends the statement's life before sqlite3_close, which refuses to close a
        // connection that still has unfinalized statements. The table name is pasted into the SQL,
        // so callers must pass a plain identifier.
        baselift::SqliteStatement s(db, "SELECT * FROM " + table + " ORDER BY rowid");
        while (s.Step()) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s.get()); ++i) {
                sqlite3_stmt* q = nullptr;
                // quote() renders a value as an SQL literal, which keeps apart what plain text
                // would merge: NULL, '' for empty text and X'' for an empty blob.
                sqlite3_prepare_v2(db, "SELECT quote(?)", -1, &q, nullptr);
                // sqlite3_column_value returns an unprotected value, which SQLite allows to be
                // handed straight to sqlite3_bind_value. It is valid until the outer statement
                // steps again, so the inner query runs to its end within this pass.
                sqlite3_bind_value(q, 1, sqlite3_column_value(s.get(), i));
                sqlite3_step(q);
                if (i > 0) row += '|';
                row += reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                sqlite3_finalize(q);
            }
            out.push_back(row);
        }
    }
    sqlite3_close(db);
    return out;
}

// Opens the file for writing, does the SQL and closes again, so that no connection of the test is
// left holding the file when the job starts.
void ExecOn(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    baselift::ExecSql(db, sql);
    sqlite3_close(db);
}

// GoogleTest builds a new fixture object for each test, so folder, stores and recorded calls start
// fresh. Within one test they are shared by successive jobs, which is why tests that run twice
// clear ui_.calls in between when they check the second run's calls.
class ConversionJobTest : public ::testing::Test {
protected:
    // The recorded form of the replace question for destination d: kind, caption and text joined
    // by "|". The "\n\r" order is part of the expected text and must match the job's byte for
    // byte.
    std::string Replace(const std::string& d) {
        return "ask|Запрос на замену данных в файле|Файл \"" + d +
               "\" существует. \n\rХотите очистить его и поместить туда данные?";
    }
    // The job object is gone when this returns, and its PartialPath with it. Tests that need that
    // path after a stop or an exception, or that use another window, build the job themselves.
    ConversionJob::Outcome Run(ConversionDirection dir, const std::string& source) {
        ConversionJob job(mobile_, desktop_, ui_);
        return job.Run(dir, source);
    }

    // The names in the test folder, to show that a job created or left nothing.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // The listing does not descend into subfolders: a folder shows up as one name and its
        // contents must be checked separately.
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            names.insert(e.path().filename().string());
        return names;
    }

    // Declared first and therefore destroyed last, after mobile_ has gone and can no longer hold a
    // file open in the folder.
    TempDir dir_;
    baselift::MobileStore mobile_;
    InMemoryDesktopStore desktop_;
    RecordingJobUi ui_;
};

// Pure text work, so it needs neither the fixture nor existing files. Towards desktop one whole
// UTF-8 character is removed: the final Cyrillic letter of ".бд" takes two bytes with it, the
// four-byte character takes four. Malformed endings lose one byte, and the one-character name "x"
// becomes empty.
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

// The job returns before it touches the window: not even the progress reset "pos|0" that the other
// outcomes start with is recorded.
TEST_F(ConversionJobTest, EmptySourceBoxDoesNothing) {
    EXPECT_EQ(Run(kToMobile, ""), ConversionJob::Outcome::NothingToDo);
    EXPECT_TRUE(ui_.calls.empty());
    EXPECT_EQ(desktop_.templatesWritten, 0);
}

// The question comes after the progress reset and before "disable", so a refusal leaves the
// controls as they were and needs no "enable". The folder listing shows that no partial file was
// begun either.
TEST_F(ConversionJobTest, DecliningTheReplaceQuestionChangesNothing) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    testing_support::WriteAll(destination, "precious");
    ui_.answerYes = false;

    EXPECT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Declined);
    EXPECT_EQ(ui_.calls, (std::vector<std::string>{"pos|0", Replace(destination)}));
    EXPECT_EQ(testing_support::ReadAll(destination), "precious");
    EXPECT_EQ(Names(), (std::set<std::string>{"games.bbp", "games.bbpn"}));
    EXPECT_FALSE(mobile_.IsOpen());
    EXPECT_FALSE(desktop_.open);
}

TEST_F(ConversionJobTest, ToMobileCopiesEveryTableAndTalksToTheWindowAsSpecified) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    testing_support::WriteAll(destination, "old content");  // replaced whole
    // Rows are stored out of order as 20, null, 10 and expected back as null, 10, 20. The line
    // break after the first comment is expected to be trimmed, and the three pos_mas values cover
    // bytes, null and an empty blob.
    desktop_.tables["bparty"].rows = {Game(20, u"вторая\r\n", baselift::Bytes{1, 2}),
                                      Game(std::nullopt, u"", std::nullopt), Game(10, u"первая", baselift::Bytes{})};
    desktop_.tables["p_name"].rows = {Name(2, u"Петров"), Name(1, u"Иванов")};
    desktop_.tables["event"].rows = {Name(7, u"Кубок")};
    // An empty table still sets its caption, a maximum of 0 and the position, but has no "events"
    // call, since those come with records.
    desktop_.tables["site"].rows = {};

    ASSERT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Completed);

    // The whole conversation in order. The controls are disabled once the question is agreed to
    // and enabled before the completion box. The first table has no "pos|0" of its own because the
    // job began with one; later tables reset the position after setting their maximum. The plain
    // caption returns last.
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
    // Built under its partial name and moved into place: nothing else is left.
    EXPECT_EQ(Names(), (std::set<std::string>{"games.bbp", "games.bbpn"}));
    EXPECT_EQ(ConversionJob(mobile_, desktop_, ui_).PartialPath(), "");
}

// Of the players 17, 18, 17, 19 and 20, the second 17 clashes by code and 19 by name once its
// trailing space is trimmed, which leaves three. Games inserted as 30, null, 10 must arrive as
// null, 10, 30.
TEST_F(ConversionJobTest, ToDesktopCopiesGamesInNomerOrderAndReportsRejectedPlayers) {
    const std::string source = dir_.File("games.bbpn");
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
    // Taken after the SQL above has changed the file, so the comparison at the end covers the job
    // alone.
    const std::string sourceBytes = testing_support::ReadAll(source);

    // Rejected players do not make the job fail: it goes on to the events and sites and still
    // reports completion.
    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);

    // Two players the desktop table cannot both hold: the later one is skipped,
    // with its reason and the player it collides with; every other player is copied.
    EXPECT_EQ(ui_.Of("skipped"), (std::vector<std::string>{"17 Сидоров: повторный код (код 17 уже у игрока «Иванов»)",
                                                           "19 Иванов: повторное имя (это имя уже у игрока с кодом 17)"}));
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
    // A null arrives as a missing key, so its absence is checked with count(); at() would throw
    // here.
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
    // The source was read, never written.
    EXPECT_EQ(testing_support::ReadAll(source), sourceBytes);
    EXPECT_EQ(Names(), (std::set<std::string>{"games.bbp", "games.bbpn"}));
}

// With no records at all the four tables are still gone through, each with a maximum of 0, and the
// finished file is handed to the shell as usual.
TEST_F(ConversionJobTest, EmptySourceTablesStillReachTheCompletionBox) {
    const std::string source = dir_.File("empty.bbpn");
    schema::WriteEmptyMobileFile(source);
    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);
    EXPECT_EQ(ui_.Of("max"), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(ui_.Of("info").size(), 1u);
    EXPECT_EQ(ui_.Of("shell"), (std::vector<std::string>{dir_.File("empty.bbp")}));
}

// The kind of source is judged by what is on disk, not by its extension, and before the replace
// question. Two cases are good files given to the wrong direction, and their message points to the
// reverse one.
TEST_F(ConversionJobTest, ASourceThatIsMissingForeignOrNoDatabaseEndsTheJobBeforeAnythingIsWritten) {
    std::filesystem::create_directory(dir_.File("folder.bbpn"));
    schema::WriteEmptyMobileFile(dir_.File("mobile.bbpn"));
    WriteFakeDesktopFile(dir_.File("desktop.bbp"));
    testing_support::WriteAll(dir_.File("text.bbp"), "just some text");
    testing_support::WriteAll(dir_.File("empty.bbpn"), "");
    // "mobile.bbpn" converted to the mobile edition would go to "mobile.bbpnn";
    // "desktop.bbp" to the desktop edition to "desktop.bb".
    struct Case {
        ConversionDirection dir;
        std::string source, says;
    } cases[] = {
        {kToDesktop, "ghost.bbpn", "не существует"},
        {kToMobile, "ghost.bbp", "не существует"},
        {kToDesktop, "folder.bbpn", "— не файл"},
        {kToMobile, "mobile.bbpn", "— файл мобильной версии; конвертируйте его в обратном направлении"},
        {kToDesktop, "desktop.bbp", "— файл настольной версии; конвертируйте его в обратном направлении"},
        {kToMobile, "text.bbp", "— не база ни настольной, ни мобильной версии"},
        {kToDesktop, "empty.bbpn", "— не база ни настольной, ни мобильной версии"},
    };
    // One snapshot serves the whole loop: since no case may create or remove a file, the listing
    // must be the same after each of them.
    const std::set<std::string> before = Names();
    const std::string mobileBytes = testing_support::ReadAll(dir_.File("mobile.bbpn"));
    for (const auto& c : cases) {
        ui_.calls.clear();
        const std::string source = dir_.File(c.source);
        try {
            Run(c.dir, source);
            // ADD_FAILURE records the error and goes on, so one wrongly accepted source does not
            // hide the results of the remaining cases.
            ADD_FAILURE() << c.source << " was accepted";
        } catch (const baselift::ConversionError& e) {
            // The quoted path and the reason are searched for as one string, so the message must
            // name the source directly before saying what is wrong with it.
            EXPECT_NE(std::string(e.what()).find("\"" + source + "\" " + c.says), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ui_.calls, (std::vector<std::string>{"pos|0"}))
            << c.source;  // not even the replace question
        EXPECT_EQ(Names(), before) << c.source;
    }
    EXPECT_EQ(testing_support::ReadAll(dir_.File("mobile.bbpn")), mobileBytes);
    EXPECT_EQ(desktop_.templatesWritten, 0);
}

// The destination of a failed or stopped job: the old file untouched, the
// partial result beside it under its own name, no journal left.
void ExpectPartialKept(const std::string& destination, const std::string& oldBytes,
                       const std::string& partial) {
    EXPECT_EQ(testing_support::ReadAll(destination), oldBytes);
    EXPECT_EQ(partial, destination + ".partial");
    EXPECT_TRUE(std::filesystem::exists(partial));
    // SQLite keeps its rollback journal under this suffix. One left behind would mean an
    // unfinished transaction, which the next opening rolls back, taking copied rows with it.
    EXPECT_FALSE(std::filesystem::exists(partial + "-journal"));
}

// Unlike a player refused by the desktop table, a duplicate refused by the mobile table ends the
// job. The error must name both clashing records, the repair command, the partial file and the
// unchanged destination.
TEST_F(ConversionJobTest, MobileRejectionWhenConvertingToMobileEndsTheJobAndKeepsThePartialResult) {
    const std::string source = dir_.File("dup.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    testing_support::WriteAll(destination, "previous conversion");
    desktop_.tables["p_name"].uniqueFields.clear();  // a damaged source holding a name twice
    desktop_.tables["p_name"].rows = {Name(1, u"Иванов"), Name(2, u"Иванов"), Name(3, u"Петров")};

    // Built here rather than through Run, because PartialPath is read after the exception.
    ConversionJob job(mobile_, desktop_, ui_);
    try {
        job.Run(kToMobile, source);
        FAIL();
    } catch (const baselift::ConversionError& e) {
        // Two records of one name from a table whose index refuses that:
        // the source is damaged, and the repair that mends it is named.
        const std::string quoted = "\"" + source + "\"";
        // 2067 is SQLite's extended code for a unique constraint: the basic constraint code 19
        // plus 8 * 256.
        EXPECT_EQ(std::string(e.what()),
                  quoted + " повреждён: в таблице p_name две записи с одним кодом или именем: с кодом 1 и именем "
                           "\"Иванов\" и с кодом 2 и именем \"Иванов\", а её индексы не допускают повторов. "
                           "Восстановите его командой baselift-cli repair " +
                      quoted + " (она сохранит прежний файл как .bak) (UNIQUE constraint failed: P_name.Name, SQLite "
                               "result code 2067)\nУже скопированные записи сохранены в файле \"" +
                      destination + ".partial\"; файл \"" + destination + "\" не изменён.");
        EXPECT_EQ(e.Kind(), platform::ErrorKind::Damaged);
    }
    EXPECT_EQ(ui_.calls.back(), "enable");  // controls back, no completion box, caption of the phase kept
    EXPECT_EQ(ui_.Of("caption").back(), "Baselift - копируем список игроков");
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_FALSE(mobile_.IsOpen());  // closed, so the partial file is there to look at
    EXPECT_FALSE(desktop_.open);
    ExpectPartialKept(destination, "previous conversion", job.PartialPath());
    // The first player survives the failure of the second, and the third is not reached even
    // though nothing is wrong with it.
    EXPECT_EQ(MobileRows(job.PartialPath(), "P_name"),
              (std::vector<std::string>{"1|'Иванов'"}));  // posted before
}

// A refused record and a failed write both surface while a player is posted, but must part ways:
// the first is skipped and reported, the second ends the job with the system's error kept in Kind
// and OSError.
TEST_F(ConversionJobTest, AWriteFailureWhileCopyingPlayersIsAFailureNotARejectedPlayer) {
    const std::string source = dir_.File("games.bbpn");
    const std::string destination = dir_.File("games.bbp");
    schema::WriteEmptyMobileFile(source);
    ExecOn(source, "INSERT INTO P_name VALUES (1, 'A'), (2, 'B'), (3, 'C'), (4, 'D');");
    testing_support::WriteAll(destination, "the user's database");
    // With four players the two behaviours give different counts: stopping at the second leaves
    // one row, while skipping it would leave three.
    desktop_.failPostNumbers["p_name"] = 2;  // the disk fills up at the second player

    ConversionJob job(mobile_, desktop_, ui_);
    try {
        job.Run(kToDesktop, source);
        FAIL();
    } catch (const baselift::ConversionError& e) {
        EXPECT_EQ(e.Kind(), platform::ErrorKind::IO);
        EXPECT_EQ(e.OSError(), ENOSPC);
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ui_.Of("message").empty());  // no player reported as rejected
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_EQ(desktop_.tables["p_name"].rows.size(), 1u);  // the copy stopped at the failure
    ExpectPartialKept(destination, "the user's database", job.PartialPath());
}

// A window whose Stop button is pressed after `after` records.
class StoppingUi : public testing_support::RecordingJobUi {
public:
    explicit StoppingUi(int after) : after_(after) {}
    // With after = 3 the first two polls answer false and the third true, as do later ones. The
    // count equals the number of records because the job polls once after each copied record.
    bool StopRequested() override { return ++polls_ >= after_; }

private:
    int after_;
    int polls_ = 0;
};

// Five games and a stop at the third poll leave exactly three rows. Both the destination and the
// earlier partial file exist, so two questions are asked, the destination first.
TEST_F(ConversionJobTest, AStoppedJobKeepsTheRecordsCopiedSoFarBesideAnUntouchedDestination) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    for (int i = 1; i <= 5; ++i) desktop_.tables["bparty"].rows.push_back(Game(i, u"", std::nullopt));
    testing_support::WriteAll(destination, "old");
    // A partial result an earlier job left is named and, once agreed to, replaced.
    testing_support::WriteAll(destination + ".partial", "earlier partial");

    // This window stands in for ui_, which records nothing in this test.
    StoppingUi ui(3);
    ConversionJob job(mobile_, desktop_, ui);
    EXPECT_EQ(job.Run(kToMobile, source), ConversionJob::Outcome::Stopped);
    EXPECT_EQ(job.PartialPath(), destination + ".partial");
    EXPECT_EQ(ui.Of("ask"), (std::vector<std::string>{
                                 std::string(baselift::texts::kReplaceCaption) + "|Файл \"" + destination +
                                     "\" существует. \n\rХотите очистить его и поместить туда данные?",
                                 std::string(baselift::texts::kReplaceCaption) + "|Файл \"" + destination +
                                     ".partial\" существует. \n\rХотите очистить его и поместить туда данные?"}));
    EXPECT_EQ(testing_support::ReadAll(destination), "old");
    EXPECT_EQ(MobileRows(job.PartialPath(), "BParty").size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(job.PartialPath() + "-journal"));
    EXPECT_FALSE(mobile_.IsOpen());
    EXPECT_FALSE(desktop_.open);
    EXPECT_EQ(
        ui.Of("message"),
        (std::vector<std::string>{"Конвертация прервана. Уже скопированные записи сохранены в файле \"" +
                                  job.PartialPath() + "\"; файл \"" + destination + "\" не изменён."}));
    EXPECT_TRUE(ui.Of("info").empty());
    // A stopped job gives the controls back once, just as a finished or failed one does.
    EXPECT_EQ(ui.Of("enable").size(), 1u);
}

// A stop asked for while the finished result is checked: the copy polled
// no stop, the check did, and nothing may be put in place after it.
class StopDuringCheckUi : public testing_support::RecordingJobUi {
public:
    // Answers from a flag instead of counting, so the moment of the stop is set by the check
    // callback and not by the number of records.
    bool StopRequested() override { return stopAsked; }
    bool stopAsked = false;
};

TEST_F(ConversionJobTest, AStopDuringTheCheckKeepsTheOldDestinationAndThePartialResult) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    for (int i = 1; i <= 3; ++i) desktop_.tables["bparty"].rows.push_back(Game(i, u"", std::nullopt));
    testing_support::WriteAll(destination, "old");

    StopDuringCheckUi ui;
    ConversionJob job(mobile_, desktop_, ui);
    // The callback returns normally, so it is the flag alone that stops the job. It holds ui by
    // reference, which is sound because ui is declared before the job and outlives it.
    job.SetDestinationCheck([&ui](ConversionDirection, const std::string&, const std::string&, const std::string&) {
        ui.stopAsked = true;
        return std::string("checked");
    });
    EXPECT_EQ(job.Run(kToMobile, source), ConversionJob::Outcome::Stopped);
    EXPECT_EQ(testing_support::ReadAll(destination), "old");
    EXPECT_EQ(job.PartialPath(), destination + ".partial");
    // All three games are there: copying had finished, and the stop held back just the move into
    // place.
    EXPECT_EQ(MobileRows(job.PartialPath(), "BParty").size(), 3u);
    EXPECT_TRUE(ui.Of("info").empty());
    ASSERT_EQ(ui.Of("message").size(), 1u);
    // rfind with position 0 can match at the start alone, so this is a prefix test; the rest of
    // the message is checked in the previous test.
    EXPECT_EQ(ui.Of("message")[0].rfind("Конвертация прервана.", 0), 0u);
}

// Replacing a file by moving another over it would normally bring the new file's permissions and
// turn a link into a plain file. Both are checked here, first on a plain destination and then on a
// link whose target lies in another folder.
TEST_F(ConversionJobTest, AReplacedDestinationKeepsItsPermissionsAndALinkStaysALink) {
    namespace fs = std::filesystem;
    const std::string source = dir_.File("games.bbp");
    WriteFakeDesktopFile(source);
    desktop_.tables["bparty"].rows.push_back(Game(1, u"", std::nullopt));
    const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

    // A file only its owner may read.
    const std::string destination = source + "n";
    testing_support::WriteAll(destination, "old");
    fs::permissions(destination, ownerOnly);
    ASSERT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Completed);
    EXPECT_EQ(MobileRows(destination, "BParty").size(), 1u);
    // The mask drops the special bits such as set-user-id and leaves the nine read, write and
    // execute bits for comparison.
    EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all, ownerOnly);

    // A link to a file in another folder, by a relative path.
    fs::remove(destination);
    fs::create_directory(dir_.File("store"));
    const std::string target = dir_.File("store/real.bbpn");
    testing_support::WriteAll(target, "old");
    fs::permissions(target, ownerOnly);
    // A relative link target is resolved from the folder that holds the link, not from the current
    // directory, so this one leads to the target above.
    fs::create_symlink("store/real.bbpn", destination);
    ASSERT_EQ(Run(kToMobile, source), ConversionJob::Outcome::Completed);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(destination)));
    EXPECT_EQ(fs::read_symlink(destination), "store/real.bbpn");
    EXPECT_EQ(MobileRows(target, "BParty").size(), 1u);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, ownerOnly);
    EXPECT_EQ(Names(), (std::set<std::string>{"games.bbp", "games.bbpn", "store"}));
    // Names() does not look inside "store", so its single entry is counted here: no partial file
    // stayed beside the real target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("store")), fs::directory_iterator()), 1);
}

// The destination has to be a real database here, because the lock is taken by SQLite itself. The
// old bytes must survive and no partial file may remain.
TEST_F(ConversionJobTest, ADestinationThatAnotherProgramHasOpenIsNotReplaced) {
    const std::string source = dir_.File("games.bbp");
    const std::string destination = source + "n";
    WriteFakeDesktopFile(source);
    schema::WriteEmptyMobileFile(destination);
    // Read before the lock is taken: with POSIX locks, closing any descriptor of a file drops the
    // process's locks on it, so reading it later could release the lock under test.
    const std::string before = testing_support::ReadAll(destination);
    sqlite3* other = nullptr;  // another program reading the file, holding its lock
    ASSERT_EQ(sqlite3_open(destination.c_str(), &other), SQLITE_OK);
    // In exclusive locking mode the shared lock taken by the SELECT is kept after the statement
    // ends. In the normal mode it would be released at once and the job would find the file free.
    baselift::ExecSql(other, "PRAGMA locking_mode = EXCLUSIVE; SELECT count(*) FROM BParty");

    try {
        Run(kToMobile, source);
        FAIL();
    } catch (const baselift::ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("открыт в другой программе"), std::string::npos) << e.what();
        EXPECT_EQ(e.Kind(), platform::ErrorKind::Locked);
    }
    sqlite3_close(other);
    EXPECT_EQ(testing_support::ReadAll(destination), before);
    EXPECT_EQ(Names(), (std::set<std::string>{"games.bbp", "games.bbpn"}));
}

// An event the desktop table refuses ends the job, where a refused player would be skipped. The
// same stores then serve a second job, so the failure must have left them closed and reusable.
TEST_F(ConversionJobTest, FailedEventClosesTheStoresAndTheNextJobStartsAfresh) {
    const std::string source = dir_.File("ev.bbpn");
    schema::WriteEmptyMobileFile(source);
    // The second event cannot enter the desktop table (its file lost the index on Code).
    ExecOn(source, "DROP INDEX IndexCode; INSERT INTO Event VALUES (1, 'A'), (1, 'B');");
    EXPECT_THROW(Run(kToDesktop, source), baselift::ConversionError);
    EXPECT_EQ(ui_.calls.back(), "enable");
    EXPECT_FALSE(desktop_.open);
    EXPECT_EQ(desktop_.tables["event"].rows.size(), 1u);

    // The partial file of the failed job is what the next job asks about
    // and replaces: it builds under the same name and puts the result in place.
    ASSERT_TRUE(std::filesystem::exists(dir_.File("ev.bbp.partial")));
    ui_.calls.clear();
    ExecOn(source, "DELETE FROM Event WHERE Name = 'B'");
    EXPECT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);
    // Just one question this time: the failed job put nothing at "ev.bbp", so the partial file is
    // the one thing in the way.
    EXPECT_EQ(ui_.Of("ask").size(), 1u);
    EXPECT_NE(ui_.Of("ask")[0].find(dir_.File("ev.bbp.partial")), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ev.bbp.partial")));
    EXPECT_TRUE(std::filesystem::exists(dir_.File("ev.bbp")));
}

TEST_F(ConversionJobTest, FailureReportingARejectedPlayerEndsTheJob) {
    const std::string source = dir_.File("bad.bbpn");
    schema::WriteEmptyMobileFile(source);
    // A code that is no integer makes both the Post and its report fail.
    ExecOn(source, "DROP INDEX IndexCodeN; INSERT INTO P_name VALUES (1, 'A'), (1, 'B');");
    // The first run shows the ordinary case: a repeated code 1 is reported and the job completes.
    // The second run differs from it by one value.
    ASSERT_EQ(Run(kToDesktop, source), ConversionJob::Outcome::Completed);
    EXPECT_EQ(ui_.Of("skipped"), (std::vector<std::string>{"1 B: повторный код (код 1 уже у игрока «A»)"}));

    // SQLite accepts text in a column declared as integer when it cannot be converted, so such a
    // source can exist.
    ExecOn(source, "UPDATE P_name SET Code = 'x' WHERE Name = 'B'");
    ui_.calls.clear();
    // Any standard exception will do, as the kind of error is not fixed here. What counts is that
    // the job ends without a completion box and still gives the controls back.
    EXPECT_THROW(Run(kToDesktop, source), std::exception);
    EXPECT_TRUE(ui_.Of("info").empty());
    EXPECT_EQ(ui_.calls.back(), "enable");
}

}  // namespace
