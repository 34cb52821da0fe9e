// Fast mode builds the game indexes of a new desktop file from their sorted
// keys: the file checks clean, each index walks the records in the order
// the per-record mode's trees give (duplicate and missing codes by record
// id), and the file takes changes afterwards.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/DesktopInspection.h"
#include "desktop/EngineDesktopStore.h"
#include "engine/components/NEVTable.h"
#include "tests/engine/components/ComponentsTestSupport.h"

using baselift::EngineDesktopStore;
using baselift::FieldValue;
using testing_support::TemplateFile;

namespace {

void PostGames(baselift::RecordCursor& games, int count) {
    for (int i = 0; i < count; ++i) {
        games.Append();
        games.SetValue("nomer", FieldValue::Integer((count - i) * 7 % (count + 3)));  // not in posting order
        // Player, event and site codes repeat; some are missing.
        if (i % 17 != 0) games.SetValue("w_name", FieldValue::Integer(i * 7919 % 300));
        games.SetValue("b_name", FieldValue::Integer(i % 11 == 0 ? 65535 : i % 250));
        games.SetValue("Event_name", FieldValue::Integer(i / 40));
        if (i % 3 != 0) games.SetValue("Site_name", FieldValue::Integer(i % 2));
        games.SetValue("data", FieldValue::Integer(20000000 + i % 400));
        games.Post();
    }
}

// The nomer of each record in the order of each game index.
std::vector<std::vector<int64_t>> IndexOrders(EngineDesktopStore& store) {
    std::vector<std::vector<int64_t>> orders;
    for (const char* index : {"IndexWName", "IndexBName", "IndexEName", "IndexSName", "IndexData", "IndexNomer"}) {
        auto& games = store.OpenTable("BParty", index);
        std::vector<int64_t> order;
        for (games.First(); !games.Eof(); games.Next()) order.push_back(games.GetValue("nomer").AsInteger());
        orders.push_back(order);
    }
    return orders;
}

std::vector<std::vector<int64_t>> WriteAndWalk(const std::string& path, int count, bool fast) {
    EngineDesktopStore store;
    store.SetFileName(path);
    if (fast) store.SetCommitEvery(700);
    store.Open();
    PostGames(store.OpenTable("BParty", "IndexNomer"), count);
    store.Close();
    EXPECT_EQ(baselift::cli::CheckDesktopFile(path), std::vector<std::string>{});
    store.SetCommitEvery(0);
    store.OpenForReading();
    auto orders = IndexOrders(store);
    store.Close();
    return orders;
}

TEST(BulkLoadTest, FastIndexesCheckAndWalkAsPerRecordTreesDo) {
    for (int count : {0, 1, 137, 138, 5000}) {
        SCOPED_TRACE(count);
        TemplateFile perRecord, fast;
        const auto expected = WriteAndWalk(perRecord.Path(), count, false);
        const auto built = WriteAndWalk(fast.Path(), count, true);
        EXPECT_EQ(built, expected);
        for (const auto& order : built) EXPECT_EQ(order.size(), size_t(count));
    }
}

TEST(BulkLoadTest, AFastFileTakesDeletesAndInsertsAfterwards) {
    TemplateFile file;
    WriteAndWalk(file.Path(), 3000, true);
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.Open();
    int deleted = 0;
    {
        TNEVTable table;
        table.DatabaseName = store.DatabaseName();
        table.SessionName = EngineDesktopStore::kSessionName;
        table.SetTableName("BParty");
        table.SetIndexName("IndexWName");
        table.Open();
        for (table.First(); !table.Eof();) {
            if (deleted < 2000 && *table.FieldByName("nomer").LargeIntOrNull() % 3 != 0) {
                table.Delete();  // moves to the next record
                ++deleted;
            } else {
                table.Next();
            }
        }
        table.Close();
    }
    auto& games = store.OpenTable("BParty", "IndexWName");
    PostGames(games, 400);
    store.Close();
    EXPECT_EQ(baselift::cli::CheckDesktopFile(file.Path()), std::vector<std::string>{});
    store.OpenForReading();
    for (const auto& order : IndexOrders(store)) EXPECT_EQ(order.size(), size_t(3000 - deleted + 400));
    store.Close();
}

}  // namespace
