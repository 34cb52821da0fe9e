/*
 * Keeps the autoincrement counters of a table's fields and moves field data between memory
 * records, disk records and variants. Field definitions supply the offsets and sizes, so they must
 * be loaded and their offsets computed before a record buffer is touched. Counters live in a
 * vector indexed by field number; loading metadata resets them, and the most-updated record then
 * overwrites them with the saved values. A new record starts with all fields null, and the default
 * and autoincrement steps fill slots and clear null bits. Autoincrement values issued or raised
 * here are also noted in the session, under the field's object id.
 */
#include "engine/tables/FieldManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/MostUpdatedRecord.h"
#include "engine/tables/RecordBuffer.h"

// The table data pointer is kept as given and not owned; the field definitions belong to the
// manager.
TNEVBaseFieldManager::TNEVBaseFieldManager(TNEVDiskTableData* tableData)
    : FFieldDefs(std::make_unique<TNEVFieldDefs>()), FTableData(tableData) {}

TNEVBaseFieldManager::~TNEVBaseFieldManager() = default;

// The order matters: offsets and counters both derive from the loaded definitions. Since the
// counters are reset here, LoadMostUpdated has to run afterwards or its values are lost.
void TNEVBaseFieldManager::LoadMetadata(TNEVStream& stream) {
    FFieldDefs->LoadFromStream(stream);
    RecalcFieldOffsets();
    InitLastAutoIncValues();
}

void TNEVBaseFieldManager::SaveMetadata(TNEVStream& stream) const { FFieldDefs->SaveToStream(stream); }

// A stored count below the number of fields leaves the remaining counters at the values they had.
void TNEVBaseFieldManager::LoadMostUpdated(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
    const int32_t count = NEVMostUpdatedGetInt32(buffer, bufferSize, offset);
    if (count < 0) NEVRaise(30737, "Invalid table header data");
    for (int32_t i = 0; i < count; ++i) {
        // The read happens even for an entry that is then dropped, because it advances the offset
        // to whatever follows the counters.
        const int64_t value = NEVMostUpdatedGetInt64(buffer, bufferSize, offset);
        // Counters of fields the definition no longer has are skipped.
        if (size_t(i) < FLastAutoIncValues.size()) FLastAutoIncValues[size_t(i)] = value;
    }
}

// The count written is that of the counters, not of the definitions. Three counters take 4 + 3 x 8
// = 28 bytes.
void TNEVBaseFieldManager::SaveMostUpdated(uint8_t* buffer, int32_t bufferSize, int32_t& offset) const {
    NEVMostUpdatedPutInt32(buffer, bufferSize, offset, int32_t(FLastAutoIncValues.size()));
    for (const int64_t value : FLastAutoIncValues) NEVMostUpdatedPutInt64(buffer, bufferSize, offset, value);
}

// Discards earlier counters. The initial value counts as already used: with initial value 0 and
// increment 1, the first value issued is 1.
void TNEVBaseFieldManager::InitLastAutoIncValues() {
    FLastAutoIncValues.assign(size_t(FieldCount()), 0);
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        if (field.IsAutoinc()) FLastAutoIncValues[size_t(i)] = field.AutoincInitialValue();
    }
}

bool TNEVBaseFieldManager::BlobFieldsPresent() const {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        if (!field.IsBlob()) continue;
        if (field.BLOBBlockSize() <= 0) NEVRaise(10421, "BLOB block size should be > 0 for field %s", field.Name());
        return true;
    }
    return false;
}

// The comparison is bytewise, so bytes after a text's terminator and bytes in the slot of a null
// field count too. Unused bits in the last bitmap byte are compared as well.
bool TNEVBaseFieldManager::CompareRecordBuffers(const uint8_t* recordBuffer1, const uint8_t* recordBuffer2) const {
    const int32_t bitmapSize = FFieldDefs->GetNullBitmapSize();
    if (std::memcmp(recordBuffer1, recordBuffer2, size_t(bitmapSize)) != 0) return false;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        if (std::memcmp(recordBuffer1 + field.MemoryOffset(), recordBuffer2 + field.MemoryOffset(),
                        size_t(field.DiskDataSize())) != 0)
            return false;
    }
    return true;
}

// The disk size is the length common to both forms, but the offsets diverge after a BLOB. With one
// bitmap byte and a BLOB as first field, the second field is at 1 + 10 = 11 in memory and 1 + 6 =
// 7 on disk. The BLOB slot's last 4 memory bytes stay zero.
void TNEVBaseFieldManager::DiskRecordBufferToMemRecordBuffer(const uint8_t* diskRecordBuffer,
                                                             uint8_t* memRecordBuffer) const {
    std::memset(memRecordBuffer, 0, size_t(FFieldDefs->GetMemoryRecordBufferSize()));
    std::memcpy(memRecordBuffer, diskRecordBuffer, size_t(FFieldDefs->GetNullBitmapSize()));
    for (int32_t i = 0, n = FieldCount(); i < n; ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        std::memcpy(memRecordBuffer + field.MemoryOffset(), diskRecordBuffer + field.DiskOffset(),
                    size_t(field.DiskDataSize()));
    }
}

// The 4 memory bytes of a BLOB slot beyond its reference are dropped, so they do not survive a
// round trip through disk.
void TNEVBaseFieldManager::MemRecordBufferToDiskRecordBuffer(const uint8_t* memRecordBuffer,
                                                             uint8_t* diskRecordBuffer) const {
    std::memset(diskRecordBuffer, 0, size_t(FFieldDefs->GetDiskRecordBufferSize()));
    std::memcpy(diskRecordBuffer, memRecordBuffer, size_t(FFieldDefs->GetNullBitmapSize()));
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        std::memcpy(diskRecordBuffer + field.DiskOffset(), memRecordBuffer + field.MemoryOffset(),
                    size_t(field.DiskDataSize()));
    }
}

// A set bit means null. Ten fields give a 2-byte bitmap, whose 6 spare bits are set too.
void TNEVBaseFieldManager::InitRecordBuffer(uint8_t* memRecordBuffer) const {
    const int32_t bitmapSize = FFieldDefs->GetNullBitmapSize();
    std::memset(memRecordBuffer, 0xFF, size_t(bitmapSize));
    std::memset(memRecordBuffer + bitmapSize, 0, size_t(FFieldDefs->GetMemoryRecordBufferSize() - bitmapSize));
}

void TNEVBaseFieldManager::GetFieldValue(const uint8_t* memRecordBuffer, int32_t fieldNo, TNEVVariant& value) const {
    const TNEVFieldDef& field = FFieldDefs->GetFieldDef(fieldNo);
    if (NEVIsFieldNull(memRecordBuffer, fieldNo)) {
        value.Clear(field.BaseFieldType());
        return;
    }
    const uint8_t* data = memRecordBuffer + field.MemoryOffset();
    int32_t size = field.MemoryDataSize();
    if (field.IsBlob()) {
        size = kNEVBlobDiskSize;
    } else if (IsWideStringType(field.BaseFieldType())) {
        // Characters up to the terminator; a slot without one ends at its size.
        const int32_t capacity = size / 2 - 1;
        // Fields are packed without padding, so the text is read byte by byte rather than as
        // 16-bit units. Both bytes must be zero to end it: "A" is stored as 41 00, with one zero
        // byte of its own. A 22-byte slot gives a capacity of 22 / 2 - 1 = 10 characters.
        int32_t length = 0;
        while (length < capacity && (data[2 * length] | data[2 * length + 1]) != 0) ++length;
        if (length == 0) {
            value.Clear(field.BaseFieldType());
            return;
        }
        std::vector<uint8_t> text(data, data + 2 * length);
        text.push_back(0);
        text.push_back(0);
        value.SetData(text.data(), int32_t(text.size()), field.BaseFieldType(), true);
        return;
    } else if (IsStringType(field.BaseFieldType())) {
        // The last byte of the slot is left out of the search, so a slot of 11 bytes yields at
        // most 10 and the terminator is added below.
        const int32_t length = int32_t(strnlen(reinterpret_cast<const char*>(data), size_t(size - 1)));
        if (length == 0) {
            value.Clear(field.BaseFieldType());
            return;
        }
        std::vector<uint8_t> text(data, data + length);
        text.push_back(0);
        value.SetData(text.data(), int32_t(text.size()), field.BaseFieldType(), true);
        return;
    }
    value.SetData(data, size, field.BaseFieldType(), true);
}

// ---------------------------------------------------------------------------
// Autoincrement

void TNEVBaseFieldManager::CheckAutoincFieldNo(int32_t fieldNo) const {
    if (fieldNo < 0 || fieldNo >= FieldCount()) NEVRaise(30402, "Field #%d not found", fieldNo);
    if (size_t(fieldNo) >= FLastAutoIncValues.size()) NEVRaise(30403, "Field #%d not found", fieldNo);
}

int64_t TNEVBaseFieldManager::IncrementLastAutoinc(int32_t fieldNo) {
    CheckAutoincFieldNo(fieldNo);
    const TNEVFieldDef& field = FFieldDefs->GetFieldDef(fieldNo);
    const int64_t step = field.AutoincIncrement() == 0 ? 1 : field.AutoincIncrement();
    // Added as unsigned because signed overflow is undefined in C++; the largest 64-bit value plus
    // 1 becomes the smallest one.
    int64_t value = int64_t(uint64_t(FLastAutoIncValues[size_t(fieldNo)]) + uint64_t(step));
    // With last value 98, increment 5, maximum 100 and minimum 1, the sum 103 passes the limit and
    // a cycled field goes on at 1. The restart value still has to pass the range test below.
    if (field.AutoincMaxValue() != 0 && value > field.AutoincMaxValue()) {
        if (!field.AutoincCycled()) NEVRaise(20160, "Autoinc max value exceeded for field '%s'", field.Name());
        value = field.AutoincMinValue();
    }
    // A value the field's stored form cannot hold would be written cut to
    // its low bytes (128 in an 8-bit field as -128): refused, the counter
    // left where it was.
    int64_t low = 0, high = 0;
    if (IntegerTypeRange(field.BaseFieldType(), low, high) && (value < low || value > high))
        NEVRaiseKind(platform::ErrorKind::OutOfRange, 30901,
                     "Autoinc value %d is out of range for field '%s' (%d to %d)", value, field.Name(), low, high);
    FLastAutoIncValues[size_t(fieldNo)] = value;
    return value;
}

// When the increment raises, the session keeps its previous value.
int64_t TNEVBaseFieldManager::GetNextAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo) {
    const int64_t value = IncrementLastAutoinc(fieldNo);
    if (session) session->SetSequenceLastValue(FFieldDefs->GetFieldDef(fieldNo).ObjectID(), value);
    return value;
}

// The session's own value wins over the shared counter, which other sessions may have moved on.
// The counter is the fallback without a session or in single-user mode, and a field that is not
// autoincrement then gives 0.
int64_t TNEVBaseFieldManager::GetLastAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo) {
    CheckAutoincFieldNo(fieldNo);
    const TNEVFieldDef& field = FFieldDefs->GetFieldDef(fieldNo);
    int64_t value = 0;
    if (session && session->GetSequenceLastValue(field.ObjectID(), value)) return value;
    if (session && session->MultiUser())
        NEVRaise(30012, "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first", field.Name());
    return field.IsAutoinc() ? FLastAutoIncValues[size_t(fieldNo)] : 0;
}

// With last value 10, inserting 7 changes neither counter nor session, while inserting 15 sets
// both to 15, so an increment of 1 gives 16 next.
void TNEVBaseFieldManager::UpdateLastAutoinc(TNEVSessionSequenceValues* session, int32_t fieldNo,
                                             int64_t insertedValue) {
    CheckAutoincFieldNo(fieldNo);
    if (insertedValue <= FLastAutoIncValues[size_t(fieldNo)]) return;
    FLastAutoIncValues[size_t(fieldNo)] = insertedValue;
    if (session) session->SetSequenceLastValue(FFieldDefs->GetFieldDef(fieldNo).ObjectID(), insertedValue);
}

void TNEVBaseFieldManager::ApplyAutoincsToRecordBuffer(TNEVSessionSequenceValues* session, uint8_t* recordBuffer) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        if (!field.IsAutoinc()) continue;
        uint8_t* data = recordBuffer + field.MemoryOffset();
        // Capped at 8 because the value has 64 bits and a shift by 64 or more is undefined.
        const int32_t size = std::min<int32_t>(field.MemoryDataSize(), 8);
        if (NEVIsFieldNull(recordBuffer, i)) {
            // Taken before the slot is written, so an exception leaves this field null. The value
            // 300 in a 2-byte field is stored as 2C 01.
            const uint64_t value = uint64_t(GetNextAutoinc(session, i));
            for (int32_t b = 0; b < size; ++b) data[b] = uint8_t(value >> (8 * b));  // low bytes, little-endian
            NEVSetFieldNull(recordBuffer, i, false);
        } else {
            // The stored value, signed for the signed types (-5, not 251).
            UpdateLastAutoinc(session, i, LoadInteger(data, field.BaseFieldType()));
        }
    }
}

// ---------------------------------------------------------------------------
// Defaults

void TNEVBaseFieldManager::ApplyDefaultValuesToRecordBuffer(TNEVSessionSequenceValues*, uint8_t* recordBuffer) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
        const TNEVFieldDef& field = FFieldDefs->GetFieldDef(i);
        if (field.IsBlob() || field.DefaultValue().IsNull()) continue;
        uint8_t* data = recordBuffer + field.MemoryOffset();
        TNEVVariant value(field.BaseFieldType());
        if (const TNEVDefaultValueExpression* expr = field.DefaultValueExpr()) {
            // The SQL layer's expression, evaluated now and cast to the field.
            if (!expr->Evaluate(value)) continue;
        } else {
            value.Assign(field.DefaultValue(), false);
        }
        if (value.DataType() != field.BaseFieldType()) value.Cast(field.BaseFieldType());
        // Clears what a shorter value would leave behind, which CompareRecordBuffers would
        // otherwise see as a difference.
        std::memset(data, 0, size_t(field.MemoryDataSize()));
        value.CopyDataToAddress(data, field.MemoryDataSize());  // 20056 when it does not fit
        NEVSetFieldNull(recordBuffer, i, false);
    }
}
