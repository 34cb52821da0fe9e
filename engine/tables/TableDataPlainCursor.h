#pragma once
// TNEVPlainTableCursor: a cursor on a table data object without any dataset
// behind it: one session, a table name, the open settings, a memory record
// buffer and an edit buffer of the table's record size, and the position.
// Tools that create tables or walk and change records straight through the
// table data operations use it (the empty desktop file, checks, tests).
//
// It has no restricted view (no filter, range or distinct) and works in
// physical order unless an index id is selected.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables/TableDataCursor.h"

class TNEVPlainTableCursor : public TNEVTableDataCursor {
public:
    // `sequenceValues` may be nullptr (no session values are kept then).
    TNEVPlainTableCursor(TNEVDatabaseSession& session, TNEVSessionSequenceValues* sequenceValues,
                         std::string tableName);

    // Sizes both record buffers, zero-filled (the field manager's
    // InitRecordBuffer makes a fresh record of them).
    void AllocateBuffers(int32_t recordBufferSize);

    // TNEVIndexCursor
    int32_t SessionID() const override { return FSession.FSessionID; }
    uint8_t* CurrentRecordBuffer() override { return FCurrentRecordBuffer.empty() ? nullptr : FCurrentRecordBuffer.data(); }
    uint8_t* EditRecordBuffer() override { return FEditRecordBuffer.empty() ? nullptr : FEditRecordBuffer.data(); }
    TNEVPageItemID CurrentRecordID() const override { return FCurrentRecordID; }

    // TNEVTableDataCursor
    TNEVDatabaseSession& Session() override { return FSession; }
    TNEVSessionSequenceValues* SequenceValues() override { return FSequenceValues; }
    const std::string& TableName() const override { return FTableName; }
    bool Exclusive() const override { return FExclusive; }
    void SetExclusive(bool exclusive) override { FExclusive = exclusive; }
    bool Temporary() const override { return false; }
    bool DisableTempFiles() const override { return false; }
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
    TNEVIndexPositionCache* IndexPositionCache() override { return nullptr; }
    bool TableLockedByCursor() const override { return FTableLockedByCursor; }
    void SetTableLockedByCursor(bool locked) override { FTableLockedByCursor = locked; }
    bool IsViewRestricted() const override { return false; }
    TNEVRecordBitmap* ActiveRecordBitmap() override { return nullptr; }
    bool IsRecordInView(const uint8_t*) override { return true; }
    void RefreshRecordBitmap() override {}
    bool IsDistinctApplied() const override { return false; }

    // Before the first record, as after opening.
    void First() {
        FFirstPosition = true;
        FLastPosition = false;
        FCurrentRecordID = TNEVPageItemID{-1, 0};
    }
    void SetIndexID(int32_t indexID) { FIndexID = indexID; }
    void SetBatchUpdate(bool batchUpdate) { FBatchUpdate = batchUpdate; }
    void SetRepairing(bool repairing) { FIsRepairing = repairing; }
    // Copies the current record into the edit buffer (the old values of an update).
    void BeginEdit() { FEditRecordBuffer = FCurrentRecordBuffer; }

private:
    TNEVDatabaseSession& FSession;
    TNEVSessionSequenceValues* FSequenceValues;
    std::string FTableName;
    bool FExclusive = false;
    bool FIsRepairing = false;
    bool FBatchUpdate = false;
    bool FTableLockedByCursor = false;
    bool FFirstPosition = true;
    bool FLastPosition = false;
    int32_t FIndexID = -1;
    TNEVPageItemID FCurrentRecordID{-1, 0};
    std::vector<uint8_t> FCurrentRecordBuffer;
    std::vector<uint8_t> FEditRecordBuffer;
};
