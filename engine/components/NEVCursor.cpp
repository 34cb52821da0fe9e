/*
 * Translates field values between packed record buffers and the dataset or the engine, and keeps a
 * cursor's position, projection, range and filter. ComputeRecordLayout has to run before buffers
 * are allocated, since the offsets and buffer sizes come from it. A field number from the dataset
 * is looked up in the visible definitions, then led back to the stored definition, whose offset
 * and null bit locate the value. Ranges and filters are merely recorded when set; IsRecordInView
 * applies them to one record at a time, comparing by the index that SetIndexName chose.
 */
#include "engine/components/NEVCursor.h"

#include <cstring>
#include <limits>

#include "engine/components/NEVBaseSession.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVFieldRange.h"
#include "engine/components/NEVLocalBLOBStream.h"
#include "engine/components/NEVNames.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordIndexSearch.h"

namespace {

// Bytes of a zero-terminated text within a field of `bytes` bytes,
// terminator included (a text filling the field has none).
int32_t AnsiTextBytes(const uint8_t* p, int32_t bytes) {
    int32_t n = 0;
    while (n < bytes && p[n] != 0) ++n;
    // The text ab in a 5-byte field gives 3, terminator included; abcde gives 5, as the scan stops
    // at the end of the field.
    return n < bytes ? n + 1 : n;
}

// Steps by two bytes and ends where both are zero, as a single zero byte may be half of a
// character. An odd last byte is left out: 5 bytes without a terminator give 4.
int32_t WideTextBytes(const uint8_t* p, int32_t bytes) {
    int32_t n = 0;
    while (n + 1 < bytes && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    return n + 1 < bytes ? n + 2 : n;
}

}  // namespace

TNEVCursor::TNEVCursor(TNEVBaseSession* session, std::string tableName)
    : FTableName(std::move(tableName)),
      FSession(session),
      FIndexPositionCache(std::make_unique<TNEVIndexPositionCache>()) {}

TNEVCursor::~TNEVCursor() = default;

// A cursor without a session still answers here, with the invalid id, and SequenceValues gives
// null; Session raises, as it has to return a reference.
int32_t TNEVCursor::SessionID() const {
    return FSession ? FSession->FSessionID : kNEVInvalidSessionID;
}

TNEVDatabaseSession& TNEVCursor::Session() {
    if (!FSession) NEVRaise(10040, "Nil pointer occured");
    return *FSession;
}

TNEVSessionSequenceValues* TNEVCursor::SequenceValues() {
    return FSession;
}

// Index columns refer to fields by name, so they must follow the rename: CompareByIndexColumns
// skips a column whose name it cannot find. A projected field under an alias is not found by its
// stored name and keeps the alias.
void TNEVCursor::RenameField(const std::string& fieldName, const std::string& newFieldName) {
    for (TNEVFieldDefs* defs : {FFieldDefs.get(), FVisibleFieldDefs.get()}) {
        if (!defs) continue;
        if (TNEVFieldDef* f = defs->GetFieldDefByName(fieldName)) f->SetName(newFieldName);
    }
    if (FIndexDefs)
        for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
            TNEVIndexDef& index = FIndexDefs->GetIndexDef(i);
            for (int32_t c = 0; c < index.ColumnCount(); ++c)
                if (NEVSameName(index.Column(c).FFieldName, fieldName))
                    index.Column(c).FFieldName = newFieldName;
        }
}

const TNEVIndexDefs& TNEVCursor::GetIndexDefs() const {
    if (!FIndexDefs) NEVRaise(10042, "Nil pointer occured");
    return *FIndexDefs;
}

void TNEVCursor::ClearBlobsCache(uint8_t*) {}

// ClearBlobsCache gets the buffer while it is still allocated; the memory goes when owned leaves
// scope. The caller's pointer is set to null, so a second call does nothing.
void TNEVCursor::FreeRecordBuffer(uint8_t*& buffer) {
    if (!buffer) return;
    ClearBlobsCache(buffer);
    TNEVMemPtr owned(buffer);
    buffer = nullptr;
}

// Ownership passes to the caller as a raw pointer. At least 1 byte is requested, even while the
// layout is not computed and the size is still 0.
uint8_t* TNEVCursor::AllocateRecordBuffer() const {
    return NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1))).release();
}

uint8_t* TNEVCursor::AllocateKeyRecordBuffer() const {
    return NEVAllocBuffer(uint64_t(std::max(FKeyBufferSize, 1))).release();
}

void TNEVCursor::InternalInitKeyBuffer(uint8_t* recordBuffer) {
    // The order matters: the whole key buffer is zeroed, record id included, and then the null
    // bitmap is filled with ones, so that each field starts as null.
    std::memset(recordBuffer, 0, size_t(FKeyBufferSize));
    if (FFieldDefs) std::memset(recordBuffer, 0xFF, size_t(FFieldDefs->GetNullBitmapSize()));
}

// FFieldDefs must be set. With 10 fields and a memory record of 50 bytes, the values start at 2,
// the record id at 50 and the flag at 56; a record takes 57 bytes and a key buffer 56. Buffers
// allocated under an earlier layout do not fit a new one.
void TNEVCursor::ComputeRecordLayout() {
    const int32_t m = FFieldDefs->GetMemoryRecordBufferSize();
    FFieldValuesOffset = FFieldDefs->GetNullBitmapSize();
    FBookmarkOffset = m;
    FKeyOffset = m;
    FRecordSize = m + kNEVBookmarkSize;
    FRecordBufferSize = FRecordSize;
    FCalculatedFieldsOffset = FRecordSize;
    FKeyBufferSize = m + int32_t(sizeof(TNEVPageItemID));
}

TNEVPageItemID TNEVCursor::BookmarkRecordID(const uint8_t* recordBuffer) const {
    TNEVPageItemID id;
    // Copied bytewise because the fields before it are packed without padding, so the bookmark may
    // start at an address not aligned for its 32-bit page number.
    std::memcpy(&id, recordBuffer + FBookmarkOffset, sizeof id);
    return id;
}

void TNEVCursor::SetBookmark(uint8_t* recordBuffer, const TNEVPageItemID& recordID, uint8_t flag) const {
    std::memcpy(recordBuffer + FBookmarkOffset, &recordID, sizeof recordID);
    recordBuffer[FBookmarkOffset + 6] = flag;
}

// The name is resolved to an id here and not again later: a name set before FIndexDefs exists
// leaves FIndexID at -1 until the call is repeated. The name is kept even when no index has it.
void TNEVCursor::SetIndexName(const std::string& value) {
    FIndexName = value;
    FIndexID = -1;
    if (!FIndexDefs || value.empty()) return;
    if (const TNEVIndexDef* def = FIndexDefs->GetIndexDefByName(value)) FIndexID = def->ObjectID();
}

const TNEVIndexDef* TNEVCursor::CurrentIndexDef() const {
    if (FIndexID == -1 || !FIndexDefs) return nullptr;
    return static_cast<const TNEVIndexDef*>(FIndexDefs->GetDefByObjectId(FIndexID));
}

const TNEVFieldDef* TNEVCursor::VisibleFieldDef(int32_t fieldNo) const {
    return FVisibleFieldDefs ? FVisibleFieldDefs->FindFieldDef(fieldNo) : nullptr;
}

// A projection of C and A from a table with A, B, C gives visible field 0 the reference 2, so its
// value is read at the offset of C.
const TNEVFieldDef& TNEVCursor::StoredFieldDefOf(const TNEVFieldDef& visible) const {
    return FFieldDefs->GetFieldDef(visible.FieldNoReference());
}

// ---------------------------------------------------------------------------
// Field values in the dataset's buffer format

namespace {

// An autoincrement field stored narrower than the integer it crosses the
// interface as: 8, 16 and 32 bits stored, 32 or 64 (AutoIncCardinal) bits
// at the interface.
bool IsNarrowAutoinc(const TNEVFieldDef& field) {
    return field.IsAutoinc() && field.AdvancedFieldType() != aftAutoIncLargeint &&
           field.AdvancedFieldType() != aftAutoInc && field.AdvancedFieldType() != aftAutoIncInteger;
}

// Bytes of the interface's integer: 8 where the dataset type is LargeInt.
size_t AutoincInterfaceSize(const TNEVFieldDef& field) {
    return AdvancedFieldTypeToFieldType(field.AdvancedFieldType()) == ftLargeint ? 8 : 4;
}

}  // namespace

// False means the field is null. With a null buffer the call just tests for that and copies
// nothing. A BLOB field that is not null returns true with the buffer untouched.
bool TNEVCursor::GetFieldData(int32_t fieldNo, void* buffer, const uint8_t* recordBuffer) const {
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(10005, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    if (!recordBuffer)
        NEVRaise(10002, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
                 fieldNo, visible->MemoryOffset(), visible->MemoryDataSize());
    const TNEVFieldDef& field = StoredFieldDefOf(*visible);
    // The null bitmap follows the stored definitions, so the bit is found by the referenced
    // number, not by fieldNo.
    if (NEVIsFieldNull(recordBuffer, visible->FieldNoReference())) return false;
    if (!buffer) return true;
    const uint8_t* src = recordBuffer + field.MemoryOffset();
    if (IsNarrowAutoinc(field)) {
        // Widened to the interface's integer, signed for the signed types.
        const int64_t v = LoadInteger(src, field.BaseFieldType());
        if (AutoincInterfaceSize(field) == 8) {
            std::memcpy(buffer, &v, sizeof v);
        } else {
            const int32_t narrow = int32_t(v);
            std::memcpy(buffer, &narrow, sizeof narrow);
        }
        return true;
    }
    switch (field.AdvancedFieldType()) {
        case aftShortint: {
            // The cast to int8_t extends the sign: the stored byte 0xFE arrives as -2, not as 254.
            const int16_t v = int8_t(src[0]);
            std::memcpy(buffer, &v, sizeof v);
            break;
        }
        case aftCardinal: {
            uint32_t c;
            std::memcpy(&c, src, sizeof c);
            // Widened without a sign, so 4294967295 stays positive.
            const int64_t v = c;
            std::memcpy(buffer, &v, sizeof v);
            break;
        }
        case aftSingle: {
            float f;
            std::memcpy(&f, src, sizeof f);
            const double v = f;
            std::memcpy(buffer, &v, sizeof v);
            break;
        }
        case aftExtended: {
            const double v = double(LoadExtended(src));
            std::memcpy(buffer, &v, sizeof v);
            break;
        }
        // Other types cross in their stored form, so the caller's buffer must hold the field's
        // full MemoryDataSize, for a short text too.
        default:
            if (!IsBlobType(field.AdvancedFieldType()))
                std::memcpy(buffer, src, size_t(field.MemoryDataSize()));
            break;
    }
    return true;
}

// Stores one value and clears the field's null bit, or sets the bit for a null pointer or an empty
// text. Setting a field to null leaves its old bytes in place, so readers must test the bit first.
void TNEVCursor::SetFieldData(int32_t fieldNo, const void* buffer, uint8_t* recordBuffer) {
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(10006, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    const TNEVFieldDef& field = StoredFieldDefOf(*visible);
    const int32_t realNo = visible->FieldNoReference();
    const auto* in = static_cast<const uint8_t*>(buffer);
    const TNEVBaseFieldType base = field.BaseFieldType();
    // An empty text is stored as null. For wide text both bytes are tested, because a character
    // such as U+0100 also begins with a zero byte in little-endian order.
    const bool emptyText = in && ((IsStringType(base) && !IsWideStringType(base) && in[0] == 0) ||
                                  (IsWideStringType(base) && in[0] == 0 && in[1] == 0));
    if (!in || emptyText) {
        NEVSetFieldNull(recordBuffer, realNo, true);
        return;
    }
    uint8_t* dst = recordBuffer + field.MemoryOffset();
    const int32_t size = field.MemoryDataSize();
    // The narrowing conversions refuse a value the stored form cannot hold
    // (the value would otherwise change silently).
    if (IsNarrowAutoinc(field)) {
        int64_t v = 0;
        if (AutoincInterfaceSize(field) == 8) {
            std::memcpy(&v, in, sizeof v);
        } else {
            int32_t wide;
            std::memcpy(&wide, in, sizeof wide);
            v = wide;
        }
        // The check comes before the first write, so a refused value leaves the field and its null
        // bit as they were. A signed 8-bit field takes -128 to 127 and refuses 200.
        int64_t low = 0, high = 0;
        IntegerTypeRange(field.BaseFieldType(), low, high);
        if (v < low || v > high)
            NEVRaiseKind(platform::ErrorKind::OutOfRange, 30902, "Value %d is out of range for field '%s' (%d to %d)",
                         v, field.Name(), low, high);
        // The cast to unsigned keeps the two's complement bits, so negative values work too. For
        // 300 in 2 bytes, the bytes are 0x2C and 0x01.
        for (int32_t b = 0; b < size; ++b) dst[b] = uint8_t(uint64_t(v) >> (8 * b));  // little-endian
        NEVSetFieldNull(recordBuffer, realNo, false);
        return;
    }
    switch (field.AdvancedFieldType()) {
        case aftShortint: {
            int16_t v;
            std::memcpy(&v, in, sizeof v);
            // Without the check -129 would be stored as 127.
            NEVCheckFieldRange(field.Name(), v, INT8_MIN, INT8_MAX);
            dst[0] = uint8_t(int8_t(v));
            break;
        }
        case aftByte: {
            uint16_t v;
            std::memcpy(&v, in, sizeof v);
            NEVCheckFieldRange(field.Name(), v, 0, UINT8_MAX);
            dst[0] = uint8_t(v);
            break;
        }
        case aftCardinal: {
            int64_t v;
            std::memcpy(&v, in, sizeof v);
            // Without the check -1 would turn into 4294967295 and 4294967296 into 0.
            NEVCheckFieldRange(field.Name(), v, 0, UINT32_MAX);
            const uint32_t c = uint32_t(v);
            std::memcpy(dst, &c, sizeof c);
            break;
        }
        case aftSingle: {
            double v;
            std::memcpy(&v, in, sizeof v);
            // Rounded to single precision: 0.1 reads back as about 0.1000000015.
            const float f = float(v);
            std::memcpy(dst, &f, sizeof f);
            break;
        }
        case aftExtended: {
            double v;
            std::memcpy(&v, in, sizeof v);
            StoreExtended(dst, v);
            break;
        }
        default:
            // Leaves before the null bit is cleared, so a BLOB field keeps its null state here; a
            // null pointer has already set the bit above.
            if (IsBlobType(field.AdvancedFieldType())) return;  // BLOBs are written through streams
            if (IsStringType(base)) {
                // At most size bytes of the input are looked at, so a longer text is cut to the
                // field and then has no terminator. The field is zeroed before the copy, so that a
                // short text leaves nothing of a longer one behind it.
                const int32_t bytes =
                    IsWideStringType(base) ? WideTextBytes(in, size) : AnsiTextBytes(in, size);
                std::memset(dst, 0, size_t(size));
                std::memcpy(dst, in, size_t(bytes));
            } else {
                std::memcpy(dst, in, size_t(size));
            }
            break;
    }
    // Cleared last, after the checks that can raise, so a failed call does not turn a null field
    // into one with a value.
    NEVSetFieldNull(recordBuffer, realNo, false);
}

// ---------------------------------------------------------------------------
// Field values for the engine

void TNEVCursor::GetFieldValue(TNEVVariant& value, int32_t fieldNo, bool directAccess) const {
    const TNEVFieldDef* field = nullptr;
    int32_t realNo = fieldNo;
    // Direct access takes fieldNo as a stored number and ignores the projection; otherwise it is a
    // visible number that is led back to the stored one. Either way realNo ends up as the position
    // in the null bitmap.
    if (directAccess) {
        if (!FFieldDefs || fieldNo < 0 || fieldNo >= FFieldDefs->GetCount())
            NEVRaise(20191, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo,
                     FFieldDefs ? FFieldDefs->GetCount() : 0);
        field = &FFieldDefs->GetFieldDef(fieldNo);
    } else {
        const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
        if (!visible)
            NEVRaise(10317, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo,
                     VisibleFieldCount());
        realNo = visible->FieldNoReference();
        field = &StoredFieldDefOf(*visible);
    }
    if (!FCurrentRecordBuffer) NEVRaise(10318, "Nil pointer occured");
    const TNEVBaseFieldType base = field->BaseFieldType();
    // A BLOB field gives a null value of its type even when it holds data, so a null result does
    // not prove that the field itself is null.
    if (NEVIsFieldNull(FCurrentRecordBuffer, realNo) || IsBlobType(base)) {
        value.Clear(base);
        return;
    }
    const uint8_t* src = FCurrentRecordBuffer + field->MemoryOffset();
    int32_t bytes = field->MemoryDataSize();
    // Text is handed over up to and including its terminator, not at the full width of the field,
    // so leftover bytes behind it do not reach the value.
    if (IsStringType(base))
        bytes = IsWideStringType(base) ? WideTextBytes(src, bytes) : AnsiTextBytes(src, bytes);
    value.SetData(src, bytes, base, true);
}

void TNEVCursor::SetFieldValue(const TNEVVariant& value, int32_t fieldNo, uint8_t* recordBuffer,
                               bool directAccess) {
    const TNEVFieldDef* field = nullptr;
    int32_t realNo = fieldNo;
    if (directAccess) {
        if (!FFieldDefs || fieldNo < 0 || fieldNo >= FFieldDefs->GetCount())
            NEVRaise(20192, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo,
                     FFieldDefs ? FFieldDefs->GetCount() : 0);
        field = &FFieldDefs->GetFieldDef(fieldNo);
    } else {
        const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
        if (!visible)
            NEVRaise(20193, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo,
                     VisibleFieldCount());
        realNo = visible->FieldNoReference();
        field = &StoredFieldDefOf(*visible);
    }
    // Without a buffer of its own the call changes the current record's buffer, the one
    // GetFieldValue reads.
    uint8_t* rb = recordBuffer ? recordBuffer : FCurrentRecordBuffer;
    if (!rb) NEVRaise(10319, "Nil pointer occured");
    // This test precedes the BLOB one, so a null value does mark a BLOB field as null, while any
    // other value for it is ignored.
    if (value.IsNull()) {
        NEVSetFieldNull(rb, realNo, true);
        return;
    }
    const TNEVBaseFieldType base = field->BaseFieldType();
    if (IsBlobType(base)) return;  // BLOBs are written through streams
    // The conversion works on a separate variant, which leaves the caller's value as it was. Null
    // is tested again after the cast, since the result may be null where the input was not.
    TNEVVariant cast;
    cast.Assign(value, true);
    cast.Cast(base);
    if (cast.IsNull()) {
        NEVSetFieldNull(rb, realNo, true);
        return;
    }
    // Tested before the field is zeroed, so a value that is too long raises with the old content
    // intact.
    if (cast.DataSize() > field->MemoryDataSize()) NEVRaise(20056, "Buffer size exceeded");
    uint8_t* dst = rb + field->MemoryOffset();
    // Clears the full width first: a value shorter than the field would otherwise be followed by
    // bytes of the old one.
    std::memset(dst, 0, size_t(field->MemoryDataSize()));
    cast.CopyDataToAddress(dst, field->MemoryDataSize());
    NEVSetFieldNull(rb, realNo, false);
}

// Makes the bytes of a text field depend on its value alone. In a 5-byte field holding ab, a
// terminator and two old bytes, the text counts 3 bytes and the last 2 are zeroed; a null field is
// zeroed whole. The loop runs over the stored definitions, so i is also the number in the null
// bitmap.
void TNEVCursor::ClearStringFieldsGarbage(uint8_t* recordBuffer) const {
    for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
        const TNEVFieldDef& f = FFieldDefs->GetFieldDef(i);
        if (!IsStringType(f.BaseFieldType())) continue;
        uint8_t* p = recordBuffer + f.MemoryOffset();
        const int32_t size = f.MemoryDataSize();
        if (NEVIsFieldNull(recordBuffer, i)) {
            std::memset(p, 0, size_t(size));
            continue;
        }
        const int32_t bytes =
            IsWideStringType(f.BaseFieldType()) ? WideTextBytes(p, size) : AnsiTextBytes(p, size);
        std::memset(p + bytes, 0, size_t(size - bytes));
    }
}

// ---------------------------------------------------------------------------
// Position and views

TNEVCursorPosition TNEVCursor::SavePosition() const {
    // The values are listed in the member order of TNEVCursorPosition and must stay so, as they
    // are assigned by place.
    return {FFirstPosition, FLastPosition, FCurrentRecordID};
}

// Sets the three position fields and nothing else: the current record buffer still holds whatever
// was read last, and the index position cache is not touched.
void TNEVCursor::RestorePosition(const TNEVCursorPosition& position) {
    FFirstPosition = position.FFirstPosition;
    FLastPosition = position.FLastPosition;
    FCurrentRecordID = position.FCurrentRecordID;
}

// Called on each change of range or filter, because a bitmap gathered for the former view no
// longer tells which records belong to the new one. The object itself is kept.
void TNEVCursor::DisableRecordBitmap() {
    if (FRecordBitmap) FRecordBitmap->Clear();
}

// Builds the new list aside and installs it at the end, so an error leaves the present projection
// in force. Names are looked up in the stored definitions, not the visible ones, so a second
// projection replaces the first instead of narrowing it.
void TNEVCursor::ApplyProjection(const std::vector<std::string>& fieldNames,
                                 const std::vector<std::string>& aliases) {
    if (fieldNames.size() != aliases.size())
        NEVRaise(10321, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(fieldNames.size()),
                 int32_t(aliases.size()));
    if (fieldNames.empty()) NEVRaise(10322, "No fields were specified while setting projection");
    auto visible = std::make_unique<TNEVFieldDefs>();
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        const int32_t no = FFieldDefs->GetDefNumberByName(fieldNames[i]);
        if (no < 0) NEVRaise(10323, "Cannot find field %s", fieldNames[i]);
        TNEVFieldDef& copy = visible->AddCreated();
        copy.Assign(FFieldDefs->GetFieldDef(no));
        // Values stay where the table's layout puts them, so the copy has to carry its stored
        // number; StoredFieldDefOf and the null tests depend on it.
        copy.SetFieldNoReference(no);
        std::string name = aliases[i].empty() ? copy.Name() : aliases[i];
        // The copy is already in the list under its stored name, so finding number i is no clash.
        // On a real clash a number is appended until the name is free: selecting A three times
        // without aliases gives A, A_1 and A_2.
        if (visible->GetDefNumberByName(name) != -1 && visible->GetDefNumberByName(name) != int32_t(i)) {
            for (int n = 1;; ++n) {
                const std::string candidate = name + "_" + std::to_string(n);
                if (visible->GetDefNumberByName(candidate) == -1) {
                    name = candidate;
                    break;
                }
            }
        }
        copy.SetName(name);
    }
    FVisibleFieldDefs = std::move(visible);
    FProjectionSet = true;
}

// Just the pointers are stored, so both key buffers must stay valid until ResetRange or the next
// ApplyRange. A null pointer leaves that side open.
void TNEVCursor::ApplyRange(const uint8_t* startBuffer, const uint8_t* endBuffer, bool startExclusive,
                            bool endExclusive, int32_t startKeyFieldCount, int32_t endKeyFieldCount) {
    FRangeStartBuffer = startBuffer;
    FRangeEndBuffer = endBuffer;
    FRangeStartExclusive = startExclusive;
    FRangeEndExclusive = endExclusive;
    FRangeStartKeyFieldCount = startKeyFieldCount;
    FRangeEndKeyFieldCount = endKeyFieldCount;
    DisableRecordBitmap();
}

void TNEVCursor::ResetRange() {
    FRangeStartBuffer = nullptr;
    FRangeEndBuffer = nullptr;
    FRangeStartExclusive = false;
    FRangeEndExclusive = false;
    FRangeStartKeyFieldCount = 0;
    FRangeEndKeyFieldCount = 0;
    DisableRecordBitmap();
}

void TNEVCursor::SetFilterRecord(TNEVFilterRecordEvent filterRecord) {
    FilterRecord = std::move(filterRecord);
    DisableRecordBitmap();
}

// Compares in index order, not plain value order. With one column of an index on A and B, records
// that share A count as equal whatever B holds, which is how a range on a partial key works.
// Without a current index the result is 0.
int TNEVCursor::CompareByIndexColumns(const uint8_t* record1, const uint8_t* record2, int32_t columns) const {
    const TNEVIndexDef* index = CurrentIndexDef();
    if (!index) return 0;
    for (int32_t c = 0; c < std::min(columns, index->ColumnCount()); ++c) {
        const TNEVIndexColumn& column = index->Column(c);
        const int32_t no = FFieldDefs->GetDefNumberByName(column.FFieldName);
        if (no < 0) continue;
        const TNEVFieldDef& f = FFieldDefs->GetFieldDef(no);
        // The null state comes from the bitmaps because the bytes of a null field may still be
        // those of an earlier value.
        int r = CompareDataToInt(record1 + f.MemoryOffset(), record2 + f.MemoryOffset(), f.BaseFieldType(),
                                 f.BaseFieldType(),
                                 {.IsNull1 = NEVIsFieldNull(record1, no),
                                  .IsNull2 = NEVIsFieldNull(record2, no),
                                  .CaseInsensitive = column.FCaseInsensitive},
                                 -1, kUserDefaultLocale, f.MemoryDataSize(), f.MemoryDataSize());
        // Reversed so that a negative result means earlier in the index: in a descending index 20
        // comes before 10, and comparing them gives -1.
        if (column.FDescending) r = -r;
        if (r != 0) return r;
    }
    return 0;
}

// With a start of 10 exclusive and an end of 20 inclusive, 10 is out and 20 is in. In a descending
// index the start buffer must hold the higher value, since the comparison follows index order.
bool TNEVCursor::IsRecordInView(const uint8_t* recordBuffer) {
    if (FRangeStartBuffer) {
        const int r = CompareByIndexColumns(recordBuffer, FRangeStartBuffer, FRangeStartKeyFieldCount);
        if (r < 0 || (r == 0 && FRangeStartExclusive)) return false;
    }
    if (FRangeEndBuffer) {
        const int r = CompareByIndexColumns(recordBuffer, FRangeEndBuffer, FRangeEndKeyFieldCount);
        if (r > 0 || (r == 0 && FRangeEndExclusive)) return false;
    }
    // The callback runs last, so it sees just the records that passed the range.
    if (FilterRecord && !FilterRecord(recordBuffer)) return false;
    return true;
}
