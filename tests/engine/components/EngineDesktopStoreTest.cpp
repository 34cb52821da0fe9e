/*
 * Checks that records written through EngineDesktopStore into a template file survive a close and
 * a reopen. Codes go in as 30, 10, 20 and must come back in index order as 10, 20, 30, and the
 * second pass finds the table and field under names in other letter case.
 */
#include "engine/components/EngineDesktopStore.h"

#include <gtest/gtest.h>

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
        // Code 30 gives the digit '0' + 3, so its name ends in 3.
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
