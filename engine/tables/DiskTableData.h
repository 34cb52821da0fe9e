#pragma once
// TNEVDiskTableData: a table kept in the database file.
//
// Besides the managers of TNEVTableData it owns the table's BLOB manager,
// the temporary page manager of its temporary indexes and its three
// internal files, found through the table list entry:
//   locks file         direct-access, 12 bytes per possible session
//   metadata file      the table definition (field, index and constraint
//                      definitions, the roots of the two page indexes)
//   most-updated file  last autoincrement values, table state, record count
//
// Changes of records: every insert, update and delete writes the
// most-updated file, so the stored record count is always current, and ends
// with a commit of the session's pages unless the session is in a
// transaction or the cursor collects a batch. A change that fails before
// its commit, outside a transaction and batch, has its page changes
// cancelled, so that the file never holds half of it; one whose commit
// fails part-way keeps its pages in the session (the file asks for repair
// until the next commit of the session writes them all), because the file
// may hold some of them already.
//
// Changes of the table itself (create, delete, rename, indexes) are made in
// the engine's system session and committed by the operation.
//
// Locks: TNEVDiskTableLocks (Locks()), which owns the locks file.
// Stored definition: TNEVDiskTableMetadataFile, which owns the metadata file.
// Most-updated record: TNEVDiskTableMostUpdatedFile, which owns its file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/indexes/TemporaryPageManager.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TableLocksFile.h"
#include "engine/tables/DiskTableLocks.h"
#include "engine/tables/DiskTableMetadataFile.h"
#include "engine/tables/DiskTableMostUpdatedFile.h"
#include "engine/storage/TransactedFile.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/TableData.h"

class TNEVDiskTableData : public TNEVTableData, public TNEVIndexTableData {
public:
    // Tries and delays (milliseconds) of the table locks the storage takes.
    static constexpr int kOpenLockTryCount = 50;
    static constexpr uint32_t kOpenLockDelayMS = 100;
    static constexpr int kReadLockTryCount = 2250;
    static constexpr uint32_t kReadLockDelayMS = 40;

    TNEVDiskTableData(TNEVTablesDatabaseData& databaseData, std::string tableName);
    ~TNEVDiskTableData() override;

    void ApplyChanges(int32_t sessionID, bool inTransaction) override;
    void CancelChanges(int32_t sessionID, bool inTransaction) override;
    // Fields must be given (20128); ctFK and unknown constraint types: 30040.
    void CreateTable(TNEVTableDataCursor& cursor, const TNEVFieldDefs& fieldDefs,
                     const TNEVConstraintDefs& constraintDefs, const TNEVIndexDefs& indexDefs) override;
    void DeleteTable(TNEVTableDataCursor& cursor, bool designMode) override;
    void EmptyTable(TNEVTableDataCursor& cursor) override;
    void RenameTable(const std::string& newTableName, TNEVTableDataCursor& cursor) override;
    // 20242 for an exclusive cursor while others have the table open;
    // 20208 / 20209 when the table lock is refused.
    void OpenTable(TNEVTableDataCursor& cursor) override;
    void CloseTable(TNEVTableDataCursor& cursor) override;
    // The database is closing under the table: every cursor is let go and
    // the managers are freed while the page manager still exists.
    void CloseAllCursors() noexcept;
    // 30343 for an unknown field, 30344 for a name already taken.
    void RenameField(const std::string& fieldName, const std::string& newFieldName) override;
    void AddIndex(TNEVIndexDef& indexDef, TNEVTableDataCursor& cursor) override;
    void DeleteIndex(int32_t indexID, TNEVTableDataCursor* cursor) override;
    int64_t GetBitmapCapacity(int32_t sessionID) override;
    int64_t RecordIDToBitNo(const TNEVPageItemID& recordID) const override;
    TNEVPageItemID BitNoToRecordID(int64_t bitNo) const override;
    TNEVGetRecordResult GetRecordBuffer(TNEVTableDataCursor& cursor, TNEVGetRecordMode getRecordMode) override;
    void InsertRecord(TNEVTableDataCursor& cursor) override;
    bool DeleteRecord(TNEVTableDataCursor& cursor) override;
    bool UpdateRecord(TNEVTableDataCursor& cursor) override;
    // Multi-user: under ltS (20218 "Table is locked" when refused).
    int64_t InternalGetRecordCount(TNEVTableDataCursor& cursor) override;
    void Rollback(int32_t sessionID) override;

    // What the cursor does before it inserts: the most-updated file read
    // again, the autoincrement values applied, the constraints checked with
    // unique and primary-key checks, raising on the first violation.
    void PrepareInsert(TNEVTableDataCursor& cursor);
    // How CheckConstraints runs.
    struct ConstraintCheck {
        bool CheckUniqueIndexes = true;  // ask the indexes of ctPK and ctUnique
        bool RaiseException = false;     // the first violation raises (else: false)
        bool ToInsert = true;            // a new record (else an update from oldRecordBuffer)
    };
    // Runs over the constraints in list order; the first violation raises
    // or gives false, as `how` says.
    bool CheckConstraints(int32_t sessionID, const uint8_t* newRecordBuffer, const TNEVPageItemID& currentRecordID,
                          const uint8_t* oldRecordBuffer, const ConstraintCheck& how);

    // Table and record locks, with the table's locks file.
    TNEVDiskTableLocks& Locks() { return FLocks; }

    // BLOB fields of the cursor's record buffer (fieldNo in the table's
    // fields): a stream opened for reading or writing, a written stream moved
    // into the record buffer, cache entries dropped (unmodified ones, or all
    // with the Modified variant), and the stored bytes read or set directly.
    std::unique_ptr<TNEVBlobFieldStream> InternalCreateBlobStream(TNEVTableDataCursor& cursor, bool toInsert,
                                                                  bool forWriting, int32_t fieldNo);
    void WriteBLOBFieldToRecordBuffer(TNEVTableDataCursor& cursor, int32_t fieldNo, TNEVBlobFieldStream& stream);
    void ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo);
    void ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer);
    void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* recordBuffer);

    // Record numbers (from 1) of the cursor's record in its order, and the
    // move to a record number; multi-user reads hold ltS.
    int64_t InternalGetRecNo(TNEVTableDataCursor& cursor);
    void InternalSetRecNo(TNEVTableDataCursor& cursor, int64_t recNo);

    // Writes the most-updated record for the session and remembers the
    // table state written.
    void WriteMostUpdated(int32_t sessionID);
    void ReadMostUpdated(int32_t sessionID);

    // TNEVIndexTableData
    TNEVBaseRecordManager& RecordManager() override;
    const TNEVFieldDefs& FieldDefs() const override;
    int32_t GetNewObjectId() override;

    int32_t TableID() const { return FTableID; }
    bool Exclusive() const { return FExclusive; }
    TNEVDiskRecordManager* DiskRecordManager() const;
    TNEVDiskBlobManager* BlobManager() const { return FBlobManager.get(); }
    TNEVTableLocksFile* TableLocksFile() const { return FLocks.LocksFile(); }
    TNEVInternalDBTransactedAccessFile* MostUpdatedFile() const { return FMostUpdatedFile.File(); }
    // The file is open read-only and single-user: no session of this
    // process writes it, and the file's locks keep every other writer out.
    bool StoredRecordsFixed() const override;

    // Bulk loading of the table's indexes (TNEVBaseIndexManager::BeginBulkLoad),
    // under the database lock; the gathered entries are encrypted where they
    // are spilled when the file is.
    void BeginBulkLoad(int32_t sessionID);
    void FinishBulkLoad(int32_t sessionID, const std::function<void()>& betweenPages);

private:
    TNEVDiskPageManager& PageManager() const;

    bool MultiUser() const;
    // 20135 .. 20139 "Nil pointer occured" before the table is open or
    // without the cursor's record buffer.
    void CheckOpen(int32_t errorCode) const;
    void CheckBuffer(const uint8_t* buffer, int32_t errorCode) const;

    // The three internal file objects, created and opened at their pages.
    void OpenInternalFiles(int32_t locksFilePageNo, int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo);
    void CreateManagers();
    void FreeManagers();
    // The metadata stream of the managers, written or read in the session
    // through FMetadataFile.
    void WriteMetadata(int32_t sessionID);
    void LoadMetadata(int32_t sessionID);
    // Rebuilds the record page index when the most-updated file or the
    // index's count is damaged.
    void RepairOnOpen(int32_t sessionID);
    // Opens the table for a nested operation of the table data itself and
    // closes it again on every path.
    class NestedOpen;

    // The cursor's change is applied (unless in a transaction or a batch).
    void FinishChange(TNEVTableDataCursor& cursor);
    // A change failed half-way: outside a transaction and a batch the
    // session's page changes are cancelled and the stored state re-read
    // (true when so).
    bool CancelFailedChange(TNEVTableDataCursor& cursor) noexcept;
    // The BLOB slots of a record buffer (reference and cache handle), kept
    // before the values are written so that a change whose pages are
    // cancelled does not leave the buffer naming cancelled pages.
    std::vector<uint8_t> SaveBlobSlots(const uint8_t* recordBuffer) const;
    void RestoreBlobSlots(uint8_t* recordBuffer, const std::vector<uint8_t>& slots) const;
    // The unique test of a ctPK / ctUnique constraint.
    bool IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID, const TNEVPageItemID& currentRecordID,
                                  bool toInsert, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer);
    // The position after a delete: the next record in the cursor's order,
    // else the prior one, else before the first.
    void FindPositionAfterDelete(TNEVTableDataCursor& cursor, bool& firstPosition, bool& lastPosition,
                                 TNEVPageItemID& recordID);
    void ReadRecord(TNEVTableDataCursor& cursor, TNEVNavigationInfo& info);
    // Multi-user read setup: ltS, the most-updated file, temporary indexes.
    bool BeginRead(TNEVTableDataCursor& cursor);
    void EndRead(TNEVTableDataCursor& cursor);
    void SynchronizeTemporaryIndexes(TNEVTableDataCursor& cursor);

    int32_t FTableID = -1;
    TNEVDiskTableLocks FLocks;
    TNEVDiskTableMetadataFile FMetadataFile;
    TNEVDiskTableMostUpdatedFile FMostUpdatedFile;
    std::unique_ptr<TNEVDiskBlobManager> FBlobManager;
    std::unique_ptr<TNEVTemporaryPageManager> FTemporaryPageManager;
    bool FExclusive = false;
    bool FIsChangingTableList = false;
    int32_t FLastUsedTableState = -1;
};
