#pragma once
// TNEVRecordKeyRef: the key of a table index, made from memory record
// buffers. Each part (one per index column) is
//
//   1 byte                          null flag: 1 null, 0 a value
//   ShortSize - AddedSize - 1       the first bytes of the field's value as it
//                                   stands in the record buffer (zeros when null)
//   AddedSize                       zero bytes
//
// A column whose MaxIndexedSize is below the field's memory size is cut:
// AddedSize 2 and ShortSize MaxIndexedSize + 3, so that the two zero bytes
// end the text for both single-byte and wide comparisons. Otherwise the part
// holds the whole value: AddedSize 0, ShortSize memory size + 1. The full
// key has the same parts uncut (FullSize memory size + 1 each).
//
// Ties of cut parts whose values both fill the cut are settled by the full
// keys made from the two records, read through the table (TNEVIndexedTable).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/NEVMemory.h"
#include "engine/indexes/BTreeKeyRef.h"
#include "engine/storage/DiskFormat.h"

// One column of an index definition, as the key needs it.
struct TNEVKeyColumn {
    std::string FieldName;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedSize = 20;
};

// A field of the table, as the key needs it.
struct TNEVKeyField {
    int32_t FieldNo = 0;
    TNEVBaseFieldType DataType = bftUnknown;
    int32_t MemoryDataSize = 0;
    int32_t MemoryOffset = 0;  // offset in the memory record buffer
};

// What a record key needs from the table its index belongs to; the table
// data object implements it.
class TNEVIndexedTable {
public:
    virtual ~TNEVIndexedTable() = default;
    // False when the table has no field definitions yet.
    virtual bool HasFieldDefs() const = 0;
    // The field of that name (compared case-insensitively); false when none.
    virtual bool FindKeyField(const std::string& fieldName, TNEVKeyField& field) const = 0;
    virtual int32_t MemoryRecordBufferSize() const = 0;
    // Reads the record into a memory record buffer in the session; false
    // when the record cannot be read.
    virtual bool ReadRecordForKey(int32_t sessionID, const TNEVPageItemID& recordID, uint8_t* recordBuffer) = 0;
};

class TNEVRecordKeyRef : public TNEVBTreeKeyRef {
public:
    TNEVRecordKeyRef();

    // Builds the parts from the index columns; 20044 without a table, 20045
    // without field definitions, 20043 for a column naming no field, 20295
    // for a BLOB column.
    void Assign(const std::vector<TNEVKeyColumn>& columns, TNEVIndexedTable* tableData);
    // Also sizes the compare lengths and sets every one to -1.
    void SetPartCount(int32_t value) override;

    // Also remembers recordBuffer (LRecordBuffer) as the record of the key.
    void MakeShortKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer);
    void MakeFullKeyFromRecordBuffer(const uint8_t* recordBuffer, uint8_t* keyBuffer) const;
    // With partialCompare, each part whose field is a non-null string in
    // recordBuffer compares only as many characters as that string has.
    void SetPartialCompare(const uint8_t* recordBuffer, bool partialCompare);

    int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                         const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) override;
    int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
    // CompareShortKeys with full keys allowed, for entries that carry their
    // full keys (a bulk load's sort): no record is read; `fullKeysOf` gives
    // both full keys when a tie asks for them.
    using TNEVFullKeysOf = void (*)(void* context, const uint8_t*& fullKey1, const uint8_t*& fullKey2);
    int CompareShortKeysGivenFullKeys(const uint8_t* key1, const uint8_t* key2, TNEVFullKeysOf fullKeysOf,
                                      void* context);
    // Whether a cut part of the short key is filled by its value, so that
    // only the full key tells the whole value.
    bool NeedsFullKey(const uint8_t* shortKey) const;
    // The full key of a short key that does not need one (NeedsFullKey
    // false): every value is whole in it.
    void MakeFullKeyFromShortKey(const uint8_t* shortKey, uint8_t* keyBuffer) const;

    const uint8_t* RecordBuffer() const { return LRecordBuffer; }
    TNEVIndexedTable* TableData() const { return LTableData; }
    const std::vector<int32_t>& CompareLengths() const { return FCompareLengths; }

protected:
    // Compares one part of two keys: the null flags, then the values
    // (valueBytes of value, bytesAfterFlag readable after the flag).
    int ComparePart(const TNEVKeyPart& part, size_t partNo, const uint8_t* part1, const uint8_t* part2,
                    int32_t valueBytes, int32_t bytesAfterFlag) const;
    // The full key of a record read through the table (20170 when it cannot be read).
    void MakeFullKeyFromRecord(int32_t sessionID, const uint8_t* reference, uint8_t* keyBuffer);
    template <typename FullKeys>
    int CompareShortKeysWith(const uint8_t* key1, const uint8_t* key2, bool mayUseFullKeys, const FullKeys& fullKeys);

    // The value comparison of an integer part, chosen once, when the parts
    // are assigned, so that a compare of integer keys runs no type switch.
    static TNEVValueCompare IntegerCompareFor(TNEVBaseFieldType type);
    static TNEVIntegerKeyType IntegerTypeFor(TNEVBaseFieldType type);

    const uint8_t* LRecordBuffer = nullptr;
    TNEVIndexedTable* LTableData = nullptr;
    std::vector<int32_t> FCompareLengths;
    std::vector<TNEVValueCompare> FValueCompares;  // one per part

private:
    TNEVMemPtr FFullKey1, FFullKey2, FScratchRecord;
};
