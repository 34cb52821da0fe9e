/*
 * Builds index keys from table records and compares them. A key is a row of parts, each a null
 * flag byte followed by the value; the short key may hold a text or byte value cut to its indexed
 * length, the full key holds it whole. Assign lays out both forms and comes before any key is
 * made; SetPartialCompare and FCompareFieldCount then narrow what is compared. A comparison starts
 * on the short keys and turns to full keys, rebuilt from the records or given by the caller, when
 * cut values tie and fill the cut.
 */
#include "engine/indexes/RecordKeyRef.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/NEVExcept.h"

namespace {

// The record starts with one bit per field, set for null: field 10 is bit 2 of byte 1.
bool FieldIsNull(const uint8_t* recordBuffer, int32_t fieldNo) {
    return (recordBuffer[fieldNo / 8] >> (fieldNo % 8)) & 1;
}

// Columns are cut only where two zero bytes end the value: texts and bytes.
bool IsCuttableType(TNEVBaseFieldType type) { return IsStringType(type) || type == bftBytes || type == bftVarBytes; }

// True when the value bytes of a key part hold no terminator: the value
// fills the whole cut length.
bool FillsCut(const TNEVKeyPart& part, const uint8_t* partBytes) {
    if (partBytes[0] != 0) return false;  // null
    const uint8_t* value = partBytes + 1;
    // For a part cut to 20 bytes ShortSize is 23, so 23 - 2 - 1 = 20 value bytes are searched. The
    // two added zeros must stay out, or they would pass for a terminator.
    const int32_t valueBytes = part.ShortSize - part.AddedSize - 1;
    if (IsWideStringType(part.DataType)) {
        for (int32_t i = 0; i + 1 < valueBytes; i += 2)
            if (value[i] == 0 && value[i + 1] == 0) return false;
        return true;
    }
    return std::memchr(value, 0, size_t(valueBytes)) == nullptr;
}

template <typename T>
int CompareNative(const uint8_t* value1, const uint8_t* value2) {
    // Copied out because a value follows a one-byte flag and may be unaligned. The result comes
    // from < and not from a difference, which could overflow.
    T a, b;
    std::memcpy(&a, value1, sizeof a);
    std::memcpy(&b, value2, sizeof b);
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// The same order CompareData gives these types, without its dispatch.
TNEVRecordKeyRef::TNEVValueCompare TNEVRecordKeyRef::IntegerCompareFor(TNEVBaseFieldType type) {
    switch (type) {
        case bftSignedInt8: return &CompareNative<int8_t>;
        case bftSignedInt16: return &CompareNative<int16_t>;
        case bftSignedInt32:
        case bftDate:
        case bftTime: return &CompareNative<int32_t>;
        case bftSignedInt64: return &CompareNative<int64_t>;
        case bftUnsignedInt8: return &CompareNative<uint8_t>;
        case bftUnsignedInt16: return &CompareNative<uint16_t>;
        case bftUnsignedInt32: return &CompareNative<uint32_t>;
        default: return nullptr;
    }
}

// The types of IntegerCompareFor that a search decodes in place.
TNEVBTreeKeyRef::TNEVIntegerKeyType TNEVRecordKeyRef::IntegerTypeFor(TNEVBaseFieldType type) {
    switch (type) {
        case bftSignedInt8: return TNEVIntegerKeyType::Int8;
        case bftSignedInt16: return TNEVIntegerKeyType::Int16;
        case bftSignedInt32:
        case bftDate:
        case bftTime: return TNEVIntegerKeyType::Int32;
        case bftUnsignedInt8: return TNEVIntegerKeyType::UInt8;
        case bftUnsignedInt16: return TNEVIntegerKeyType::UInt16;
        case bftUnsignedInt32: return TNEVIntegerKeyType::UInt32;
        default: return TNEVIntegerKeyType::None;
    }
}

TNEVRecordKeyRef::TNEVRecordKeyRef() { FReferenceSize = 6; }

void TNEVRecordKeyRef::SetPartCount(int32_t value) {
    TNEVBTreeKeyRef::SetPartCount(value);
    FCompareLengths.assign(Parts.size(), -1);
}

// The loop works on local variables, so an error raised for a column leaves the former key layout
// in place. The table is kept for MakeFullKeyFromRecord and must live as long as that may be
// called.
void TNEVRecordKeyRef::Assign(const std::vector<TNEVKeyColumn>& columns, TNEVIndexedTable* tableData) {
    if (!tableData) NEVRaise(20044, "Pointer is nil");
    if (!tableData->HasFieldDefs()) NEVRaise(20045, "Pointer is nil");
    std::vector<TNEVKeyPart> parts(columns.size());
    int32_t shortSize = 0;
    int32_t fullSize = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const TNEVKeyColumn& column = columns[i];
        TNEVKeyField field;
        if (!tableData->FindKeyField(column.FieldName, field))
            NEVRaise(20043, "Cannot find index field '%s'", column.FieldName);
        if (IsBlobType(field.DataType))
            NEVRaise(20295,
                     "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use "
                     "CAST(blob_field, string) function to convert BLOB field to a string expression before indexing.",
                     column.FieldName);
        TNEVKeyPart& part = parts[i];
        part.OffsetInShortKeyBuffer = shortSize;
        part.OffsetInFullKeyBuffer = fullSize;
        part.OffsetInRecordBuffer = field.MemoryOffset;
        part.FieldNo = field.FieldNo;
        const int32_t maxIndexed = std::max(column.MaxIndexedSize, 0);
        if (IsCuttableType(field.DataType) && maxIndexed < field.MemoryDataSize) {
            // One flag byte, the cut value and two zero bytes that end it: a limit of 20 on a
            // field of 101 bytes gives a ShortSize of 23 against a FullSize of 102. The
            // comparisons recognise a cut part by its AddedSize of 2.
            part.AddedSize = 2;
            part.ShortSize = maxIndexed + 3;
        } else {
            part.AddedSize = 0;
            part.ShortSize = field.MemoryDataSize + 1;
        }
        part.FullSize = field.MemoryDataSize + 1;
        part.DataType = field.DataType;
        part.Descending = column.Descending;
        part.CaseInsensitive = column.CaseInsensitive;
        shortSize += part.ShortSize;
        fullSize += part.FullSize;
    }
    SetPartCount(int32_t(parts.size()));
    Parts = std::move(parts);
    FValueCompares.clear();
    for (const TNEVKeyPart& part : Parts) FValueCompares.push_back(IntegerCompareFor(part.DataType));
    // Set for a key of one integer part. FSingleIntegerType may still be None beside it, as for a
    // 64-bit integer, which IntegerTypeFor does not list. Neither takes Descending into account.
    FSingleIntegerCompare = Parts.size() == 1 && Parts[0].AddedSize == 0 ? FValueCompares[0] : nullptr;
    FSingleIntegerType = FSingleIntegerCompare ? IntegerTypeFor(Parts[0].DataType) : TNEVIntegerKeyType::None;
    FShortKeySize = shortSize;
    FFullKeySize = fullSize;
    FCompareFieldCount = int32_t(columns.size());
    LTableData = tableData;
    // These buffers belong to the former layout and table; they are allocated again at first use.
    FFullKey1.reset();
    FFullKey2.reset();
    FScratchRecord.reset();
}

void TNEVRecordKeyRef::MakeShortKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) {
    for (const TNEVKeyPart& part : Parts) {
        uint8_t* out = keyBuffer + part.OffsetInShortKeyBuffer;
        // Value bytes and added bytes of a null part stay zero.
        std::memset(out, 0, size_t(part.ShortSize));
        if (FieldIsNull(recordBuffer, part.FieldNo)) {
            out[0] = 1;
        } else {
            std::memcpy(out + 1, recordBuffer + part.OffsetInRecordBuffer, size_t(part.ShortSize - part.AddedSize - 1));
        }
    }
    // Kept as a pointer, not a copy: CompareShortKeys builds the full key of key1 from it when it
    // gets no reference1, so the record must stay alive and unchanged until then.
    LRecordBuffer = recordBuffer;
}

void TNEVRecordKeyRef::MakeFullKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const {
    for (const TNEVKeyPart& part : Parts) {
        uint8_t* out = keyBuffer + part.OffsetInFullKeyBuffer;
        std::memset(out, 0, size_t(part.FullSize));
        if (FieldIsNull(recordBuffer, part.FieldNo)) {
            out[0] = 1;
        } else {
            std::memcpy(out + 1, recordBuffer + part.OffsetInRecordBuffer, size_t(part.FullSize - 1));
        }
    }
}

// Measures the strings of the given record in characters, so 'abc' gives 3 whether a character
// takes one byte or two. Null parts and other types keep -1, no limit. The lengths stay in force
// until they are set again.
void TNEVRecordKeyRef::SetPartialCompare(const uint8_t* recordBuffer, bool partialCompare) {
    FCompareLengths.assign(Parts.size(), -1);
    if (!partialCompare) return;
    for (size_t i = 0; i < Parts.size(); ++i) {
        const TNEVKeyPart& part = Parts[i];
        if (!IsStringType(part.DataType) || FieldIsNull(recordBuffer, part.FieldNo)) continue;
        const uint8_t* value = recordBuffer + part.OffsetInRecordBuffer;
        const int32_t bytes = part.FullSize - 1;
        int32_t chars = 0;
        if (IsWideStringType(part.DataType)) {
            while (2 * chars + 1 < bytes && (value[2 * chars] != 0 || value[2 * chars + 1] != 0)) ++chars;
        } else {
            while (chars < bytes && value[chars] != 0) ++chars;
        }
        FCompareLengths[i] = chars;
    }
}

// Gives the ascending order; callers negate it for a descending part, so an integer null comes
// last there. In a cut part bytesAfterFlag counts the two added zeros and valueBytes does not.
int TNEVRecordKeyRef::ComparePart(const TNEVKeyPart& part, size_t partNo, const uint8_t* part1, const uint8_t* part2,
                                  int32_t valueBytes, int32_t bytesAfterFlag) const {
    if (partNo < FValueCompares.size() && FValueCompares[partNo]) {
        // Null first: a null part is lower than any value, two nulls tie.
        const bool null1 = part1[0] != 0, null2 = part2[0] != 0;
        if (null1 || null2) return null1 == null2 ? 0 : (null1 ? -1 : 1);
        return FValueCompares[partNo](part1 + 1, part2 + 1);
    }
    int32_t length = partNo < FCompareLengths.size() ? FCompareLengths[partNo] : -1;
    if (length >= 0) {
        // Never more characters than the key holds, plus its terminator.
        const int32_t held = IsWideStringType(part.DataType) ? valueBytes / 2 : valueBytes;
        // A text of 35 characters against a 20-byte cut gives min(35, 21) = 21, or 11 when
        // characters take two bytes; both stay within the 22 bytes that follow the flag.
        length = std::min(length, held + 1);
    }
    return CompareDataToInt(part1 + 1, part2 + 1, part.DataType, part.DataType,
                            {.IsNull1 = part1[0] != 0,
                             .IsNull2 = part2[0] != 0,
                             .CaseInsensitive = part.CaseInsensitive},
                            length, kUserDefaultLocale, bytesAfterFlag, bytesAfterFlag);
}

// Reads into FScratchRecord and leaves LRecordBuffer alone. The key is a copy, so the scratch
// record is free again for a second key.
void TNEVRecordKeyRef::MakeFullKeyFromRecord(int32_t sessionID, const uint8_t* reference, uint8_t* keyBuffer) {
    TNEVPageItemID recordID;
    std::memcpy(&recordID, reference, sizeof(recordID));
    if (!LTableData) NEVRaise(30739, "Cannot retrieve record for index");
    if (!FScratchRecord) FScratchRecord = NEVAllocBuffer(uint64_t(std::max(LTableData->MemoryRecordBufferSize(), 1)));
    if (!LTableData->ReadRecordForKey(sessionID, recordID, FScratchRecord.get()))
        NEVRaise(20170, "Cannot retrieve record for index");
    MakeFullKeyFromRecordBuffer(FScratchRecord.get(), keyBuffer);
}

// The order of CompareShortKeys; `fullKeys(full1, full2)` gives the full
// keys of both entries when a tie of cut values that fill the cut asks for
// them, or false when there are none (the part then counts as equal).
template <typename FullKeys>
int TNEVRecordKeyRef::CompareShortKeysWith(const uint8_t* key1, const uint8_t* key2, bool mayUseFullKeys,
                                           const FullKeys& fullKeys) {
    // Only the leading FCompareFieldCount parts are compared; a count of zero or less compares
    // nothing and gives 0.
    const size_t count = std::min(size_t(std::max(FCompareFieldCount, 0)), Parts.size());
    for (size_t i = 0; i < count; ++i) {
        const TNEVKeyPart& part = Parts[i];
        const uint8_t* part1 = key1 + part.OffsetInShortKeyBuffer;
        const uint8_t* part2 = key2 + part.OffsetInShortKeyBuffer;
        int result = ComparePart(part, i, part1, part2, part.ShortSize - part.AddedSize - 1, part.ShortSize - 1);
        // When full keys are ruled out, the tie ends the comparison at once: later parts must not
        // decide while this one is open.
        if (result == 0 && part.AddedSize == 2) {
            // A tie of cut values says nothing about the rest of the values.
            if (!mayUseFullKeys) return 0;
            const uint8_t* full1 = nullptr;
            const uint8_t* full2 = nullptr;
            // CompareFullKeys starts again at the first part, and its result, direction included,
            // is final. Cut to 4 bytes, 'abcdef' and 'abcdxy' tie on 'abcd', which has no
            // terminator, so the full keys decide; a tie on 'abc' does not ask for them.
            if (FillsCut(part, part1) && fullKeys(full1, full2)) return CompareFullKeys(full1, full2);
            continue;  // the whole values are shorter than the cut: equal
        }
        if (part.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}

int TNEVRecordKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                                       const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) {
    return CompareShortKeysWith(key1, key2, mayUseFullKeys, [&](const uint8_t*& full1, const uint8_t*& full2) {
        // Without reference2 there is no record to read for key2, so the part counts as equal and
        // the next ones are compared.
        if (!reference2) return false;
        if (!FFullKey1) FFullKey1 = AllocFullKeyBuffer();
        if (!FFullKey2) FFullKey2 = AllocFullKeyBuffer();
        if (reference1) {
            MakeFullKeyFromRecord(sessionID, reference1, FFullKey1.get());
        } else {
            if (!LRecordBuffer) NEVRaise(30740, "Cannot retrieve record for index");
            MakeFullKeyFromRecordBuffer(LRecordBuffer, FFullKey1.get());
        }
        MakeFullKeyFromRecord(sessionID, reference2, FFullKey2.get());
        full1 = FFullKey1.get();
        full2 = FFullKey2.get();
        return true;
    });
}

// Orders as CompareShortKeys does, but the caller's function supplies both full keys and no record
// is read here. It is called only when a tie needs them and has to set both pointers, as it cannot
// report a failure.
int TNEVRecordKeyRef::CompareShortKeysGivenFullKeys(const uint8_t* key1, const uint8_t* key2,
                                                    TNEVFullKeysOf fullKeysOf, void* context) {
    return CompareShortKeysWith(key1, key2, true, [&](const uint8_t*& full1, const uint8_t*& full2) {
        fullKeysOf(context, full1, full2);
        return true;
    });
}

// Looks at all parts, whatever FCompareFieldCount says. True means that a cut value may go on past
// what the short key holds.
bool TNEVRecordKeyRef::NeedsFullKey(const uint8_t* shortKey) const {
    for (const TNEVKeyPart& part : Parts)
        if (part.AddedSize == 2 && FillsCut(part, shortKey + part.OffsetInShortKeyBuffer)) return true;
    return false;
}

void TNEVRecordKeyRef::MakeFullKeyFromShortKey(const uint8_t* shortKey, uint8_t* keyBuffer) const {
    for (const TNEVKeyPart& part : Parts) {
        uint8_t* out = keyBuffer + part.OffsetInFullKeyBuffer;
        std::memset(out, 0, size_t(part.FullSize));
        // Flag and value are copied, the added zeros are not: for a cut of 20 and a FullSize of
        // 102, 21 bytes are copied and 81 stay zero. A value that filled its cut comes out without
        // its tail, which NeedsFullKey tells beforehand.
        std::memcpy(out, shortKey + part.OffsetInShortKeyBuffer, size_t(part.ShortSize - part.AddedSize));
    }
}

int TNEVRecordKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
    const size_t count = std::min(size_t(std::max(FCompareFieldCount, 0)), Parts.size());
    for (size_t i = 0; i < count; ++i) {
        const TNEVKeyPart& part = Parts[i];
        // Full keys have no added bytes, so both sizes are the same. Lengths set by
        // SetPartialCompare apply here too.
        int result = ComparePart(part, i, key1 + part.OffsetInFullKeyBuffer, key2 + part.OffsetInFullKeyBuffer,
                                 part.FullSize - 1, part.FullSize - 1);
        if (part.Descending) result = -result;
        if (result != 0) return result;
    }
    return 0;
}
