// A table stored the way table creation stores it (metadata file,
// most-updated file, record page index, record pages), then read back by
// the stored-table reader the command-line tools use.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableListFile.h"
#include "engine/storage/TransactedFile.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/StoredTable.h"
#include "engine/tables/TableFiles.h"
#include "TemplateTables.h"
#include "tests/TempDir.h"

namespace {

constexpr int32_t kSys = kNEVSystemSessionID;

class StoredTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("tables.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
    }

    // Creates `table` with `records` rows of the two-field layout (code, name).
    TNEVTableListEntry CreateNameTable(TemplateTable& table, int records) {
        TNEVInternalDBTransactedAccessFile metadataFile(&FPM, ptTableMetaData);
        TNEVInternalDBTransactedAccessFile mostUpdatedFile(&FPM, ptTableMostUpdated);
        metadataFile.CreateFile(kSys);
        mostUpdatedFile.CreateFile(kSys);
        TNEVBaseFieldManager fields;
        fields.FieldDefs().Assign(table.Metadata->FieldDefs());
        fields.RecalcFieldOffsets();
        fields.InitLastAutoIncValues();
        TNEVDiskRecordManager recordManager(FPM, nullptr, &mostUpdatedFile, fields, table.TableID);
        recordManager.Init(305, 305, 2);
        recordManager.CreateRecordPageIndex();
        table.Metadata->SetRecordPageIndexRoot(recordManager.RecordPageIndex().RootPageNo());
        TNEVMemoryStream stream;
        table.Metadata->SaveToStream(stream);
        NEVWriteMetadataFile(metadataFile, kSys, stream);
        FPM.ApplyChanges(kSys);

        std::vector<uint8_t> record(305);
        for (int n = 0; n < records; ++n) {
            fields.InitRecordBuffer(record.data());
            const uint16_t code = uint16_t(n + 1);
            std::memcpy(&record[1], &code, 2);
            const std::u16string name = u"Игрок " + std::u16string(1, char16_t(u'A' + n % 26));
            std::memcpy(&record[3], name.data(), name.size() * 2);
            NEVSetFieldNull(record.data(), 0, false);
            NEVSetFieldNull(record.data(), 1, false);
            TNEVPageItemID id{};
            EXPECT_TRUE(recordManager.AddRecord(0, record.data(), id)) << recordManager.LastError();
        }
        NEVWriteMostUpdatedFile(mostUpdatedFile, 0, fields, recordManager);
        FPM.ApplyChanges(0);

        TNEVTableListEntry entry;
        entry.TableName = table.Name;
        entry.TableID = table.TableID;
        entry.MetaDataFilePageNo = metadataFile.StartPageNo();
        entry.MostUpdatedFilePageNo = mostUpdatedFile.StartPageNo();
        return entry;
    }

    testing_support::TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager FPM;
};

TEST_F(StoredTableTest, MetadataFileIsZlibLevelOneAndReadsBackWhole) {
    auto tables = BuildTemplateTables();
    TNEVMemoryStream stream;
    tables[0].Metadata->SaveToStream(stream);
    TNEVInternalDBTransactedAccessFile file(&FPM, ptTableMetaData);
    file.CreateFile(kSys);
    NEVWriteMetadataFile(file, kSys, stream);
    FPM.ApplyChanges(kSys);

    int32_t stored = 0, decompressed = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    file.GetFileSize(kSys, true, stored, changed, algorithm, decompressed);
    EXPECT_EQ(algorithm, acaZLIB);
    EXPECT_EQ(decompressed, stream.GetSize());
    EXPECT_LT(stored, decompressed);
    TNEVPageGuard head = FPM.GetPageGuarded(kSys, file.StartPageNo(), true, ptTableMetaData);
    EXPECT_EQ(head->PageData()[10], 0x78);
    EXPECT_EQ(head->PageData()[11], 0x01);
    head.Release();

    std::unique_ptr<TNEVMemoryStream> back = NEVReadMetadataFile(file, kSys);
    ASSERT_EQ(back->GetSize(), stream.GetSize());
    EXPECT_EQ(std::memcmp(back->Memory(), stream.Memory(), size_t(stream.GetSize())), 0);
}

TEST_F(StoredTableTest, ReaderListsDefinitionsAndWalksRecordsInPhysicalOrder) {
    auto tables = BuildTemplateTables();
    const TNEVTableListEntry entry = CreateNameTable(tables[6], 40);  // p_name, 40 players: 4 pages
    FPM.CloseDatabase();

    TNEVDiskPageManager pm;
    bool readOnly = false, repair = false, multiUser = false;
    pm.OpenDatabase(FPath, {}, readOnly, repair, false, multiUser);
    TNEVStoredTable table(pm, entry);
    table.Open();
    EXPECT_EQ(table.Name(), "p_name");
    EXPECT_EQ(table.TableID(), 67);
    EXPECT_EQ(table.RecordCount(), 40);
    EXPECT_EQ(table.TableState(), 40);
    EXPECT_FALSE(table.HasBlobFields());
    EXPECT_EQ(table.BlobPageIndexRoot(), -1);
    ASSERT_EQ(table.FieldDefs().GetCount(), 2);
    EXPECT_EQ(table.FieldDefs().GetFieldDef(1).Name(), "name");
    EXPECT_EQ(table.FieldDefs().GetFieldDef(1).FieldSize(), 150);
    EXPECT_EQ(table.IndexDefs().GetIndexDef(0).Name(), "IndexCode");
    EXPECT_TRUE(table.IndexDefs().GetIndexDef(1).Unique());
    ASSERT_EQ(table.ConstraintDefs().GetCount(), 2);
    EXPECT_EQ(table.ConstraintDefs().GetDef(0).Name(), "C_Unique$code");

    std::vector<uint8_t> record;
    TNEVPageItemID id{};
    int n = 0;
    for (bool more = table.First(record, id); more; more = table.Next(record, id)) {
        ++n;
        uint16_t code = 0;
        std::memcpy(&code, &record[1], 2);
        EXPECT_EQ(code, n);
        EXPECT_EQ(record[0], 0xFC);
        TNEVVariant name;
        table.FieldManager().GetFieldValue(record.data(), 1, name);
        EXPECT_EQ(name.DataType(), bftWideChar);
        EXPECT_EQ(name.AsWideString(), u"Игрок " + std::u16string(1, char16_t(u'A' + (n - 1) % 26)));
        EXPECT_EQ(name.DataSize(), 8 * 2);
        TNEVVariant codeValue;
        table.FieldManager().GetFieldValue(record.data(), 0, codeValue);
        EXPECT_EQ(codeValue.AsWord(), n);
    }
    EXPECT_EQ(n, 40);
    pm.CloseDatabase();
}

// A most-updated file cut short is a damaged table, named by its error.
TEST_F(StoredTableTest, DamagedMostUpdatedFile) {
    auto tables = BuildTemplateTables();
    const TNEVTableListEntry entry = CreateNameTable(tables[2], 3);
    TNEVInternalDBTransactedAccessFile mostUpdated(&FPM, ptTableMostUpdated);
    mostUpdated.OpenFile(entry.MostUpdatedFilePageNo);
    const uint8_t shortRecord[6] = {2, 0, 0, 0, 0, 0};
    mostUpdated.WriteFile(0, shortRecord, 0, 0, 6);
    FPM.ApplyChanges(0);
    TNEVStoredTable table(FPM, entry);
    try {
        table.Open();
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20164);
    }
}

}  // namespace
