#include "desktop/EngineDesktopStore.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    EXPECT_TRUE(players.Eof());
    for (int code : {30, 10, 20}) {
        players.Append();
        players.SetValue("code", FieldValue::Integer(code));
        players.SetValue("name", FieldValue::Text(u"Игрок " + std::u16string(1, char16_t(u'0' + code / 10))));
        players.Post();
    }
    EXPECT_EQ(players.RecordCount(), 3);
    store.Close();

    store.Open();
    auto& again = store.OpenTable("P_NAME", "IndexCode");
    std::vector<int64_t> codes;
    for (again.First(); !again.Eof(); again.Next()) codes.push_back(again.GetValue("CODE").AsInteger());
    EXPECT_EQ(codes, (std::vector<int64_t>{10, 20, 30}));
    store.Close();
}

TEST(EngineDesktopStoreTest, EmptyFileReplacesWhateverWasThere) {
    testing_support::TempDir dir;
    const std::string path = dir.File("games.bbp");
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
    store.Close();
    store.SetFileName(file.Path());
    store.Open();
    auto& games = store.OpenTable("BParty", "IndexNomer");
    games.Append();
    games.SetValue("nomer", FieldValue::Integer(7));
    games.Post();
    store.Close();
    store.Close();
    store.Open();
    EXPECT_EQ(store.OpenTable("bparty", "indexnomer").RecordCount(), 1);
    EXPECT_THROW(store.OpenTable("BParty", "NoSuchIndex"), std::exception);
    store.Close();
}

TEST(EngineDesktopStoreTest, StoresLiveSideBySideEachOnItsOwnFile) {
    // Three stores at once in one process (and a fourth after one is gone),
    // each with its own name in the session and its own file.
    TemplateFile a, b, c;
    auto first = std::make_unique<EngineDesktopStore>();
    EngineDesktopStore second, third;
    EXPECT_NE(first->DatabaseName(), second.DatabaseName());
    EXPECT_NE(second.DatabaseName(), third.DatabaseName());
    struct Open {
        EngineDesktopStore& store;
        const TemplateFile& file;
        int games;
    };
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
    fourth.SetFileName(a.Path());
    fourth.Open();
    EXPECT_EQ(fourth.OpenTable("BParty", "").RecordCount(), 1);
    EXPECT_EQ(second.OpenTable("BParty", "").RecordCount(), 2);
    EXPECT_EQ(third.OpenTable("BParty", "").RecordCount(), 3);
}
