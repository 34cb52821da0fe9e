#pragma once
// TNEVTableData: one open table of a database, shared by every cursor that
// has the table open. It owns the table's field, index, constraint and
// record managers while at least one cursor has the table open, and is the
// one place through which the table is created, opened, closed, renamed,
// emptied or deleted and through which records are inserted, updated,
// deleted, read and counted with every index, BLOB, constraint and the
// stored table state kept consistent.
//
// This base class holds what every kind of table has (the managers, the
// cursors, the settings taken from the first cursor) and implements the
// parts that do not depend on where the table is kept: the transaction
// hooks, the checks before delete and rename, and record counting. The disk
// table (DiskTableData.h) implements storage.
//
// Every operation holds the database lock of the owning database data
// object for its whole duration.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/NEVCompression.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/TableDataCursor.h"

class TNEVPageManager;
class TNEVTablesDatabaseData;

enum TNEVCompressionLevel : uint8_t { aclNone = 0, aclFastest = 1, aclNormal = 2, aclMaximum = 3 };

struct TNEVCompression {
    uint8_t CompressionAlgorithm = acaNone;
    uint8_t CompressionMode = 0;
    TNEVCompressionLevel CompressionLevel = aclNone;
};

class TNEVTableData {
public:
    TNEVTableData(TNEVTablesDatabaseData& databaseData, std::string tableName);
    virtual ~TNEVTableData();
    TNEVTableData(const TNEVTableData&) = delete;
    TNEVTableData& operator=(const TNEVTableData&) = delete;

    // Virtual operations, in slot order (those this engine needs).
    virtual void ApplyChanges(int32_t sessionID, bool inTransaction) = 0;
    virtual void CancelChanges(int32_t sessionID, bool inTransaction) = 0;
    virtual void CreateTable(TNEVTableDataCursor& cursor, const TNEVFieldDefs& fieldDefs,
                             const TNEVConstraintDefs& constraintDefs, const TNEVIndexDefs& indexDefs) = 0;
    virtual void DeleteTable(TNEVTableDataCursor& cursor, bool designMode) = 0;
    virtual void EmptyTable(TNEVTableDataCursor& cursor) = 0;
    virtual void RenameTable(const std::string& newTableName, TNEVTableDataCursor& cursor) = 0;
    virtual void OpenTable(TNEVTableDataCursor& cursor) = 0;
    virtual void CloseTable(TNEVTableDataCursor& cursor) = 0;
    virtual void RenameField(const std::string& fieldName, const std::string& newFieldName) = 0;
    virtual void AddIndex(TNEVIndexDef& indexDef, TNEVTableDataCursor& cursor) = 0;
    virtual void DeleteIndex(int32_t indexID, TNEVTableDataCursor* cursor) = 0;
    // The record bit space: (last record page + 1) x MaxRecordsOnPage, 1
    // for a table without record pages.
    virtual int64_t GetBitmapCapacity(int32_t sessionID) = 0;
    virtual int64_t RecordIDToBitNo(const TNEVPageItemID& recordID) const = 0;
    virtual TNEVPageItemID BitNoToRecordID(int64_t bitNo) const = 0;
    virtual TNEVGetRecordResult GetRecordBuffer(TNEVTableDataCursor& cursor, TNEVGetRecordMode getRecordMode) = 0;
    // A record that cannot be stored raises ENEVRecordNotStored.
    virtual void InsertRecord(TNEVTableDataCursor& cursor) = 0;
    virtual bool DeleteRecord(TNEVTableDataCursor& cursor) = 0;
    virtual bool UpdateRecord(TNEVTableDataCursor& cursor) = 0;
    virtual int64_t InternalGetRecordCount(TNEVTableDataCursor& cursor) = 0;
    virtual int64_t LastAutoincValue(int32_t fieldNo, TNEVSessionSequenceValues* session);
    virtual void Rollback(int32_t sessionID) = 0;

    // The record count the cursor sees: the records of its restricted view
    // (the record bitmap, rebuilt first when outdated), else the table's.
    int64_t GetRecordCount(TNEVTableDataCursor& cursor);
    // 20017 while other cursors have the table open (unless designMode).
    void CheckCanDeleteTable(const TNEVTableDataCursor& cursor, bool designMode) const;
    // 10150 while other cursors have the table open.
    void CheckCanRenameTable(const TNEVTableDataCursor& cursor) const;

    const std::string& TableName() const { return FTableName; }
    bool Active() const { return FActive; }
    bool IsRepairing() const { return FIsRepairing; }
    void SetIsRepairing(bool repairing) { FIsRepairing = repairing; }
    size_t CursorCount() const { return FCursorList.size(); }
    bool HasCursor(const TNEVTableDataCursor& cursor) const;
    TNEVTablesDatabaseData& DatabaseData() const { return *FDatabaseData; }
    TNEVBaseFieldManager* FieldManager() const { return FFieldManager.get(); }
    TNEVBaseConstraintManager* ConstraintManager() const { return FConstraintManager.get(); }
    TNEVBaseIndexManager* IndexManager() const { return FIndexManager.get(); }

protected:
    bool OtherCursorsOpen(const TNEVTableDataCursor& cursor) const;

    bool FIsRepairing = false;
    TNEVPageManager* FPageManager = nullptr;
    TNEVTablesDatabaseData* FDatabaseData;
    std::string FTableName;
    TNEVCompression FBLOBCompression;
    bool FActive = false;
    std::unique_ptr<TNEVBaseFieldManager> FFieldManager;
    std::unique_ptr<TNEVBaseConstraintManager> FConstraintManager;
    std::unique_ptr<TNEVBaseIndexManager> FIndexManager;
    std::unique_ptr<TNEVBaseRecordManager> FRecordManager;
    std::vector<TNEVTableDataCursor*> FCursorList;
    bool FDisableTempFiles = false;
};
