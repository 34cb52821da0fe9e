// Both directions of the conversion job with the real stores: a mobile file
// goes to the desktop edition and back, and the job's failure paths.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "job/ConversionJob.h"
#include "desktop/DesktopInspection.h"
#include "desktop/EngineDesktopStore.h"
#include "engine/storage/PageManager.h"
#include "mobile/MobileStore.h"
#include "mobile/SqliteStatement.h"
#include "platform/AnsiCodePage.h"
#include "mobile/MobileTemplate.h"
#include "tests/TempDir.h"
#include "tests/job/RecordingJobUi.h"
#include "tests/engine/components/ComponentsTestSupport.h"

namespace {

using baselift::Bytes;
using baselift::ConversionDirection;
using baselift::ConversionJob;
using baselift::EngineDesktopStore;
using baselift::FieldValue;
using testing_support::RecordingJobUi;
using testing_support::TempDir;

using Row = std::vector<FieldValue>;  // the columns of a mobile table in schema order

const std::vector<std::string> kGameColumns = {"nomer",     "w_name",  "b_name",   "Event_name",
                                               "Site_name", "Pos_mas", "Kom_name", "rasmer",
                                               "data",      "result",  "rnd",      "info"};
constexpr size_t kPosMas = 5, kKomName = 6;

FieldValue Int(int64_t v) {
    return FieldValue::Integer(v);
}
FieldValue Text(std::u16string v) {
    return FieldValue::Text(std::move(v));
}

void Bind(sqlite3_stmt* s, int i, const FieldValue& v) {
    if (v.IsNull())
        sqlite3_bind_null(s, i);
    else if (v.IsInteger())
        sqlite3_bind_int64(s, i, v.AsInteger());
    else if (v.IsText())
        sqlite3_bind_text16(s, i, v.AsText().data(), int(v.AsText().size() * 2), SQLITE_TRANSIENT);
    else
        sqlite3_bind_blob(s, i, v.AsBlob().data(), int(v.AsBlob().size()), SQLITE_TRANSIENT);
}

void InsertRows(const std::string& path, const std::string& table, size_t columns,
                const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    struct Closer {
        sqlite3*& db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    baselift::ExecSql(db, "BEGIN");
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < columns; ++i) sql += i ? ",?" : "?";
    {
        baselift::SqliteStatement s(db, sql + ")");
        for (const Row& r : rows) {
            for (size_t i = 0; i < r.size(); ++i) Bind(s.get(), int(i + 1), r[i]);
            s.Step();
            s.Reset();
        }
    }
    baselift::ExecSql(db, "COMMIT");
}

// Every row of a mobile table or query, read through the mobile store.
std::vector<Row> ReadMobile(const std::string& path, const std::string& sql,
                            const std::vector<std::string>& columns) {
    baselift::MobileStore store;
    store.SetDatabasePath(path);
    store.Open();
    auto& cursor = store.OpenQuery(sql);
    std::vector<Row> rows;
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        Row r;
        for (const auto& c : columns) r.push_back(cursor.GetValue(c));
        rows.push_back(std::move(r));
    }
    store.Close();
    return rows;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    std::mt19937 g(seed);
    for (auto& x : b) x = uint8_t(g() % 7 == 0 ? g() : 'a' + g() % 3);  // compressible, not trivial
    return b;
}

std::u16string Repeat(std::u16string s, size_t n) {
    std::u16string out;
    while (out.size() < n) out += s;
    out.resize(n);
    return out;
}

struct SourceData {
    std::vector<Row> games, players, events, sites;
};

// Thousands of games: every field, a null in every field, nomer 0,
// 4294967295 and duplicates, Pos_mas of 0, 1, 3991, 3992 and 200 KB bytes,
// Cyrillic comments (some with characters outside Windows-1251), and the
// name tables, one player name longer than the desktop field.
SourceData MakeSource() {
    SourceData d;
    const std::vector<size_t> blobSizes = {0, 1, 3991, 3992, 200 * 1024, 17, 250, 4000};
    for (int i = 0; i < 2400; ++i) {
        Row g(12);
        int64_t nomer = (i * 7919) % 3000;
        if (i == 10) nomer = 0;
        if (i == 11) nomer = 4294967295LL;
        if (i % 50 == 3) nomer = 1234;  // duplicates
        g[0] = Int(nomer);
        g[1] = Int(i % 200);
        g[2] = Int((i * 3) % 200);
        g[3] = Int(i % 20);
        g[4] = Int(i % 10);
        if (i % 9 == 0)
            g[kPosMas] = FieldValue::Blob(Pattern(blobSizes[(i / 9) % blobSizes.size()], uint32_t(i)));
        else if (i % 9 == 1)
            g[kPosMas] = FieldValue::Blob(Pattern(size_t(30 + i % 300), uint32_t(i)));
        std::u16string comment = u"Партия №" + std::u16string(1, char16_t(u'0' + i % 10)) + u": е4 е5, Кf3";
        if (i % 11 == 0) comment += u" 中";  // not in Windows-1251
        if (i % 5 != 0) g[kKomName] = Text(comment);
        g[7] = Int(int64_t(i) * 1000000007LL - 5000000000LL);
        g[8] = Int(20000101 + i);
        g[9] = Int(i % 3);
        g[10] = Int(i % 9);
        g[11] = Int(i % 256);
        // A null in every field, each in its own rows.
        if (i % 97 < 12 && i > 100) g[size_t(i % 97)] = FieldValue();
        d.games.push_back(std::move(g));
    }
    for (int i = 0; i < 200; ++i)
        d.players.push_back({Int(i), Text(u"Игрок " + Repeat(u"Сидоров", size_t(1 + i % 12)) + u" " +
                                          std::u16string(1, char16_t(u'A' + i % 26)) +
                                          std::u16string(1, char16_t(u'0' + i / 26)))});
    d.players.push_back({Int(500), Text(Repeat(u"Длинное имя ", 160).substr(0, 150))});  // as long as the field
    for (int i = 0; i < 20; ++i)
        d.events.push_back({Int(i), Text(u"Турнир " + std::u16string(1, char16_t(u'А' + i)))});
    for (int i = 0; i < 10; ++i)
        d.sites.push_back({Int(100 - i), Text(u"Город " + std::u16string(1, char16_t(u'Б' + i)))});
    return d;
}

void WriteSource(const std::string& path, const SourceData& d) {
    schema::WriteEmptyMobileFile(path);
    InsertRows(path, "BParty", 12, d.games);
    InsertRows(path, "P_name", 2, d.players);
    InsertRows(path, "Event", 2, d.events);
    InsertRows(path, "Site", 2, d.sites);
}

// What the desktop edition keeps of a text of a memo: its characters in
// Windows-1251, each other character as '?'.
FieldValue AsMemoKeepsIt(const FieldValue& v) {
    if (!v.IsText()) return v;
    std::u16string t = v.AsText();
    for (char16_t& c : t)
        if (c == u'中') c = u'?';
    return Text(t);
}

// What the desktop edition keeps of a BLOB: a zero-length value is null.
FieldValue AsBlobKeepsIt(const FieldValue& v) {
    if (v.IsBlob() && v.AsBlob().empty()) return FieldValue();
    return v;
}

class ConversionEndToEndTest : public ::testing::Test {
protected:
    TempDir dir;
    baselift::MobileStore mobile;
    EngineDesktopStore desktop;
    RecordingJobUi ui;
    ConversionJob job{mobile, desktop, ui};
};

TEST_F(ConversionEndToEndTest, MobileToDesktopAndBackKeepsEverythingTheFormatsCanHold) {
    SourceData src = MakeSource();
    // A player whose name is longer than the desktop field: refused, not cut.
    src.players.push_back({Int(700), Text(Repeat(u"Длинное имя ", 160) + u"другой")});
    const std::u16string secondOfTheLongName = src.players.back()[1].AsText();
    // A code the desktop Word field cannot hold is refused, not cut.
    src.players.push_back({Int(70000), Text(u"Код вне поля")});
    const std::string source = dir.File("games.bbpn");
    WriteSource(source, src);

    ASSERT_EQ(job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Completed);
    const std::string desktopFile = dir.File("games.bbp");
    EXPECT_EQ(ui.Of("skipped"), (std::vector<std::string>{"700 " + platform::Utf16ToUtf8(secondOfTheLongName) +
                                                              ": длинное имя (имя длиной " +
                                                              std::to_string(secondOfTheLongName.size()) +
                                                              " (в знаках UTF-16) не помещается в поле длиной 150)",
                                                          "70000 Код вне поля: вне диапазона (код вне диапазона поля, "
                                                          "от 0 до 65535)"}));

    // The desktop games arrived in ascending nomer order (physical order is arrival order).
    {
        EngineDesktopStore& check = desktop;
        check.Close();
        check.SetFileName(desktopFile);
        check.Open();
        auto& games = check.OpenTable("BParty", "");
        EXPECT_EQ(games.RecordCount(), int64_t(src.games.size()));
        int64_t last = -1;
        bool ascending = true;
        for (games.First(); !games.Eof(); games.Next()) {
            const FieldValue n = games.GetValue("nomer");
            const int64_t v = n.IsNull() ? -1 : n.AsInteger();
            ascending = ascending && v >= last;
            last = v;
        }
        EXPECT_TRUE(ascending);
        check.Close();
    }

    // And back.
    std::filesystem::rename(source, dir.File("original.bbpn"));
    RecordingJobUi ui2;
    ConversionJob back(mobile, desktop, ui2);
    ASSERT_EQ(back.Run(ConversionDirection::WindowsToAndroid, desktopFile),
              ConversionJob::Outcome::Completed);

    const std::string original = dir.File("original.bbpn");
    // Games: the original in nomer order (ties in arrival order), as the
    // desktop index hands them back.
    std::vector<Row> expectedGames =
        ReadMobile(original, "SELECT * FROM BParty ORDER BY nomer, rowid", kGameColumns);
    for (Row& g : expectedGames) {
        g[kPosMas] = AsBlobKeepsIt(g[kPosMas]);
        g[kKomName] = AsMemoKeepsIt(g[kKomName]);
    }
    const std::vector<Row> games = ReadMobile(source, "SELECT * FROM BParty ORDER BY rowid", kGameColumns);
    ASSERT_EQ(games.size(), expectedGames.size());
    for (size_t i = 0; i < games.size(); ++i) ASSERT_EQ(games[i], expectedGames[i]) << "game " << i;

    // Players in code order without the two rejected ones.
    std::vector<Row> expectedPlayers = ReadMobile(
        original, "SELECT * FROM P_name WHERE Code NOT IN (700, 70000) ORDER BY Code", {"Code", "Name"});
    EXPECT_EQ(ReadMobile(source, "SELECT * FROM P_name ORDER BY rowid", {"Code", "Name"}), expectedPlayers);
    EXPECT_EQ(ReadMobile(source, "SELECT * FROM Event ORDER BY rowid", {"Code", "Name"}),
              ReadMobile(original, "SELECT * FROM Event ORDER BY Code", {"Code", "Name"}));
    // Sites have no index on the desktop: they come back in arrival order.
    EXPECT_EQ(ReadMobile(source, "SELECT * FROM Site ORDER BY rowid", {"Code", "Name"}),
              ReadMobile(original, "SELECT * FROM Site ORDER BY rowid", {"Code", "Name"}));
}

// The page cache changes what is read and when, never what is written: a
// conversion run on a cache of one page writes the same file as one run on
// the full cache. Only the page State words may differ, as a new page's State
// starts at a random value.
TEST_F(ConversionEndToEndTest, AOnePageCacheWritesTheSameFile) {
    const SourceData src = MakeSource();
    auto convert = [&](const std::string& name, int32_t cachePages) {
        std::filesystem::create_directories(dir.File(name));
        const std::string source = dir.File(name + "/games.bbpn");
        WriteSource(source, src);
        TNEVPageManager::SetDefaultCacheCapacity(cachePages);
        const auto outcome = job.Run(ConversionDirection::AndroidToWindows, source);
        TNEVPageManager::SetDefaultCacheCapacity(0);
        EXPECT_EQ(outcome, ConversionJob::Outcome::Completed);
        desktop.Close();
        return ReadFileBytes(dir.File(name + "/games.bbp"));
    };
    const Bytes full = convert("full", 0);
    const Bytes tiny = convert("tiny", 1);
    ASSERT_EQ(full.size(), tiny.size());
    ASSERT_GT(full.size(), size_t(kNEVHeaderAreaSize) + kNEVDefaultPageSize);
    TNEVDBHeader header{};
    std::memcpy(&header, full.data(), sizeof header);
    const size_t pageSize = header.PageSize;
    ASSERT_EQ((full.size() - kNEVHeaderAreaSize) % pageSize, 0u) << "page size " << pageSize;
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + kNEVHeaderAreaSize, tiny.begin())) << "header area";
    size_t differing = 0;
    for (size_t at = kNEVHeaderAreaSize; at < full.size(); at += pageSize) {
        const size_t state = at + kNEVPageStateOffset, stateEnd = state + sizeof(int32_t);
        if (!std::equal(full.begin() + std::ptrdiff_t(at), full.begin() + std::ptrdiff_t(state),
                        tiny.begin() + std::ptrdiff_t(at)) ||
            !std::equal(full.begin() + std::ptrdiff_t(stateEnd), full.begin() + std::ptrdiff_t(at + pageSize),
                        tiny.begin() + std::ptrdiff_t(stateEnd)))
            ++differing;
    }
    EXPECT_EQ(differing, 0u) << "pages differing outside their State word";
}

TEST_F(ConversionEndToEndTest, ZeroLengthBlobBecomesNull) {
    SourceData src;
    Row g(12);
    g[0] = Int(1);
    g[kPosMas] = FieldValue::Blob({});
    src.games.push_back(g);
    const std::string source = dir.File("z.bbpn");
    WriteSource(source, src);
    ASSERT_EQ(job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Completed);
    EngineDesktopStore& check = desktop;
    check.Close();
    check.SetFileName(dir.File("z.bbp"));
    check.Open();
    auto& games = check.OpenTable("BParty", "IndexNomer");
    games.First();
    ASSERT_FALSE(games.Eof());
    EXPECT_TRUE(games.GetValue("Pos_mas").IsNull());
    check.Close();
}

// One game and one player through the desktop edition and back.
class OneRecordRoundTrip : public ConversionEndToEndTest {
protected:
    std::pair<Row, Row> RoundTrip(const FieldValue& comment, const FieldValue& playerName) {
        SourceData src;
        Row g(12);
        g[0] = Int(1);
        g[kKomName] = comment;
        src.games.push_back(g);
        src.players.push_back({Int(1), playerName});
        const std::string source = dir.File("one.bbpn");
        WriteSource(source, src);
        EXPECT_EQ(job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Completed);
        std::filesystem::remove(source);
        EXPECT_EQ(job.Run(ConversionDirection::WindowsToAndroid, dir.File("one.bbp")),
                  ConversionJob::Outcome::Completed);
        const auto games = ReadMobile(source, "SELECT * FROM BParty", kGameColumns);
        const auto players = ReadMobile(source, "SELECT * FROM P_name", {"Code", "Name"});
        EXPECT_EQ(games.size(), 1u);
        EXPECT_EQ(players.size(), 1u);
        return {games.at(0), players.at(0)};
    }
};

TEST_F(OneRecordRoundTrip, MemoCharactersOutsideWindows1251BecomeQuestionMarks) {
    const auto [game, player] = RoundTrip(Text(u"Ход Кf3 — 中文 ✓ №5"), Text(u"Игрок"));
    EXPECT_EQ(game[kKomName], Text(u"Ход Кf3 — ?? ? №5"));
}

TEST_F(OneRecordRoundTrip, ANameAsLongAsTheFieldComesBackWhole) {
    const std::u16string name = Repeat(u"Сидоров-", 160).substr(0, 150);
    const auto [game, player] = RoundTrip(FieldValue(), Text(name));
    EXPECT_EQ(player[1], Text(name));
    EXPECT_TRUE(game[kKomName].IsNull());
}

TEST_F(OneRecordRoundTrip, EmptyMemoBecomesNull) {
    const auto [game, player] = RoundTrip(Text(u""), Text(u"Игрок"));
    EXPECT_TRUE(game[kKomName].IsNull());
}

TEST_F(ConversionEndToEndTest, ASourceThatNamesNoFileCreatesNothing) {
    for (const auto& [direction, name] : {std::pair{ConversionDirection::WindowsToAndroid, "missing.bbp"},
                                          std::pair{ConversionDirection::AndroidToWindows, "missing.bbpn"}}) {
        const std::string source = dir.File(name);
        try {
            job.Run(direction, source);
            FAIL() << "the job went on without its source";
        } catch (const baselift::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + source + "\" не существует; ничего не записано.");
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << name;  // neither source nor destination made
        EXPECT_TRUE(ui.Of("info").empty());
    }
}

TEST_F(ConversionEndToEndTest, DesktopRejectionStopsTheJobAtThatRecord) {
    SourceData src;
    src.events = {
        {Int(1), Text(u"Первый")}, {Int(70000), Text(u"Слишком большой код")}, {Int(3), Text(u"Третий")}};
    const std::string source = dir.File("r.bbpn");
    WriteSource(source, src);
    try {
        job.Run(ConversionDirection::AndroidToWindows, source);
        FAIL() << "a code outside the desktop field was accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("70000"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("code"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ui.Of("info").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("r.bbp")));  // the partial result is not put in place
    EngineDesktopStore& check = desktop;
    check.SetFileName(dir.File("r.bbp.partial"));
    check.Open();
    auto& events = check.OpenTable("event", "IndexCode");
    EXPECT_EQ(events.RecordCount(), 1);  // the record before the failure stays
    check.Close();
}

TEST_F(ConversionEndToEndTest, NomerOutsideTheCardinalFieldStopsTheJobAtThatGame) {
    SourceData src;
    for (int64_t nomer : {1LL, 2LL, 5000000000LL, 3LL}) {
        Row g(12);
        g[0] = Int(nomer);
        src.games.push_back(g);
    }
    const std::string source = dir.File("n.bbpn");
    WriteSource(source, src);
    try {
        job.Run(ConversionDirection::AndroidToWindows, source);
        FAIL() << "a nomer outside the desktop field was accepted";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, std::string(e.what()).find('\n')),
                  "Партия nomer 5000000000 не записана: поле не вмещает её значение (Value 5000000000 is out of range "
                  "for field 'nomer' (0 to 4294967295))");
    }
    desktop.SetFileName(dir.File("n.bbp.partial"));
    desktop.Open();
    EXPECT_EQ(desktop.OpenTable("BParty", "IndexNomer").RecordCount(), 3);  // the games before it in nomer order: 1, 2, 3
    desktop.Close();
}

TEST_F(ConversionEndToEndTest, MobileRejectionStopsTheJob) {
    // A desktop file whose players table lacks the unique name index holds
    // two players of one name; the mobile file refuses the second.
    const std::string desktopFile = dir.File("p.bbp");
    desktop.WriteEmptyFile(desktopFile);
    {
        testing_support::OpenCursor players(desktopFile, "p_name");
        players->DeleteIndex("IndexName");
    }
    desktop.SetFileName(desktopFile);
    desktop.Open();
    auto& players = desktop.OpenTable("p_name", "IndexCode");
    for (int code : {1, 2, 3}) {
        players.Append();
        players.SetValue("code", Int(code));
        players.SetValue("name", Text(code == 3 ? u"Третий" : u"Двойник"));
        players.Post();
    }
    desktop.Close();

    try {
        job.Run(ConversionDirection::WindowsToAndroid, desktopFile);
        FAIL() << "the mobile store took a second player of the same name";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: P_name.Name"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(ui.Of("info").empty());
    EXPECT_EQ(ReadMobile(desktopFile + "n.partial", "SELECT * FROM P_name ORDER BY rowid", {"Code", "Name"}),
              (std::vector<Row>{{Int(1), Text(u"Двойник")}}));
}

}  // namespace

namespace {

// Fast mode: posts grouped into transactions on both stores, and the same
// records in the destination as in the per-record mode, also when a record
// is rejected or the job stops.
TEST_F(ConversionEndToEndTest, FastModeStoresWhatThePerRecordModeStores) {
    mobile.SetCommitEvery(3);
    desktop.SetCommitEvery(3);
    SourceData src;
    for (int64_t nomer = 1; nomer <= 10; ++nomer) {
        Row g(12);
        g[0] = Int(nomer);
        src.games.push_back(g);
    }
    // One player refused before anything is written (a code outside the
    // field), one refused by the unique index on name once its trailing
    // blanks are gone and it equals another.
    src.players = {{Int(1), Text(u"Первый")}, {Int(2), Text(u"Второй")}, {Int(70000), Text(u"Код вне поля")},
                   {Int(4), Text(u"Четвёртый")}, {Int(5), Text(u"Четвёртый   ")}, {Int(6), Text(u"Шестой")}};
    const std::string source = dir.File("f.bbpn");
    WriteSource(source, src);
    ASSERT_EQ(job.Run(ConversionDirection::AndroidToWindows, source), ConversionJob::Outcome::Completed);
    ASSERT_EQ(ui.Of("skipped").size(), 2u);
    EXPECT_EQ(ui.Of("skipped")[0], "70000 Код вне поля: вне диапазона (код вне диапазона поля, от 0 до 65535)");
    EXPECT_EQ(baselift::cli::CheckDesktopFile(dir.File("f.bbp")), std::vector<std::string>{});

    std::filesystem::remove(source);
    ASSERT_EQ(job.Run(ConversionDirection::WindowsToAndroid, dir.File("f.bbp")), ConversionJob::Outcome::Completed);
    EXPECT_EQ(ReadMobile(source, "SELECT * FROM BParty", kGameColumns).size(), 10u);
    EXPECT_EQ(ReadMobile(source, "SELECT * FROM P_name", {"Code", "Name"}).size(), 4u);  // 1, 2, 4 and 6
}

TEST_F(ConversionEndToEndTest, FastModeKeepsTheGamesPostedBeforeAFailure) {
    desktop.SetCommitEvery(1000);
    SourceData src;
    for (int64_t nomer : {1LL, 2LL, 5000000000LL, 3LL}) {
        Row g(12);
        g[0] = Int(nomer);
        src.games.push_back(g);
    }
    const std::string source = dir.File("n.bbpn");
    WriteSource(source, src);
    EXPECT_THROW(job.Run(ConversionDirection::AndroidToWindows, source), baselift::ConversionError);
    // The failed job closed the store, committing the games of the open batch.
    EXPECT_FALSE(desktop.Database().Connected());
    desktop.SetCommitEvery(0);
    desktop.SetFileName(dir.File("n.bbp.partial"));
    desktop.Open();
    EXPECT_EQ(desktop.OpenTable("BParty", "IndexNomer").RecordCount(), 3);
    desktop.Close();
}

}  // namespace
