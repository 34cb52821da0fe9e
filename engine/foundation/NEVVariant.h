#pragma once
// TNEVVariant: one value of a storage type, or null. Field values read from
// or written to record buffers, field defaults, index search values and
// expression operands.
//
// Invariants:
//   - the value is null when FIsNull is set or FPData is empty;
//   - FDataSize is the number of value bytes at FPData, in the encoding of
//     the storage type (strings include their terminator);
//   - FIsDataLinked: FPData points into memory owned by someone else (a
//     record buffer); such bytes are never freed, resized or written;
//   - owned bytes come from the engine's memory manager and are released by
//     Clear and by destruction.
//
// Stored form (field defaults in table metadata):
//   1 byte   FDataType
//   1 byte   FIsNull (0 or 0xFF; read as non-zero = true)
//   only when not null: 32-bit FDataSize, then FDataSize value bytes
//
// The engine does not distinguish an empty string from null: setting an
// empty text leaves the value null.

#include "engine/foundation/NEVStream.h"
#include "engine/foundation/NEVTypes.h"

#include <cstdint>
#include <string>

// A value of the platform's variant type, as the dataset layer passes field
// values: its type number and the one member that type uses.
struct TNEVPlatformVariant {
    enum TVarType : uint16_t {
        varEmpty = 0,
        varNull = 1,
        varSmallint = 2,
        varInteger = 3,
        varSingle = 4,
        varDouble = 5,
        varCurrency = 6,
        varDate = 7,
        varOleStr = 8,
        varBoolean = 11,
        varShortInt = 16,
        varByte = 17,
        varWord = 18,
        varLongWord = 19,
        varInt64 = 20,
        varUInt64 = 21,
        varString = 256,
        varUString = 258,
    };
    uint16_t VType = varEmpty;
    int64_t Integer = 0;      // the integer types and varBoolean (0 or 1)
    double Float = 0;         // varSingle, varDouble, varCurrency, varDate
    std::string AnsiText;     // varString
    std::u16string WideText;  // varOleStr, varUString
};

// How TNEVVariant::Compare compares.
struct TNEVVariantCompare {
    // The null results (cmprLeftNull, cmprRightNull, cmprBothNull) as
    // they are; without it a null sorts before every value and two
    // nulls are equal.
    bool TrueFalseNullLogic = false;
    bool CaseInsensitive = false;
    // Only as many characters as `value` has are compared.
    bool PartialKey = false;
};

class TNEVVariant {
public:
    explicit TNEVVariant(TNEVBaseFieldType dataType = bftUnknown);
    ~TNEVVariant();
    TNEVVariant(const TNEVVariant&) = delete;
    TNEVVariant& operator=(const TNEVVariant&) = delete;

    // Releases owned bytes; the value becomes null of `dataType`, size 0, unlinked.
    void Clear(TNEVBaseFieldType dataType);
    void Clear() { Clear(FDataType); }
    // Sets the type and the null flag only; the bytes stay.
    void SetNull(TNEVBaseFieldType dataType);
    // With copyDataFlag the bytes are copied into owned memory (reusing the
    // current block when it is owned and of the same size); without it the
    // value links to `buffer`. The value is not null afterwards unless
    // there are no bytes.
    void SetData(const void* buffer, int32_t size, TNEVBaseFieldType dataType, bool copyDataFlag);
    // Takes type, size and null flag of `source`; copies or links its bytes.
    void Assign(const TNEVVariant& source, bool copyDataFlag);
    // Copies the value bytes to `buffer`. False (nothing copied) for a null
    // value and for a string whose size is 1 or less. maxSize -1: unchecked;
    // a larger value raises 20056 "Buffer size exceeded".
    bool CopyDataToAddress(void* buffer, int32_t maxSize) const;
    // Converts the value in place; on failure the value is unchanged.
    void Cast(TNEVBaseFieldType newDataType);

    TNEVBaseFieldType DataType() const { return FDataType; }
    // Casts a non-null value (a failing cast clears it to the new type
    // instead); a null value only changes its type, releasing any bytes.
    void SetDataType(TNEVBaseFieldType dataType);

    bool IsNull() const { return FIsNull || FPData == nullptr; }
    int32_t DataSize() const { return FDataSize; }
    const uint8_t* pData() const { return FPData; }
    bool IsDataLinked() const { return FIsDataLinked; }
    // Kept without a caller, these five: the variant's type tests, one per type family of NEVTypes.h.
    bool IsNumericDataType() const { return IsNumericType(FDataType); }
    bool IsStringDataType() const { return IsStringType(FDataType); }
    bool IsWideStringDataType() const { return IsWideStringType(FDataType); }
    bool IsBlobDataType() const { return IsBlobType(FDataType); }
    bool IsDateTimeDataType() const { return IsDateTimeType(FDataType); }
    // Characters of a string value without its terminator; -1 for a null
    // or non-string value.
    int32_t StrLen() const;

    // Typed accessors. A getter of a null value raises 30016 "Value is
    // Null" (strings give ""); a value of another type is converted.
    int8_t AsShortint() const;
    void SetAsShortint(int8_t value);
    int16_t AsSmallint() const;
    void SetAsSmallint(int16_t value);
    int32_t AsInteger() const;
    void SetAsInteger(int32_t value);
    int64_t AsInt64() const;
    void SetAsInt64(int64_t value);
    uint8_t AsByte() const;
    void SetAsByte(uint8_t value);
    uint16_t AsWord() const;
    void SetAsWord(uint16_t value);
    uint32_t AsCardinal() const;
    void SetAsCardinal(uint32_t value);
    // Kept without a caller, these two: the LongWord spelling of AsCardinal in the variant's interface.
    uint32_t AsLongWord() const { return AsCardinal(); }
    void SetAsLongWord(uint32_t value) { SetAsCardinal(value); }
    float AsSingle() const;
    void SetAsSingle(float value);
    double AsDouble() const;
    void SetAsDouble(double value);
    long double AsExtended() const;
    void SetAsExtended(long double value);
    std::string AsAnsiString() const;
    void SetAsAnsiString(const std::string& value);
    std::u16string AsWideString() const;
    void SetAsWideString(const std::u16string& value);
    int32_t AsNEVDate() const;
    void SetAsNEVDate(int32_t value);
    int32_t AsNEVTime() const;
    void SetAsNEVTime(int32_t value);
    TNEVDateTime AsNEVDateTime() const;
    void SetAsNEVDateTime(const TNEVDateTime& value);
    double AsTDate() const;
    void SetAsTDate(double value);
    double AsTTime() const;
    double AsTDateTime() const;
    void SetAsTDateTime(double value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    // Kept without a caller, these two: the Logical spelling of AsBoolean in the variant's interface.
    bool AsLogical() const { return AsBoolean(); }
    void SetAsLogical(bool value) { SetAsBoolean(value); }
    double AsCurrency() const;
    void SetAsCurrency(double value);
    TNEVPlatformVariant AsVariant() const;
    void SetAsVariant(const TNEVPlatformVariant& value);

    // Arithmetic in place on this (left) operand; `value` is not changed.
    void InvertValue();
    void Add(const TNEVVariant& value);
    void Sub(const TNEVVariant& value);
    void Mul(const TNEVVariant& value);
    void Division(const TNEVVariant& value);

    // Compares this (left) with `value`.
    TNEVCompareResult Compare(const TNEVVariant& value, const TNEVVariantCompare& how = {}) const;

    // A wide string whose text survives the ANSI code page becomes a
    // bftVarchar value with the same text.
    void TryToReduceWideStringToAnsiString();

    // The stored form; a short read or write raises `nativeErrorCode`.
    void LoadFromStream(TNEVStream& stream, int32_t nativeErrorCode);
    void SaveToStream(TNEVStream& stream, int32_t nativeErrorCode) const;

private:
    void ReleaseData();
    // Owns a new block (from ConvertData or built here).
    void TakeData(TNEVMemPtr data, int32_t size, TNEVBaseFieldType dataType);
    // The setter of every fixed-size accessor (storage type `type`).
    void SetFixed(TNEVBaseFieldType type, const void* value, int32_t size);
    // The getter of every fixed-size accessor.
    void GetFixed(TNEVBaseFieldType type, void* value, int32_t size) const;
    void Arithmetic(char op, const TNEVVariant& value);

    TNEVBaseFieldType FDataType;
    int32_t FDataSize = 0;
    uint8_t* FPData = nullptr;
    bool FIsDataLinked = false;
    bool FIsNull = true;
};
