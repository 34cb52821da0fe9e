#pragma once
// The engine's type system: storage types (what decides the bytes of a
// value in a record and in an index key), declared types (what a table
// definition names), the data type table that ties them to SQL names and to
// the dataset layer's field types, the type classes, value sizes, the
// common type of two operands, conversions between storage types and the
// raw-value comparison that orders every index.
//
// Value encodings (little-endian; n = declared size in characters or bytes):
//   ord name              bytes        encoding
//    0  bftUnknown        -            no value
//    1  bftChar           n + 1        ANSI code page text, zero-terminated
//    2  bftWideChar       (n + 1) x 2  UTF-16LE text, zero-terminated
//    3  bftVarchar        n + 1        as bftChar
//    4  bftWideVarchar    (n + 1) x 2  as bftWideChar
//    5  bftSignedInt8     1            two's complement (also 6..8: 2, 4, 8 bytes)
//    9  bftUnsignedInt8   1            unsigned (also 10, 11: 2, 4 bytes)
//   12  bftSingle         4            IEEE 754 single
//   13  bftDouble         8            IEEE 754 double
//   14  bftExtended       10           x87 80-bit extended
//   15  bftDate           4            signed day number, day 1 = 0001-01-01
//   16  bftTime           4            signed milliseconds since midnight
//   17  bftDateTime       8            TNEVDateTime {Date, Time}
//   18  bftBlob           10           BLOB reference in a record (6 on disk)
//   19  bftClob           10           as bftBlob; the BLOB holds ANSI text
//   20  bftWideClob       10           as bftBlob; the BLOB holds UTF-16LE text
//   21  bftLogical        2            0 false, anything else true (true written as -1)
//   22  bftCurrency       8            the amount as an IEEE 754 double
//   23  bftBytes          n + 1        raw bytes
//   24  bftVarBytes       n + 1        raw bytes
//   25  bftBFile          -            reserved
//
// A value held by itself (a TNEVVariant, a converted buffer) of a BLOB type
// holds the BLOB's content instead of the reference: a bftClob or
// bftWideClob the text without terminator, a bftBlob the bytes.
//
// Dates: day number = trunc(platform date-time) + 693594, where the platform
// date-time value counts days since 1899-12-30 as a double; the day number
// -2147483648 is the empty date. Times: milliseconds = round-half-even of the
// fraction x 86400000.

#include "engine/foundation/NEVMemory.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum TNEVBaseFieldType : uint8_t {
    bftUnknown = 0,
    bftChar = 1,
    bftWideChar = 2,
    bftVarchar = 3,
    bftWideVarchar = 4,
    bftSignedInt8 = 5,
    bftSignedInt16 = 6,
    bftSignedInt32 = 7,
    bftSignedInt64 = 8,
    bftUnsignedInt8 = 9,
    bftUnsignedInt16 = 10,
    bftUnsignedInt32 = 11,
    bftSingle = 12,
    bftDouble = 13,
    bftExtended = 14,
    bftDate = 15,
    bftTime = 16,
    bftDateTime = 17,
    bftBlob = 18,
    bftClob = 19,
    bftWideClob = 20,
    bftLogical = 21,
    bftCurrency = 22,
    bftBytes = 23,
    bftVarBytes = 24,
    bftBFile = 25,
};
inline constexpr uint8_t kLastBaseFieldType = bftBFile;

enum TNEVAdvancedFieldType : uint8_t {
    aftUnknown = 0,
    aftChar = 1,
    aftString = 2,
    aftWideChar = 3,
    aftWideString = 4,
    aftShortint = 5,
    aftSmallint = 6,
    aftInteger = 7,
    aftLargeint = 8,
    aftByte = 9,
    aftWord = 10,
    aftCardinal = 11,
    aftAutoInc = 12,
    aftAutoIncShortint = 13,
    aftAutoIncSmallint = 14,
    aftAutoIncInteger = 15,
    aftAutoIncLargeint = 16,
    aftAutoIncByte = 17,
    aftAutoIncWord = 18,
    aftAutoIncCardinal = 19,
    aftSingle = 20,
    aftDouble = 21,
    aftExtended = 22,
    aftBoolean = 23,
    aftCurrency = 24,
    aftDate = 25,
    aftTime = 26,
    aftDateTime = 27,
    aftTimeStamp = 28,
    aftBytes = 29,
    aftVarBytes = 30,
    aftBlob = 31,
    aftGraphic = 32,
    aftMemo = 33,
    aftFormattedMemo = 34,
    aftWideMemo = 35,
    aftGuid = 36,
};
inline constexpr uint8_t kLastAdvancedFieldType = aftGuid;

// The dataset layer's field types (the ordinals of its TFieldType).
enum TFieldType : uint8_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftGraphic = 17,
    ftFmtMemo = 18,
    ftParadoxOle = 19,
    ftDBaseOle = 20,
    ftTypedBinary = 21,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftOraBlob = 30,
    ftOraClob = 31,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftWideMemo = 39,
};

enum TNEVCompareResult : uint8_t {
    cmprEqual = 0,
    cmprLower = 1,
    cmprGreater = 2,
    cmprLeftNull = 3,
    cmprRightNull = 4,
    cmprBothNull = 5,
};

#pragma pack(push, 1)
struct TNEVDateTime {
    int32_t Date = 0;  // day number
    int32_t Time = 0;  // milliseconds since midnight
    bool operator==(const TNEVDateTime&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TNEVDateTime) == 8);

// ---------------------------------------------------------------------------
// The data type table: 62 rows; every lookup walks them in order and takes
// the first row that matches.

struct TSQLFieldType {
    const char* SqlName;
    TNEVAdvancedFieldType AdvancedFieldType;
    TNEVBaseFieldType BaseFieldType;
    TFieldType FieldType;
};
extern const std::array<TSQLFieldType, 62> SQLFieldTypes;

TNEVBaseFieldType AdvancedFieldTypeToBaseFieldType(TNEVAdvancedFieldType type);
TNEVAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TNEVBaseFieldType type);
// No row: 30289 "Unknown DataType: '%s'" with the type's ordinal.
TNEVAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType type);
TFieldType AdvancedFieldTypeToFieldType(TNEVAdvancedFieldType type);  // ftUnknown when none
const char* AdvancedFieldTypeName(TNEVAdvancedFieldType type);          // "Unknown" when none
const char* BaseFieldTypeName(TNEVBaseFieldType type);                  // "Unknown" when none
// The first row of an SQL type name (case-insensitive); nullptr when none.
const TSQLFieldType* FindSQLFieldType(std::string_view sqlName);

// ---------------------------------------------------------------------------
// Type classes

bool IsStringType(TNEVBaseFieldType t);          // 1..4
bool IsWideStringType(TNEVBaseFieldType t);      // bftWideChar, bftWideVarchar
bool IsVarStringType(TNEVBaseFieldType t);       // bftVarchar, bftWideVarchar
bool IsNumericType(TNEVBaseFieldType t);         // 5..14, bftCurrency
bool IsIntegerType(TNEVBaseFieldType t);         // 5..11
bool IsFloatType(TNEVBaseFieldType t);           // 12..14
bool IsDateTimeType(TNEVBaseFieldType t);        // 15..17
bool IsBlobType(TNEVBaseFieldType t);            // 18..20

bool IsStringType(TNEVAdvancedFieldType t);      // 1..4, aftGuid
bool IsNumericType(TNEVAdvancedFieldType t);
bool IsDateTimeType(TNEVAdvancedFieldType t);
bool IsBlobType(TNEVAdvancedFieldType t);        // 31..35
bool IsBytesType(TNEVAdvancedFieldType t);       // aftBytes, aftVarBytes
bool IsAutoIncType(TNEVAdvancedFieldType t);     // 12..19
bool IsSizedType(TNEVAdvancedFieldType t);       // string or bytes class, except aftGuid

// ---------------------------------------------------------------------------
// Sizes, common types, conversions, comparisons

// Bytes of a value; `length` is a string's or byte string's length without
// its terminator. 30050 "Unknown DataType: '%s'" for bftUnknown and bftBFile.
int32_t GetDataSize(TNEVBaseFieldType dataType, int32_t length);

// The integer stored at `p` in the layout of `t`, one of the seven integer
// types (little-endian, 1 to 8 bytes), widened to 64 bits: the signed types
// sign-extended, the unsigned ones zero-extended. Any other type raises
// 30051 "Cannot cast from '%s' to '%s'" (to LargeInt) and reads nothing.
int64_t LoadInteger(const void* p, TNEVBaseFieldType t);

// The values an integer storage type holds (bftSignedInt8: -128 to 127);
// false for a type that is not one of the seven integer types.
bool IntegerTypeRange(TNEVBaseFieldType t, int64_t& low, int64_t& high);

// The storage type both operands are converted to before a comparison
// (forComparison) or an arithmetic operation; bftUnknown when they cannot meet.
TNEVBaseFieldType GetCompatibleDataType(TNEVBaseFieldType left, TNEVBaseFieldType right, bool forComparison);

// The value of `size` bytes at `buffer`, of `fromType`, converted to
// `toType` in a new block of the memory manager; its size goes to `outSize`
// (a text that converts to nothing gives a null block and size 0 only for
// the BLOB text types). Errors: 30051 when the value does not convert,
// 30052 for a pair of types without a conversion.
TNEVMemPtr ConvertData(const void* buffer, int32_t size, TNEVBaseFieldType fromType, TNEVBaseFieldType toType,
                       int32_t& outSize);

// The user's default locale, the only one there is.
inline constexpr uint32_t kUserDefaultLocale = 1024;

// How CompareData compares: which of the two values is null, and whether
// texts compare without regard to case.
struct TNEVDataCompare {
    bool IsNull1 = false;
    bool IsNull2 = false;
    bool CaseInsensitive = false;
};

// Compares two raw values. Nulls first (the buffers are then not looked
// at); equal types other than CLOBs compare as they are, else both go to
// their common type. Strings compare by the one fixed collation
// (platform/Collation.h) over the zero-terminated texts, or over at most `length` characters of each when
// `length` is not -1. `size1`/`size2`, when not -1, bound the bytes of each
// buffer, so that a text without its terminator is never read past.
TNEVCompareResult CompareData(const void* buffer1, const void* buffer2, TNEVBaseFieldType type1,
                              TNEVBaseFieldType type2, TNEVDataCompare how, int32_t length,
                              uint32_t locale = kUserDefaultLocale, int32_t size1 = -1, int32_t size2 = -1);
// CompareData folded to -1 (lower, left null), 1 (greater, right null) or 0.
int CompareDataToInt(const void* buffer1, const void* buffer2, TNEVBaseFieldType type1, TNEVBaseFieldType type2,
                     TNEVDataCompare how, int32_t length, uint32_t locale = kUserDefaultLocale, int32_t size1 = -1,
                     int32_t size2 = -1);

// ---------------------------------------------------------------------------
// Dates and times

inline constexpr int32_t kEmptyDate = INT32_MIN;
inline constexpr int32_t kDateDelta = 693594;        // day number of 1899-12-30
inline constexpr int32_t kMSecsPerDay = 86400000;

int32_t DateTimeToNEVDate(double dateTime);          // 30051 when out of range
int32_t DateTimeToNEVTime(double dateTime);
TNEVDateTime DateTimeToNEVDateTime(double dateTime);
double NEVDateToDateTime(int32_t date);
double NEVTimeToDateTime(int32_t time);
double NEVDateTimeToDateTime(const TNEVDateTime& value);

// Day number of a calendar date (no range check) and back.
int32_t EncodeNEVDate(int year, int month, int day);
void DecodeNEVDate(int32_t date, int& year, int& month, int& day);

// The locale's text forms of dates, times and numbers. Linux has no user
// locale of the Windows kind; these settings stand for it and may be
// changed at start-up (not while the engine runs).
struct TNEVFormatSettings {
    enum class TDateOrder { DMY, MDY, YMD };
    char DecimalSeparator = '.';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    TDateOrder DateOrder = TDateOrder::DMY;
};
TNEVFormatSettings& NEVFormatSettings();

// Text forms in the locale's format (short date; time with seconds).
std::string NEVDateToText(int32_t date);
std::string NEVTimeToText(int32_t time);
std::string NEVDateTimeToText(const TNEVDateTime& value);
std::string NEVFloatToText(long double value);       // 15 significant digits
std::string NEVCurrencyToText(double value);         // rounded to 4 decimals

// x87 80-bit extended values, stored in 10 bytes.
long double LoadExtended(const void* p);
void StoreExtended(void* p, long double value);
