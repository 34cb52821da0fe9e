// The empty desktop file: settings of the shipped template, the eight
// tables with their fields, indexes and derived unique constraints, and the
// object ids in creation order.

#include <filesystem>
#include <map>

#include "engine/storage/DiskPageManager.h"
#include "tests/engine/tables/TableDataTestSupport.h"

namespace {

using namespace tabledata_test;
using testing_support::TempDir;

// Object ids come from one running counter: a table takes an id, then its fields, its indexes and
// its constraints take the next ones in that order. Each id in the list therefore follows from the
// row above. BParty uses 1 + 12 + 6 = 19 ids, so Dubl starts at 20. Event starts at 39 and uses 1
// + 2 + 2 + 2 = 7, so me_name starts at 46.
struct ExpectedTable {
    const char* name;
    int32_t id;
    int32_t fieldCount;
    int32_t indexCount;
    std::vector<std::string> constraints;
};

// The rows are matched by position against GetTablesList, so they must stay in the order that call
// returns. The list is built on the first call and shared by reference afterwards.
const std::vector<ExpectedTable>& Expected() {
    static const std::vector<ExpectedTable> tables = {
        {"BParty", 1, 12, 6, {}},
        {"Dubl", 20, 12, 6, {}},
        {"Event", 39, 2, 2, {"C_Unique$code", "C_Unique$name"}},
        {"me_name", 46, 2, 2, {"C_Unique$code", "C_Unique$name"}},
        {"mp_name", 53, 2, 2, {"C_Unique$code", "C_Unique$name"}},
        {"ms_name", 60, 2, 2, {"C_Unique$code", "C_Unique$name"}},
        {"p_name", 67, 2, 2, {"C_Unique$code", "C_Unique$name"}},
        {"Site", 74, 2, 2, {"C_Unique$code", "C_Unique$name"}},
    };
    return tables;
}

class DesktopTemplateTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test gets its own folder and a newly
    // written template.
    void SetUp() override {
        FPath = FDir.File("t.bbp");
        NEVCreateDesktopTemplate(FPath);
    }
    TempDir FDir;
    std::string FPath;
};

TEST_F(DesktopTemplateTest, FileSettingsAreTheTemplates) {
    TNEVDiskPageManager pm;
    // Starts as true so that the check after opening proves OpenDatabase cleared it, not that it
    // was false all along.
    TNEVOpenMode mode{.RepairNeeded = true};
    pm.OpenDatabase(FPath, {}, mode);
    EXPECT_FALSE(mode.RepairNeeded);
    EXPECT_EQ(int(pm.DBHeader()->PageSize), 4056);
    EXPECT_EQ(int(pm.DBHeader()->PageCountInExtent), 8);
    EXPECT_FALSE(pm.Encrypted());
    // The last table, Site, has id 74, followed by two fields (75, 76), two indexes (77, 78) and
    // two constraints (79, 80).
    EXPECT_EQ(pm.ReadLastObjectID(), 80);
    pm.CloseDatabase();

    TNEVTablesDatabaseData data(FPath);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    EXPECT_EQ(data.MaxSessionCount(), 1) << "a 1-byte sessions file";
    std::vector<std::string> names;
    data.GetTablesList(names);
    // Stops the test on a different table count, because the loop below uses the same position in
    // both lists.
    ASSERT_EQ(names.size(), Expected().size());
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], Expected()[i].name);
    data.DisconnectSession(session);
}

TEST_F(DesktopTemplateTest, TablesHoldTheSchemaWithObjectIdsInCreationOrder) {
    for (const ExpectedTable& expected : Expected()) {
        OpenTable table(FPath, expected.name);
        SCOPED_TRACE(expected.name);
        TNEVDiskTableData& t = *table.Table;
        EXPECT_EQ(t.TableID(), expected.id);
        EXPECT_EQ(t.TableLocksFile()->MaxSessionCount(), 1) << "a 12-byte locks file";
        const TNEVFieldDefs& fields = t.FieldDefs();
        ASSERT_EQ(fields.GetCount(), expected.fieldCount);
        // Runs on through the field, index and constraint loops without a reset, so an object
        // created out of turn breaks the checks that follow. For Event it gives 40 and 41 to the
        // fields, 42 and 43 to the indexes, 44 and 45 to the constraints.
        int32_t next = expected.id + 1;
        for (int32_t i = 0; i < fields.GetCount(); ++i) EXPECT_EQ(fields.GetDef(i).ObjectID(), next++);
        const TNEVIndexDefs& indexes = t.IndexManager()->IndexDefs();
        ASSERT_EQ(indexes.GetCount(), expected.indexCount);
        for (int32_t i = 0; i < indexes.GetCount(); ++i) {
            const TNEVIndexDef& index = indexes.GetIndexDef(i);
            EXPECT_EQ(index.ObjectID(), next++);
            EXPECT_NE(index.RootPageNo(), -1);
            // Indexes are unique exactly in the tables that list constraints, so those of BParty
            // and Dubl must accept repeated values.
            EXPECT_EQ(index.Unique(), !expected.constraints.empty());
            ASSERT_EQ(index.ColumnCount(), 1);
            EXPECT_EQ(index.Column(0).FMaxIndexedSize, 20);
            EXPECT_FALSE(index.Column(0).FCaseInsensitive);
        }
        const TNEVConstraintDefs& constraints = t.ConstraintManager()->ConstraintDefs();
        ASSERT_EQ(constraints.GetCount(), int32_t(expected.constraints.size()));
        for (int32_t i = 0; i < constraints.GetCount(); ++i) {
            const auto& unique = static_cast<const TNEVConstraintDefUnique&>(constraints.GetConstraintDef(i));
            EXPECT_EQ(unique.ConstraintType(), ctUnique);
            EXPECT_EQ(unique.Name(), expected.constraints[size_t(i)]);
            EXPECT_EQ(unique.ObjectID(), next++);
            // Constraint, index and field at the same position belong together: in Event,
            // constraint 44 points to index 42 and field 40, constraint 45 to index 43 and field
            // 41.
            EXPECT_EQ(unique.FIndexObjectID, indexes.GetIndexDef(i).ObjectID());
            ASSERT_EQ(unique.Columns.size(), 1u);
            EXPECT_EQ(unique.Columns[0].ColumnObjectID, fields.GetDef(i).ObjectID());
        }
        EXPECT_EQ(t.InternalGetRecordCount(*table.Cursor), 0);
        EXPECT_EQ(table.StoredRecordCount(), 0);
    }
}

TEST_F(DesktopTemplateTest, GameTablesKeepTheirFieldTypesAndBlobSettings) {
    OpenTable table(FPath, "BParty");
    const TNEVFieldDefs& fields = table.Table->FieldDefs();
    EXPECT_EQ(fields.GetDiskRecordBufferSize(), 42);
    EXPECT_EQ(fields.GetMemoryRecordBufferSize(), 50);
    EXPECT_EQ(table.Field("nomer").AdvancedFieldType(), aftCardinal);
    EXPECT_EQ(table.Field("kom_name").AdvancedFieldType(), aftMemo);
    EXPECT_EQ(table.Field("Pos_mas").BLOBBlockSize(), 102400);
    EXPECT_EQ(table.Field("Pos_mas").BLOBCompressionAlgorithm(), acaNone);
    EXPECT_EQ(table.Field("rasmer").BaseFieldType(), bftSignedInt64);
    OpenTable site(FPath, "Site");
    EXPECT_EQ(site.Table->IndexManager()->IndexDefs().GetIndexDef(0).Name(), "Indexcode");
    // The same total as the field part of a p_name record in CursorTest.cpp: 1 + 2 + 302 bytes.
    EXPECT_EQ(site.Table->FieldDefs().GetDiskRecordBufferSize(), 305);
}

TEST_F(DesktopTemplateTest, ReplacesAnExistingFileAndLeavesNothingOnFailure) {
    // Overwrites the template from SetUp with plain text, so the second creation has to replace
    // content that is no database. Opening p_name afterwards shows the result is usable.
    testing_support::WriteAll(FPath, "not a database");
    NEVCreateDesktopTemplate(FPath);
    { OpenTable table(FPath, "p_name"); }
    // The parent folder does not exist, and creating a template must not make it: the call throws
    // and no file appears.
    const std::string blocked = FDir.File("missing-dir/t.bbp");
    EXPECT_THROW(NEVCreateDesktopTemplate(blocked), ENEVException);
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

}  // namespace
