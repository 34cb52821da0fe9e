#pragma once
// TNEVBaseFieldManager: the field definitions of one open table with the
// per-field autoincrement counters, the defaults and autoincrement values
// applied to new records, and the conversion between the memory and disk
// forms of a record (RecordBuffer.h, FieldDef.h).
//
// Most-updated record, field part (the record manager writes the rest):
//
//   size    content
//   4       n, the field count
//   n x 8   the last autoincrement value of each field, in field order
//
// Autoincrement: the last value grows by FAutoincIncrement (by 1 when that
// is 0); when FAutoincMaxValue is not 0 and the new value passes it, a
// cycled field restarts at FAutoincMinValue and any other raises 20160.
// The arithmetic wraps in 64 bits rather than overflowing.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tables/FieldDef.h"

class TNEVStream;
class TNEVDiskTableData;

// What the field manager needs of an engine session: whether it runs in
// multi-user mode and its last autoincrement value per field object id.
class TNEVSessionSequenceValues {
public:
    virtual ~TNEVSessionSequenceValues() = default;
    virtual bool MultiUser() const = 0;
    virtual void SetSequenceLastValue(int32_t fieldObjectID, int64_t value) = 0;
    // False when the session has no value for the field.
    virtual bool GetSequenceLastValue(int32_t fieldObjectID, int64_t& value) const = 0;
};

class TNEVBaseFieldManager {
public:
    explicit TNEVBaseFieldManager(TNEVDiskTableData* tableData = nullptr);
    virtual ~TNEVBaseFieldManager();
    TNEVBaseFieldManager(const TNEVBaseFieldManager&) = delete;
    TNEVBaseFieldManager& operator=(const TNEVBaseFieldManager&) = delete;

    // Virtual operations, in slot order.
    // 30402 / 30403 "Field #%d not found" for a field number past the
    // fields / past the counters.
    virtual int64_t IncrementLastAutoinc(int32_t fieldNo);
    // Every non-BLOB field whose default is not null gets its default
    // (an expression evaluated and cast to the field's type) and loses its
    // null bit.
    virtual void ApplyDefaultValuesToRecordBuffer(TNEVSessionSequenceValues* session, uint8_t* recordBuffer);
    // Every autoincrement field: a null one gets the next value; a set one
    // raises the last value when it is larger.
    virtual void ApplyAutoincsToRecordBuffer(TNEVSessionSequenceValues* session, uint8_t* recordBuffer);
    virtual int64_t GetNextAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo);
    // 30012 for a multi-user session without a value for the field.
    virtual int64_t GetLastAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo);

    // Field definitions from the stream, then offsets and counters.
    void LoadMetadata(TNEVStream& stream);
    void SaveMetadata(TNEVStream& stream) const;
    // The field part of the most-updated record at `offset` (advanced);
    // data past `bufferSize` raises 20164 "Invalid table header data".
    void LoadMostUpdated(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);
    void SaveMostUpdated(uint8_t* buffer, int32_t bufferSize, int32_t& offset) const;

    void RecalcFieldOffsets() { FFieldDefs->RecalcFieldOffsets(); }
    // Counters sized to the fields: an autoincrement field starts at its
    // initial value, every other entry at 0.
    void InitLastAutoIncValues();
    // True when a field is a BLOB field; the first BLOB field must have a
    // block size above 0 (else 10421).
    bool BlobFieldsPresent() const;
    // Equal null bitmaps and equal stored bytes of every field (for a BLOB
    // field the 6 reference bytes of its 10-byte memory slot).
    bool CompareRecordBuffers(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2) const;
    void UpdateLastAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo, int64_t insertedValue);

    // Both zero-fill the target, copy the bitmap and each field's disk bytes.
    void DiskRecordBufferToMemRecordBuffer(const uint8_t* diskRecordBuffer, uint8_t* memRecordBuffer) const;
    void MemRecordBufferToDiskRecordBuffer(const uint8_t* memRecordBuffer, uint8_t* diskRecordBuffer) const;
    // A fresh memory record: bitmap bytes 0xFF, data bytes 0.
    void InitRecordBuffer(uint8_t* memRecordBuffer) const;
    // The value of field `fieldNo` of a memory record, copied into `value`:
    // null of the field's type when its null bit is set; a text up to its
    // terminator (which the value includes), at most the field's size, an
    // empty text null as everywhere in the engine; a BLOB field its 6-byte
    // reference (the BLOB's content is the BLOB storage's to read).
    void GetFieldValue(const uint8_t* memRecordBuffer, int32_t fieldNo, TNEVVariant& value) const;

    TNEVFieldDefs& FieldDefs() { return *FFieldDefs; }
    const TNEVFieldDefs& FieldDefs() const { return *FFieldDefs; }
    int32_t FieldCount() const { return FFieldDefs->GetCount(); }
    const std::vector<int64_t>& LastAutoIncValues() const { return FLastAutoIncValues; }
    TNEVDiskTableData* TableData() const { return FTableData; }

private:
    void CheckAutoincFieldNo(int32_t fieldNo) const;

    std::unique_ptr<TNEVFieldDefs> FFieldDefs;
    TNEVDiskTableData* FTableData;
    std::vector<int64_t> FLastAutoIncValues;
};
