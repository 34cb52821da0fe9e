// A table stored the way table creation stores it (metadata file,
// most-updated file, record page index, record pages), then read back by
// the stored-table reader the command-line tools use.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableLocksFile.h"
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

// Checks that a table written piece by piece through the storage classes can be read back by
// TNEVStoredTable. The fixture opens a new database and CreateNameTable fills a two-field table in
// it, returning the list entry whose page numbers are what the reader starts from. The fixture's
// tests cover the compressed metadata file, a walk over several record pages and a truncated
// most-updated file. The last test does without the fixture: it creates all the template tables
// through TNEVDiskDatabaseData, commits them once and lists them again read-only.
constexpr int32_t kSys = kNEVSystemSessionID;

class StoredTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("tables.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
    }

    // Creates `table` with `records` rows of the two-field layout (code, name).
    TNEVTableListEntry CreateNameTable(TemplateTable& table, int records) {
        // Works only for a table whose metadata has this exact two-field layout, since record
        // sizes and offsets are written out as numbers. The structure is committed in the system
        // session first, and the rows follow in session 0.
        TNEVInternalDBTransactedAccessFile metadataFile(&FPM, ptTableMetaData);
        TNEVInternalDBTransactedAccessFile mostUpdatedFile(&FPM, ptTableMostUpdated);
        metadataFile.CreateFile(kSys);
        mostUpdatedFile.CreateFile(kSys);
        TNEVBaseFieldManager fields;
        fields.FieldDefs().Assign(table.Metadata->FieldDefs());
        fields.RecalcFieldOffsets();
        fields.InitLastAutoIncValues();
        TNEVDiskRecordManager recordManager(FPM, nullptr, &mostUpdatedFile, fields, table.TableID);
        // 305 bytes are 1 for the null flags, 2 for the code and 302 for the name, which has room
        // for 150 two-byte characters and 2 bytes more.
        recordManager.Init(305, 305, 2);
        recordManager.CreateRecordPageIndex();
        // The root page is known only after the index is created, and the metadata must hold it
        // before it is saved, or the reader could not find the records.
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
            // Copies 7 characters, 14 bytes, with no terminator, so the bytes after them must
            // already be zero. The letter starts again at A after 26 rows.
            std::memcpy(&record[3], name.data(), name.size() * 2);
            NEVSetFieldNull(record.data(), 0, false);
            NEVSetFieldNull(record.data(), 1, false);
            TNEVPageItemID id{};
            EXPECT_NO_THROW(recordManager.AddRecord(0, record.data(), id));
        }
        // Comes after the last row, so that the file carries the final record count, and before
        // ApplyChanges, so that both are committed together.
        NEVWriteMostUpdatedFile(mostUpdatedFile, 0, fields, recordManager);
        FPM.ApplyChanges(0);

        TNEVTableListEntry entry;
        entry.TableName = table.Name;
        entry.TableID = table.TableID;
        entry.MetaDataFilePageNo = metadataFile.StartPageNo();
        entry.MostUpdatedFilePageNo = mostUpdatedFile.StartPageNo();
        return entry;
    }

    // Members are destroyed in reverse order, so the page manager goes before the directory that
    // holds its file.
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

    // GetFileSize fills these in. The stored size has to be the smaller one, which shows that the
    // content really was compressed.
    int32_t stored = 0, decompressed = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    file.GetFileSize(kSys, true, stored, changed, algorithm, decompressed);
    EXPECT_EQ(algorithm, acaZLIB);
    EXPECT_EQ(decompressed, stream.GetSize());
    EXPECT_LT(stored, decompressed);
    TNEVPageGuard head = FPM.GetPageGuarded(kSys, file.StartPageNo(), true, ptTableMetaData);
    // The compressed data starts at byte 10 of the first page. 0x78 0x01 is the zlib header for a
    // 32 KB window at the fastest level; another level would change the second byte.
    EXPECT_EQ(head->PageData()[10], 0x78);
    EXPECT_EQ(head->PageData()[11], 0x01);
    // Gives the page back before the file is read again below.
    head.Release();

    std::unique_ptr<TNEVMemoryStream> back = NEVReadMetadataFile(file, kSys);
    ASSERT_EQ(back->GetSize(), stream.GetSize());
    EXPECT_EQ(std::memcmp(back->Memory(), stream.Memory(), size_t(stream.GetSize())), 0);
}

TEST_F(StoredTableTest, ReaderListsDefinitionsAndWalksRecordsInPhysicalOrder) {
    auto tables = BuildTemplateTables();
    // A page of 4056 bytes holds at most 13 records of 305 bytes, so three pages take 39 and the
    // last record needs a fourth. The walk therefore has to cross page borders.
    const TNEVTableListEntry entry = CreateNameTable(tables[6], 40);  // p_name, 40 players: 4 pages
    // The fixture's page manager lets go of the file before a second one opens it.
    FPM.CloseDatabase();

    TNEVDiskPageManager pm;
    TNEVOpenMode mode{};
    pm.OpenDatabase(FPath, {}, mode);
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
        // Codes were given out from 1 in insert order and nothing was deleted, so physical order
        // has to return them as 1 to 40.
        EXPECT_EQ(code, n);
        // The flags start with each bit set, meaning null, and the writer cleared bits 0 and 1 for
        // its two fields: 0xFF becomes 0xFC.
        EXPECT_EQ(record[0], 0xFC);
        TNEVVariant name;
        table.FieldManager().GetFieldValue(record.data(), 1, name);
        EXPECT_EQ(name.DataType(), bftWideChar);
        EXPECT_EQ(name.AsWideString(), u"Игрок " + std::u16string(1, char16_t(u'A' + (n - 1) % 26)));
        // The 7 characters of the name and one terminator, at two bytes each.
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
    // Replaces the content with 6 bytes, too few for the reader. The table is then opened through
    // the same page manager, after the commit.
    mostUpdated.WriteFile(0, shortRecord, 0, 0, 6);
    FPM.ApplyChanges(0);
    TNEVStoredTable table(FPM, entry);
    try {
        table.Open();
        // Reached only if Open does not throw; without it the test would pass on a damaged table
        // that opens normally.
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20164);
    }
}

}  // namespace

namespace {

// Creates the eight template tables in a new database the way table
// creation does (ids from the file's counter, the three internal files and
// the page indexes in the system session, the table list entry, a commit),
// then lists them back through the database data object, read-only, as the
// command-line tools open a file.
TEST(StoredDatabase, TemplateTablesThroughTheDatabaseDataObject) {
    testing_support::TempDir dir;
    const std::string path = dir.File("template.bbp");
    {
        TNEVDiskDatabaseData data(path);
        data.SetMaxSessionCount(1);
        data.SetPageSize(4056);
        data.CreateDatabase();
    }
    {
        TNEVDiskDatabaseData data(path);
        TNEVDatabaseSession session;
        data.ConnectSession(session);
        TNEVDiskPageManager& pm = *data.PageManager();
        for (const schema::DesktopTable& t : schema::DesktopTables()) {
            std::unique_ptr<TNEVTableMetadata> metadata = BuildTableMetadata(t);
            int32_t tableID = -1;
            // Draws the ids for the table and its parts from the database's own counter and sets
            // tableID, which the record manager and the list entry below need.
            metadata->AssignNewObjectIDs(tableID, [&] { return data.GetNewObjectId(); });
            TNEVInternalDBTransactedAccessFile metadataFile(&pm, ptTableMetaData);
            TNEVInternalDBTransactedAccessFile mostUpdatedFile(&pm, ptTableMostUpdated);
            metadataFile.CreateFile(kSys);
            mostUpdatedFile.CreateFile(kSys);
            const int32_t locksPage = TNEVTableLocksFile(&pm).CreateFile(1);
            TNEVBTreeRecordPageIndex records(pm);
            records.CreateIndex(kSys);
            metadata->SetRecordPageIndexRoot(records.RootPageNo());
            bool blobs = false;
            for (int32_t i = 0; i < metadata->FieldDefs().GetCount(); ++i)
                blobs = blobs || metadata->FieldDefs().GetFieldDef(i).IsBlob();
            // A table without BLOB fields gets no BLOB page index, and its root stays -1, which
            // the read-back relies on.
            if (blobs) {
                TNEVBTreeBlobPageIndex blobIndex(pm);
                blobIndex.CreateIndex(kSys);
                metadata->SetBlobPageIndexRoot(blobIndex.RootPageNo());
            }
            TNEVMemoryStream stream;
            metadata->SaveToStream(stream);
            NEVWriteMetadataFile(metadataFile, kSys, stream);
            TNEVBaseFieldManager fields;
            fields.FieldDefs().Assign(metadata->FieldDefs());
            fields.InitLastAutoIncValues();
            // Has no page index and no rows; it is there only to give the most-updated file a
            // record count of zero.
            const TNEVDiskRecordManager noRecords(pm, nullptr, nullptr, fields, tableID);
            NEVWriteMostUpdatedFile(mostUpdatedFile, kSys, fields, noRecords);
            // The most-updated page comes before the metadata page. Both are plain page numbers,
            // so swapping them would still compile.
            data.AddTableToList(tableID, std::string(t.name), locksPage, mostUpdatedFile.StartPageNo(),
                                metadataFile.StartPageNo());
        }
        // One commit in the system session covers all the tables, whose pages and list entries
        // were created in that session.
        data.Commit(kSys, true);
        data.DisconnectSession(session);
    }

    TNEVDiskDatabaseData data(path);
    data.SetReadOnly(true);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    const std::vector<TNEVTableListEntry>& entries = data.TableListFile()->Entries();
    ASSERT_EQ(entries.size(), 8u);
    // The tables share one counter, so the gap to the next id is what a table used up: 67 to 74 is
    // 7 ids. Site starts at 74, which puts its second field at 76 and its second constraint at 80.
    const int32_t ids[] = {1, 20, 39, 46, 53, 60, 67, 74};
    for (size_t i = 0; i < entries.size(); ++i) {
        TNEVStoredTable table(*data.PageManager(), entries[i], session.FSessionID);
        table.Open();
        EXPECT_EQ(table.TableID(), ids[i]);
        EXPECT_EQ(table.RecordCount(), 0);
        // Only the first two template tables have BLOB fields, and just these may have a BLOB
        // index root.
        EXPECT_EQ(table.HasBlobFields(), i < 2) << table.Name();
        EXPECT_EQ(table.BlobPageIndexRoot() == -1, i >= 2) << table.Name();
        std::vector<uint8_t> record;
        TNEVPageItemID id{};
        EXPECT_FALSE(table.First(record, id));
        if (i == 7) {
            EXPECT_EQ(table.Name(), "Site");
            EXPECT_EQ(table.IndexDefs().GetIndexDef(0).Name(), "Indexcode");
            EXPECT_EQ(table.ConstraintDefs().GetDef(1).ObjectID(), 80);
            EXPECT_EQ(table.FieldDefs().GetFieldDef(1).ObjectID(), 76);
        }
    }
    data.DisconnectSession(session);
}

}  // namespace
