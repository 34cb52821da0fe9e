#pragma once
// TNEVLocalCursor: the cursor over a table of a database file. It finds or
// creates the table's table data object in the session's database data
// object and does every read and change through it, under the database
// lock.
//
// Multi-user mode takes the table and record locks with the tries and
// delays below; single-user mode (the conversion's) takes none.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/components/NEVCursor.h"

class TNEVDiskTableData;
class TNEVTablesDatabaseData;

struct TNEVCursorSettings {
    bool Exclusive = false;
    bool ReadOnly = false;
    bool InMemory = false;
    bool Temporary = false;
    bool DisableTempFiles = false;
    bool DesignMode = false;
    bool Repairing = false;
};

class TNEVLocalCursor : public TNEVCursor {
public:
    // Lock waits of the change operations.
    static constexpr int kEditLockTryCount = 900;
    static constexpr uint32_t kEditLockDelayMS = 100;
    static constexpr int kRecordLockTryCount = 15;
    static constexpr uint32_t kRecordLockDelayMS = 100;
    static constexpr int kPostLockTryCount = 2250;
    static constexpr uint32_t kPostLockDelayMS = 40;

    TNEVLocalCursor(TNEVBaseSession* session, std::string tableName, const TNEVCursorSettings& settings = {});
    ~TNEVLocalCursor() override;

    // Opens on a table data object already at hand.
    void OpenTable(TNEVDiskTableData& tableData);
    // The open table's data object; nullptr while no table is open.
    TNEVDiskTableData* OpenTableData() const { return FTableData; }

    void CreateTable(const TNEVFieldDefs& fieldDefs, const TNEVIndexDefs& indexDefs,
                     const TNEVConstraintDefs& constraintDefs) override;
    void DeleteTable() override;
    void EmptyTable() override;
    void RenameTable(const std::string& newTableName) override;
    void InternalInitFieldDefs() override;
    void OpenTableByFieldDefs(const TNEVFieldDefs* fieldDefs, const TNEVIndexDefs* indexDefs,
                              const TNEVConstraintDefs* constraintDefs) override;
    void CloseTable() override;
    void LockTableData() override;
    void UnlockTableData() override;
    bool LockTable(int lockType, int tryCount, bool allowXIRWAfterSIRW, uint32_t delayMS) override;
    bool UnlockTable(int lockType, bool ignoreIfNoLock) override;
    void RenameField(const std::string& fieldName, const std::string& newFieldName) override;
    void AddIndex(const TNEVIndexDef& indexDef) override;
    void DeleteIndex(const std::string& indexName) override;
    void DeleteAllIndexes() override;
    void FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                           const std::vector<std::string>& ascDescList, std::string& indexName,
                           bool& isCreated, const std::vector<std::string>& caseSensitivityList) override;
    bool IndexExists(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDescList,
                     const std::vector<std::string>& caseSensitivityList) override;
    void CopyFieldValue(int32_t srcFieldNo, bool directAccess, TNEVCursor& destCursor,
                        int32_t destFieldNo) override;
    void InternalInitRecord(uint8_t* recordBuffer, bool insertMode) override;
    int64_t GetRecordCount() override;
    TNEVGetRecordResult GetRecordBuffer(TNEVGetRecordMode getRecordMode) override;
    void SetRecNo(int64_t value) override;
    int64_t GetRecNo() override;
    int CompareRecordsOrder(const TNEVPageItemID& recordID1, const TNEVPageItemID& recordID2) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalCancel(bool toInsert) override;
    void InternalPost(bool toInsert) override;
    void InternalDelete() override;
    bool IsRecordLocked() override;
    void ApplyDistinct(const std::vector<std::string>& fieldNames,
                       const std::vector<std::string>& ascDescList,
                       const std::vector<std::string>& caseSensitivityList) override;
    // Filter texts need the SQL layer, which this engine does not have: 10320.
    void ActivateFilters(const std::string& filterText, bool caseInsensitive, bool partialKey) override;
    void DeactivateFilters() override;
    bool Locate(const std::vector<std::string>& keyFields, const std::vector<TNEVVariant*>& keyValues,
                bool partialKey, bool caseInsensitive) override;
    bool FindKey(int searchCondition) override;
    bool IsAnyRecordMatchCondition(const std::string& fieldName, int op, const TNEVVariant& value) override;
    TNEVLocalBLOBStream* InternalCreateBlobStream(const TNEVBlobStreamRecord& record,
                                                  TNEVBLOBOpenMode openMode, int32_t fieldNo) override;
    void InternalCloseBLOB(int32_t fieldNo) override;
    bool ReadWholeBlob(int32_t fieldNo, std::vector<uint8_t>& value) override;
    std::unique_ptr<TNEVStream> OpenLargeBlobReader(int32_t fieldNo) override;
    void ClearBLOBStreams(bool writeOnly) override;
    int64_t LastAutoincValue(int32_t fieldNo) override;
    void BeginBatchUpdate() override;
    void EndBatchUpdate() override;
    void CancelBatchUpdate() override;
    bool CheckConstraints(bool toInsert) override;

    void RefreshRecordBitmap() override;

    TNEVDiskTableData* FTableData = nullptr;
    TNEVTablesDatabaseData* FDatabaseData = nullptr;

protected:
    void ClearBlobsCache(uint8_t* buffer) override;

private:
    TNEVTablesDatabaseData& DatabaseData();
    TNEVDiskTableData& TableData(int32_t errorCode) const;
    bool MultiUserFile() const;
    bool InTransaction() const;
    // Reads the record FCurrentRecordID into `buffer` (position unchanged);
    // false when it cannot be read.
    bool ReadRecord(const TNEVPageItemID& recordID, uint8_t* buffer);
    // Closes the write streams, moving their content into the current buffer.
    void FlushWriteStreams();
    void CloseStream(size_t index, bool writeContent);
    void CopyIndexDefs();
    // Walks the cursor's order from the first record; `match` decides.
    bool ScanFor(const std::function<bool()>& match);

    TNEVCursorSettings FSettings;
};
