#pragma once
// TNEVCursor: the engine's handle on one open table for one dataset. It
// holds the table's definitions as the dataset sees them, the position (the
// current record id and the two end flags), the record buffers lent by the
// dataset, the order (physical or one index), the view restrictions, the
// open BLOB streams and the outcome of the last change.
//
// Record buffer of a cursor (FRecordBufferSize bytes):
//
//   offset                         size  content
//   0                              M     memory record: null bitmap of
//                                        ceil(field count / 8) bytes (bit set =
//                                        null), then the fields in definition
//                                        order without padding
//   M (FBookmarkOffset, FKeyOffset) 6    bookmark: record id, PageNo 32-bit
//                                        signed then PageItemNo 16-bit unsigned
//   M + 6                          1     bookmark flag: 0 read, 3 stored as new
//   M + 7 (FCalculatedFieldsOffset)      calculated-fields area of the dataset
//
// A key record buffer is a memory record plus a record id (M + 6 bytes).
//
// Field values cross the dataset interface (GetFieldData/SetFieldData) in
// the dataset field's buffer format, which is the stored form except for
// four declared types: aftShortint as a signed 16-bit value, aftCardinal as
// a 64-bit value with a zero high half, aftSingle and aftExtended as
// doubles. BLOB fields carry no value there; they are read and written
// through BLOB streams.
//
// The outcome of the change operations is in FErrorCode, one of
// TNEVCursorOutcome (NEVCursorOutcome.h).
//
// The state fields are public: the dataset lends its buffers and moves the
// position directly; the table data object of the table reaches the same
// state through TNEVTableDataCursor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/NEVCursorOutcome.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "engine/foundation/NEVStream.h"
#include "engine/foundation/NEVVariant.h"
#include "engine/storage/DiskFormat.h"
#include "engine/tables/ConstraintDef.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/RecordBitmap.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/TableDataCursor.h"
#include "platform/ErrorKind.h"

class TNEVBaseSession;
class TNEVLocalBLOBStream;
class TNEVDataSet;

enum TNEVBLOBOpenMode : uint8_t { bomWrite = 0, bomRead = 1, bomReadWrite = 2 };

// Bookmark flags.
inline constexpr uint8_t kNEVBookmarkRead = 0;
inline constexpr uint8_t kNEVBookmarkInserted = 3;
inline constexpr int32_t kNEVBookmarkSize = 7;

// What SavePosition keeps.
struct TNEVCursorPosition {
    bool FFirstPosition = true;
    bool FLastPosition = false;
    TNEVPageItemID FCurrentRecordID{-1, 0};
};

// The dataset's record-filter callback: true when the record passes.
using TNEVFilterRecordEvent = std::function<bool(const uint8_t* recordBuffer)>;

// The record a BLOB stream of the cursor opens on (InternalCreateBlobStream).
struct TNEVBlobStreamRecord {
    bool ToInsert = false;              // the record being inserted
    bool ToEdit = false;                // the record being edited
    bool CanDoGetRecordBuffer = true;   // in browse state, the current record is read again first
};

class TNEVCursor : public TNEVTableDataCursor {
public:
    TNEVCursor(TNEVBaseSession* session, std::string tableName);
    ~TNEVCursor() override;
    TNEVCursor(const TNEVCursor&) = delete;
    TNEVCursor& operator=(const TNEVCursor&) = delete;

    // ---- Virtual operations, in slot order (given by TNEVLocalCursor) ----
    virtual void CreateTable(const TNEVFieldDefs& fieldDefs, const TNEVIndexDefs& indexDefs,
                             const TNEVConstraintDefs& constraintDefs) = 0;
    virtual void DeleteTable() = 0;
    virtual void EmptyTable() = 0;
    virtual void RenameTable(const std::string& newTableName) = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void OpenTableByFieldDefs(const TNEVFieldDefs* fieldDefs, const TNEVIndexDefs* indexDefs,
                                      const TNEVConstraintDefs* constraintDefs) = 0;
    virtual void CloseTable() = 0;
    virtual void LockTableData() = 0;
    virtual void UnlockTableData() = 0;
    virtual bool LockTable(int lockType, int tryCount, bool allowXIRWAfterSIRW, uint32_t delayMS) = 0;
    virtual bool UnlockTable(int lockType, bool ignoreIfNoLock) = 0;
    // Renames the field in the cursor's own definitions (the table data
    // renames the stored one).
    virtual void RenameField(const std::string& fieldName, const std::string& newFieldName);
    // The cursor's copy of the table's index definitions.
    virtual const TNEVIndexDefs& GetIndexDefs() const;
    virtual void AddIndex(const TNEVIndexDef& indexDef) = 0;
    virtual void DeleteIndex(const std::string& indexName) = 0;
    virtual void DeleteAllIndexes() = 0;
    virtual void FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                                   const std::vector<std::string>& ascDescList, std::string& indexName,
                                   bool& isCreated, const std::vector<std::string>& caseSensitivityList) = 0;
    virtual bool IndexExists(const std::vector<std::string>& fieldNames,
                             const std::vector<std::string>& ascDescList,
                             const std::vector<std::string>& caseSensitivityList) = 0;
    virtual void CopyFieldValue(int32_t srcFieldNo, bool directAccess, TNEVCursor& destCursor,
                                int32_t destFieldNo) = 0;
    virtual void InternalInitRecord(uint8_t* recordBuffer, bool insertMode) = 0;
    // Drops the buffer's BLOB cache entries, then frees it.
    virtual void FreeRecordBuffer(uint8_t*& buffer);
    virtual int64_t GetRecordCount() = 0;
    virtual TNEVGetRecordResult GetRecordBuffer(TNEVGetRecordMode getRecordMode) = 0;
    virtual void SetRecNo(int64_t value) = 0;
    virtual int64_t GetRecNo() = 0;
    virtual int CompareRecordsOrder(const TNEVPageItemID& recordID1, const TNEVPageItemID& recordID2) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalInsert() = 0;
    virtual void InternalEdit() = 0;
    virtual void InternalCancel(bool toInsert) = 0;
    virtual void InternalPost(bool toInsert) = 0;
    virtual void InternalDelete() = 0;
    virtual bool IsRecordLocked() = 0;
    virtual void ApplyDistinct(const std::vector<std::string>& fieldNames,
                               const std::vector<std::string>& ascDescList,
                               const std::vector<std::string>& caseSensitivityList) = 0;
    virtual void ActivateFilters(const std::string& filterText, bool caseInsensitive, bool partialKey) = 0;
    virtual void DeactivateFilters() = 0;
    virtual bool Locate(const std::vector<std::string>& keyFields, const std::vector<TNEVVariant*>& keyValues,
                        bool partialKey, bool caseInsensitive) = 0;
    virtual bool FindKey(int searchCondition) = 0;
    virtual bool IsAnyRecordMatchCondition(const std::string& fieldName, int op,
                                           const TNEVVariant& value) = 0;
    // The engine BLOB stream of a field (FieldNo in the visible fields), or
    // nullptr when none can be made; the cursor keeps it in FBLOBStreams.
    virtual TNEVLocalBLOBStream* InternalCreateBlobStream(const TNEVBlobStreamRecord& record,
                                                          TNEVBLOBOpenMode openMode, int32_t fieldNo) = 0;
    virtual void InternalCloseBLOB(int32_t fieldNo) = 0;
    // The whole value of a BLOB field of the current record (FieldNo in the
    // visible fields) into `value`, read without a stream object, as a
    // read stream opened in browse state would give it. False, with nothing
    // read, when the value has to be read through a stream.
    virtual bool ReadWholeBlob(int32_t /*fieldNo*/, std::vector<uint8_t>& /*value*/) { return false; }
    // A BLOB field of the current record stored on pages of its own, open
    // for reading from them as it is read (a page at a time, decompressed on
    // the way): null where the value is read whole or through a stream
    // instead (a null or small value, one with a cache entry, or a file
    // whose records another writer may change while it is read). The
    // stream must not outlive the cursor.
    virtual std::unique_ptr<TNEVStream> OpenLargeBlobReader(int32_t /*fieldNo*/) { return nullptr; }
    virtual void ClearBLOBStreams(bool writeOnly) = 0;
    virtual int64_t LastAutoincValue(int32_t fieldNo) = 0;
    virtual void BeginBatchUpdate() = 0;
    virtual void EndBatchUpdate() = 0;
    virtual void CancelBatchUpdate() = 0;
    virtual bool CheckConstraints(bool toInsert) = 0;

    // ---- What the table data object asks of the cursor ----
    int32_t SessionID() const override;
    uint8_t* CurrentRecordBuffer() override { return FCurrentRecordBuffer; }
    uint8_t* EditRecordBuffer() override { return FEditRecordBuffer; }
    TNEVPageItemID CurrentRecordID() const override { return FCurrentRecordID; }
    TNEVDatabaseSession& Session() override;
    TNEVSessionSequenceValues* SequenceValues() override;
    const std::string& TableName() const override { return FTableName; }
    bool Exclusive() const override { return FExclusive; }
    void SetExclusive(bool exclusive) override { FExclusive = exclusive; }
    bool Temporary() const override { return FTemporary; }
    bool DisableTempFiles() const override { return FDisableTempFiles; }
    bool IsRepairing() const override { return FIsRepairing; }
    bool BatchUpdate() const override { return FBatchUpdate; }
    void SetCurrentRecordID(const TNEVPageItemID& recordID) override { FCurrentRecordID = recordID; }
    bool FirstPosition() const override { return FFirstPosition; }
    bool LastPosition() const override { return FLastPosition; }
    void SetPosition(bool firstPosition, bool lastPosition) override {
        FFirstPosition = firstPosition;
        FLastPosition = lastPosition;
    }
    int32_t IndexID() const override { return FIndexID; }
    TNEVIndexPositionCache* IndexPositionCache() override { return FIndexPositionCache.get(); }
    bool TableLockedByCursor() const override { return FTableLockedByCursor; }
    void SetTableLockedByCursor(bool locked) override { FTableLockedByCursor = locked; }
    bool IsViewRestricted() const override {
        return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied();
    }
    TNEVRecordBitmap* ActiveRecordBitmap() override {
        return FRecordBitmap && FRecordBitmap->Active() ? FRecordBitmap.get() : nullptr;
    }
    // True when the record in `recordBuffer` is visible in the cursor's
    // restricted view: in the range, accepted by the filter expressions and
    // by the record-filter callback.
    bool IsRecordInView(const uint8_t* recordBuffer) override;
    bool IsDistinctApplied() const override { return FDistinctFieldCount > 0; }

    // ---- Plain operations ----
    // The index with that name gives FIndexID; no such index gives -1
    // (physical order) without an error.
    void SetIndexName(const std::string& value);
    const std::string& IndexName() const { return FIndexName; }

    // Field values in the dataset's buffer format (FieldNo in the visible
    // fields; 10005 / 10006 for a bad number).
    bool GetFieldData(int32_t fieldNo, void* buffer, const uint8_t* recordBuffer) const;
    void SetFieldData(int32_t fieldNo, const void* buffer, uint8_t* recordBuffer);
    // Engine values (directAccess: FieldNo in FFieldDefs, else in the
    // visible fields). Setting casts to the field's storage type; a value
    // longer than the field raises 20056 "Buffer size exceeded".
    void GetFieldValue(TNEVVariant& value, int32_t fieldNo, bool directAccess) const;
    void SetFieldValue(const TNEVVariant& value, int32_t fieldNo, uint8_t* recordBuffer, bool directAccess);
    // Kept without a caller: the cursor's operation to zero a string field's bytes after its terminator.
    void ClearStringFieldsGarbage(uint8_t* recordBuffer) const;

    // Buffers of FRecordBufferSize / FKeyBufferSize bytes; free them with FreeRecordBuffer.
    uint8_t* AllocateRecordBuffer() const;
    uint8_t* AllocateKeyRecordBuffer() const;
    void InternalInitKeyBuffer(uint8_t* recordBuffer);

    TNEVCursorPosition SavePosition() const;
    void RestorePosition(const TNEVCursorPosition& position);
    // Kept without a caller: a saved position owns nothing, so its release is empty; it pairs SavePosition.
    void FreePosition(TNEVCursorPosition&) {}

    void DisableRecordBitmap();
    // 10321 different lengths, 10322 no fields, 10323 unknown field.
    void ApplyProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases);
    // Kept without a caller: the index counterpart of IsFilterApplied, of the cursor's interface.
    bool IsIndexApplied() const { return FIndexID != -1; }
    bool IsFilterApplied() const { return bool(FilterRecord); }
    bool IsRangeApplied() const { return FRangeStartBuffer != nullptr || FRangeEndBuffer != nullptr; }
    // The range of the current index: key buffers (kept by the caller),
    // bounds exclusive or not, the number of key columns compared.
    void ApplyRange(const uint8_t* startBuffer, const uint8_t* endBuffer, bool startExclusive,
                    bool endExclusive, int32_t startKeyFieldCount, int32_t endKeyFieldCount);
    void ResetRange();
    // The record-filter callback of the dataset (an empty one removes it).
    void SetFilterRecord(TNEVFilterRecordEvent filterRecord);

    // The record id in, and the bookmark of, a record buffer.
    TNEVPageItemID BookmarkRecordID(const uint8_t* recordBuffer) const;
    uint8_t BookmarkFlag(const uint8_t* recordBuffer) const { return recordBuffer[FBookmarkOffset + 6]; }
    void SetBookmark(uint8_t* recordBuffer, const TNEVPageItemID& recordID, uint8_t flag) const;

    // The field definition of a visible field number (nullptr when out of range)
    // and the definition in FFieldDefs that its values live in.
    const TNEVFieldDef* VisibleFieldDef(int32_t fieldNo) const;
    const TNEVFieldDef& StoredFieldDefOf(const TNEVFieldDef& visible) const;
    int32_t VisibleFieldCount() const { return FVisibleFieldDefs ? FVisibleFieldDefs->GetCount() : 0; }

    // ---- State ----
    std::string FTableName;
    std::string FIndexName;
    int32_t FIndexID = -1;
    bool FReadOnly = false;
    bool FExclusive = false;
    bool FInMemory = false;
    bool FTemporary = false;
    TNEVBaseSession* FSession;
    bool FIsOpen = false;
    uint8_t* FCurrentRecordBuffer = nullptr;  // lent by the dataset
    TNEVMemPtr FDistinctRecordBuffer;
    uint8_t* FEditRecordBuffer = nullptr;  // lent by the dataset
    TNEVPassword FPassword;
    std::unique_ptr<TNEVFieldDefs> FFieldDefs;
    std::unique_ptr<TNEVFieldDefs> FVisibleFieldDefs;
    std::unique_ptr<TNEVIndexDefs> FIndexDefs;
    std::unique_ptr<TNEVConstraintDefs> FConstraintDefs;
    uint8_t FBLOBCompressionAlgorithm = acaNone;
    uint8_t FBLOBCompressionMode = 0;
    std::vector<std::unique_ptr<TNEVLocalBLOBStream>> FBLOBStreams;
    std::unique_ptr<TNEVRecordBitmap> FRecordBitmap;
    // Where the current record stood in the index, so that the next step needs no search.
    std::unique_ptr<TNEVIndexPositionCache> FIndexPositionCache;
    bool FTableLockedByCursor = false;
    bool FBatchUpdate = false;
    bool FDisableTempFiles = false;
    bool FIsRepairing = false;
    bool FIsDesignMode = false;
    int32_t FErrorCode = 0;
    std::string FErrorMessage;
    // The failure behind -8 (and behind -1 when the record could not be
    // stored): its message, kind and codes.
    TNEVErrorInfo FErrorCause;
    int32_t FRecordBufferSize = 0;
    int32_t FRecordSize = 0;
    int32_t FKeyBufferSize = 0;
    int32_t FKeyOffset = 0;
    int32_t FKeyFieldCount = 0;
    int32_t FFieldValuesOffset = 0;
    int32_t FCalculatedFieldsOffset = 0;
    int32_t FBookmarkOffset = 0;
    std::string FFilterExpression;
    TNEVFilterRecordEvent FilterRecord;
    uint8_t* FKeyBuffer = nullptr;
    const uint8_t* FRangeStartBuffer = nullptr;
    const uint8_t* FRangeEndBuffer = nullptr;
    bool FRangeStartExclusive = false;
    bool FRangeEndExclusive = false;
    int32_t FRangeStartKeyFieldCount = 0;
    int32_t FRangeEndKeyFieldCount = 0;
    int32_t FDistinctFieldCount = 0;
    TNEVPageItemID FCurrentRecordID{-1, 0};
    bool FFirstPosition = true;
    bool FLastPosition = false;
    TNEVDataSet* Dataset = nullptr;

protected:
    // The record buffer layout from the field definitions.
    void ComputeRecordLayout();
    // The index definition currently selected, or nullptr.
    const TNEVIndexDef* CurrentIndexDef() const;
    // Compares the current index's first `columns` columns of two memory
    // records: -1, 0 or 1.
    int CompareByIndexColumns(const uint8_t* record1, const uint8_t* record2, int32_t columns) const;
    // Drops the BLOB cache entries of a buffer (the table data's business).
    virtual void ClearBlobsCache(uint8_t* buffer);

    bool FProjectionSet = false;
};
