#include "desktop/EngineDesktopStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/components/NEVEngineError.h"
#include "tests/engine/components/ComponentsTestSupport.h"

using baselift::EngineDesktopStore;
using baselift::FieldValue;
using testing_support::TemplateFile;

TEST(EngineDesktopStoreTest, PlayersRoundTripThroughTheTemplate) {
    TemplateFile file;
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.Open();
    auto& players = store.OpenTable("p_name", "IndexCode");
    EXPECT_EQ(players.RecordCount(), 0);
    players.First();
    // On an empty table, moving to the first record lands at the end, so the usual loop runs zero
    // times.
    EXPECT_TRUE(players.Eof());
    // The codes go in unsorted, so the ascending walk after the reopening must come from the index
    // and not from insertion order.
    for (int code : {30, 10, 20}) {
        players.Append();
        players.SetValue("code", FieldValue::Integer(code));
        // The name ends in the tens digit of the code, 30 giving '3'. The names must differ
        // because p_name has a unique constraint on them too.
        players.SetValue("name", FieldValue::Text(u"Игрок " + std::u16string(1, char16_t(u'0' + code / 10))));
        players.Post();
    }
    EXPECT_EQ(players.RecordCount(), 3);
    store.Close();

    store.Open();
    // Table and field names are found regardless of letter case, here and in CODE below.
    auto& again = store.OpenTable("P_NAME", "IndexCode");
    std::vector<int64_t> codes;
    for (again.First(); !again.Eof(); again.Next()) codes.push_back(again.GetValue("CODE").AsInteger());
    EXPECT_EQ(codes, (std::vector<int64_t>{10, 20, 30}));
    store.Close();
}

TEST(EngineDesktopStoreTest, EmptyFileReplacesWhateverWasThere) {
    testing_support::TempDir dir;
    const std::string path = dir.File("games.bbp");
    // The old file is plain filler, so nothing of it could pass for tables.
    testing_support::WriteAll(path, std::string(100000, 'x'));
    EngineDesktopStore store;
    store.WriteEmptyFile(path);
    store.SetFileName(path);
    store.Open();
    EXPECT_EQ(store.Database().GetTablesList(),
              (std::vector<std::string>{"BParty", "Dubl", "Event", "me_name", "mp_name", "ms_name", "p_name",
                                        "Site"}));
    EXPECT_EQ(store.Database().PageSize, 4056);
    EXPECT_EQ(store.Database().MaxConnections, 1);
    // An empty index name opens the table without choosing an index.
    EXPECT_EQ(store.OpenTable("site", "").RecordCount(), 0);
    store.Close();
}

TEST(EngineDesktopStoreTest, FailedEmptyFileLeavesNoFile) {
    testing_support::TempDir dir;
    const std::string path = dir.File("no-such-folder/games.bbp");
    EngineDesktopStore store;
    EXPECT_THROW(store.WriteEmptyFile(path), std::exception);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(EngineDesktopStoreTest, ClosingAClosedStoreIsQuietAndReopensTables) {
    TemplateFile file;
    EngineDesktopStore store;
    // Closing before any file name is set must not throw, nor must the second of the two closes
    // further down.
    store.Close();
    store.SetFileName(file.Path());
    store.Open();
    auto& games = store.OpenTable("BParty", "IndexNomer");
    games.Append();
    games.SetValue("nomer", FieldValue::Integer(7));
    games.Post();
    store.Close();
    store.Close();
    // The store keeps its file name through a close, so it is not set again.
    store.Open();
    EXPECT_EQ(store.OpenTable("bparty", "indexnomer").RecordCount(), 1);
    // The store refuses an unknown index, while the cursor below it falls back to physical order,
    // as CursorTest shows.
    EXPECT_THROW(store.OpenTable("BParty", "NoSuchIndex"), std::exception);
    store.Close();
}

TEST(EngineDesktopStoreTest, StoresLiveSideBySideEachOnItsOwnFile) {
    // Three stores at once in one process (and a fourth after one is gone),
    // each with its own name in the session and its own file.
    TemplateFile a, b, c;
    // Held by pointer so that it can be destroyed in mid-test while the other two stay open.
    auto first = std::make_unique<EngineDesktopStore>();
    EngineDesktopStore second, third;
    EXPECT_NE(first->DatabaseName(), second.DatabaseName());
    EXPECT_NE(second.DatabaseName(), third.DatabaseName());
    struct Open {
        EngineDesktopStore& store;
        const TemplateFile& file;
        int games;
    };
    // All three are open before the first record is written. Each file then gets a different
    // number of games, so a store working on another's file would show a wrong count.
    for (Open o : {Open{*first, a, 1}, Open{second, b, 2}, Open{third, c, 3}}) {
        o.store.SetFileName(o.file.Path());
        o.store.Open();
    }
    for (Open o : {Open{*first, a, 1}, Open{second, b, 2}, Open{third, c, 3}}) {
        auto& games = o.store.OpenTable("BParty", "IndexNomer");
        for (int i = 0; i < o.games; ++i) {
            games.Append();
            games.SetValue("nomer", FieldValue::Integer(i));
            games.Post();
        }
    }
    first->Close();
    first.reset();
    EngineDesktopStore fourth;
    // Takes over the file of the destroyed store and finds its one game, with the second and third
    // stores still open.
    fourth.SetFileName(a.Path());
    fourth.Open();
    EXPECT_EQ(fourth.OpenTable("BParty", "").RecordCount(), 1);
    EXPECT_EQ(second.OpenTable("BParty", "").RecordCount(), 2);
    EXPECT_EQ(third.OpenTable("BParty", "").RecordCount(), 3);
}

// A value the destination field cannot take is refused with the table, the
// field, the record and, for a narrow integer, the field's own range.
TEST(EngineDesktopStoreTest, ValueErrorsAreTheEnginesNamingTheFieldAndItsRealRange) {
    TemplateFile file;
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.Open();
    const struct {
        const char* table;
        const char* field;
        FieldValue value;
        const char* message;
    } cases[] = {
        {"BParty", "result", FieldValue::Integer(int64_t(1) << 40),
         "Value 1099511627776 is out of range for field 'result' (0 to "
         "255)"},
        {"BParty", "nomer", FieldValue::Integer(-1),
         "Value -1 is out of range for field 'nomer' (0 to 4294967295)"},
        {"BParty", "w_name", FieldValue::Integer(65536),
         "Value 65536 is out of range for field 'w_name' (0 to 65535)"},
        {"p_name", "code", FieldValue::Text(u"one"),
         "'one' is not a valid integer value for field 'code'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto& t = store.OpenTable(c.table, "");
        t.Append();
        try {
            t.SetValue(c.field, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        t.Cancel();
    }
    // The field's whole range is taken.
    auto& games = store.OpenTable("BParty", "");
    games.Append();
    games.SetValue("result", FieldValue::Integer(255));
    games.SetValue("nomer", FieldValue::Integer(4294967295));
    games.Post();
    games.First();
    EXPECT_EQ(games.GetValue("result").AsInteger(), 255);
    EXPECT_EQ(games.GetValue("nomer").AsInteger(), 4294967295);
    store.Close();
}

// Fast mode keeps a batch's changed pages in memory until its commit: a batch
// ends early once they pass the byte budget, and every record still arrives.
TEST(EngineDesktopStoreTest, FastBatchCommitsEarlyAtItsByteBudget) {
    using baselift::EngineDesktopBatch;
    TemplateFile file;
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.SetCommitEvery(1000000);  // never by count here
    store.Open();
    auto& games = store.OpenTable("BParty", "IndexNomer");
    const int kGames = int(2 * baselift::EngineDesktopBatch::kBatchBytes / 12000);  // BLOB pages of two budgets
    auto moves = [](int i) {
        baselift::Bytes bytes(12000, uint8_t('m'));
        bytes.push_back(uint8_t(i));
        return bytes;
    };
    uint64_t most = 0;
    int commits = 0;
    uint64_t before = 0;
    for (int i = 0; i < kGames; ++i) {
        games.Append();
        games.SetValue("nomer", FieldValue::Integer(i));
        games.SetValue("w_name", FieldValue::Integer(i * 7919 % 500));
        games.SetValue("Pos_mas", FieldValue::Blob(moves(i)));
        games.Post();
        const uint64_t now = store.Database().UncommittedBytes();
        EXPECT_TRUE(store.Database().InTransaction() || now == 0);
        if (now < before) ++commits;
        before = now;
        most = std::max(most, now);
    }
    EXPECT_GT(commits, 0) << "the batch never ended early";
    EXPECT_LE(most, EngineDesktopBatch::kBatchBytes) << "a batch kept more changed pages than its budget";
    EXPECT_GT(most, EngineDesktopBatch::kBatchBytes / 2) << "batches ended long before their budget";
    store.Close();

    store.Open();
    auto& again = store.OpenTable("BParty", "IndexNomer");
    EXPECT_EQ(again.RecordCount(), kGames);
    again.Last();
    EXPECT_EQ(again.GetValue("Pos_mas").AsBlob(), moves(kGames - 1));
    store.Close();
}

// A file open for reading is walked without re-reading each record before
// the step to the next and before its BLOB: every record of an index walk,
// in an order that is not the order the records were stored in, still
// comes with its own fields and its own BLOB (a small one inline, a large
// one on pages of its own, some null), as a walk of the file open for
// writing gives them.
TEST(EngineDesktopStoreTest, AFileOpenForReadingWalksEachIndexWithEachRecordsOwnValues) {
    TemplateFile file;
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.Open();
    auto& games = store.OpenTable("BParty", "IndexNomer");
    // Enough games that their pages (some 6 MiB) outgrow the smaller cache
    // of a file open for reading: its walks read evicted pages again.
    const int kGames = 1500;
    auto moves = [](int nomer) {
        baselift::Bytes bytes(nomer % 3 == 0 ? 9000 : 40 + nomer % 50, uint8_t('a' + nomer % 26));
        bytes.push_back(uint8_t(nomer));
        bytes.push_back(uint8_t(nomer >> 8));
        return bytes;
    };
    for (int i = 0; i < kGames; ++i) {
        const int nomer = (i * 113) % kGames;  // stored out of nomer order
        games.Append();
        games.SetValue("nomer", FieldValue::Integer(nomer));
        if (nomer % 7 != 0) games.SetValue("w_name", FieldValue::Integer(nomer * 31 % 17));
        if (nomer % 11 != 0) games.SetValue("Pos_mas", FieldValue::Blob(moves(nomer)));
        games.Post();
    }
    store.Close();

    struct Game {
        int64_t nomer;
        FieldValue wName, posMas;
        bool operator==(const Game&) const = default;
    };
    auto walk = [&](const char* index) {
        auto& t = store.OpenTable("BParty", index);
        std::vector<Game> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back({t.GetValue("nomer").AsInteger(), t.GetValue("w_name"), t.GetValue("Pos_mas")});
        return out;
    };
    for (const char* index : {"IndexNomer", "IndexWName", ""}) {
        SCOPED_TRACE(*index ? index : "physical order");
        store.Open();
        const std::vector<Game> written = walk(index);
        store.Close();
        store.OpenForReading();
        const std::vector<Game> read = walk(index);
        store.Close();
        ASSERT_EQ(read.size(), size_t(kGames));
        EXPECT_TRUE(read == written);
        for (const Game& g : read) {
            SCOPED_TRACE(g.nomer);
            EXPECT_EQ(g.wName, g.nomer % 7 != 0 ? FieldValue::Integer(g.nomer * 31 % 17) : FieldValue());
            EXPECT_EQ(g.posMas, g.nomer % 11 != 0 ? FieldValue::Blob(moves(int(g.nomer))) : FieldValue());
        }
        if (std::string(index) == "IndexNomer") {
            for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].nomer, int64_t(i));
        }
    }
}
