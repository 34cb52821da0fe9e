/*
 * Maps SQL type names, declared types, storage types and dataset field types onto each other
 * through one constant table, and answers questions about them: class, byte size and common type.
 * The table lookups all go through FirstRow, so the order of the rows decides which of several
 * matching rows counts. Most class tests compare ordinals and so depend on the numbering of the
 * enums; a few declared-type tests first map to the storage type. GetCompatibleDataType builds on
 * the class tests and, for two numbers, reads the result from kNumericMatrix at the positions
 * NumericIndex gives. Nothing here changes state.
 */
#include "engine/foundation/NEVTypes.h"

#include "engine/foundation/NEVExcept.h"
#include "platform/NameFolding.h"

#include <cctype>
#include <cstring>

// The data type table, rows 1 to 62.
const std::array<TSQLFieldType, 62> SQLFieldTypes = {{
    {"CHAR", aftChar, bftChar, ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, ftFixedChar},
    {"STRING", aftString, bftVarchar, ftString},
    {"VARCHAR", aftString, bftVarchar, ftString},
    {"VARCHAR2", aftString, bftVarchar, ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, ftWideString},
    {"WIDESTRING", aftWideString, bftWideVarchar, ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideVarchar, ftWideString},
    {"SMALLINT", aftSmallint, bftSignedInt16, ftSmallint},
    {"SIGNEDINT16", aftSmallint, bftSignedInt16, ftSmallint},
    {"SHORTINT", aftShortint, bftSignedInt8, ftSmallint},
    {"SIGNEDINT8", aftShortint, bftSignedInt8, ftSmallint},
    {"INTEGER", aftInteger, bftSignedInt32, ftInteger},
    {"SIGNEDINT32", aftInteger, bftSignedInt32, ftInteger},
    {"LARGEINT", aftLargeint, bftSignedInt64, ftLargeint},
    {"INT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"SIGNEDINT64", aftLargeint, bftSignedInt64, ftLargeint},
    {"WORD", aftWord, bftUnsignedInt16, ftWord},
    {"UNSIGNEDINT16", aftWord, bftUnsignedInt16, ftWord},
    {"BYTE", aftByte, bftUnsignedInt8, ftWord},
    {"UNSIGNEDINT8", aftByte, bftUnsignedInt8, ftWord},
    {"CARDINAL", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftUnsignedInt32, ftLargeint},
    {"AUTOINC", aftAutoInc, bftSignedInt32, ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortint, bftSignedInt8, ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallint, bftSignedInt16, ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftSignedInt32, ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeint, bftSignedInt64, ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftUnsignedInt8, ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftUnsignedInt16, ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftUnsignedInt32, ftLargeint},
    {"FLOAT", aftDouble, bftDouble, ftFloat},
    {"FLOAT", aftDouble, bftDouble, ftBCD},
    {"SINGLE", aftSingle, bftSingle, ftFloat},
    {"DOUBLE", aftDouble, bftDouble, ftFloat},
    {"EXTENDED", aftExtended, bftExtended, ftFloat},
    {"LOGICAL", aftBoolean, bftLogical, ftBoolean},
    {"BOOLEAN", aftBoolean, bftLogical, ftBoolean},
    {"BOOL", aftBoolean, bftLogical, ftBoolean},
    {"BIT", aftBoolean, bftLogical, ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, ftCurrency},
    {"DATE", aftDate, bftDate, ftDate},
    {"TIME", aftTime, bftTime, ftTime},
    {"DATETIME", aftDateTime, bftDateTime, ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, ftVarBytes},
    {"BLOB", aftBlob, bftBlob, ftBlob},
    {"BLOB", aftBlob, bftBlob, ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, ftOraBlob},
    {"BLOB", aftBlob, bftBlob, ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, ftGraphic},
    {"MEMO", aftMemo, bftClob, ftMemo},
    {"CLOB", aftMemo, bftClob, ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftClob, ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideClob, ftWideMemo},
    {"WIDECLOB", aftWideMemo, bftWideClob, ftWideMemo},
    {"GUID", aftGuid, bftChar, ftGuid},
}};

// ---------------------------------------------------------------------------
// Lookups

namespace {
// The predicate sees the rows from the top, and the returned pointer goes into the static table,
// so it stays valid and must not be freed. A new row placed above an existing one with the same
// key takes over that key's lookups; appended rows leave present results as they are.
template <typename Pred>
const TSQLFieldType* FirstRow(Pred pred) {
    for (const TSQLFieldType& row : SQLFieldTypes)
        if (pred(row)) return &row;
    return nullptr;
}
}  // namespace

// Several declared types share a storage type: aftTimeStamp and aftDateTime both give bftDateTime,
// and aftGuid gives bftChar.
TNEVBaseFieldType AdvancedFieldTypeToBaseFieldType(TNEVAdvancedFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
    return (row == nullptr || type == aftUnknown) ? bftUnknown : row->BaseFieldType;
}

// Not the inverse of the function above, since only the first declared type of a storage type
// comes back: aftGuid goes to bftChar, but bftChar comes back as aftChar, and bftSignedInt32 gives
// aftInteger, not an autoinc type.
TNEVAdvancedFieldType BaseFieldTypeToAdvancedFieldType(TNEVBaseFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == type; });
    return row == nullptr ? aftUnknown : row->AdvancedFieldType;
}

// The only lookup here that raises when no row matches; the others return an unknown value or
// nullptr. ftBCD finds the second FLOAT row and gives aftDouble.
TNEVAdvancedFieldType FieldTypeToAdvancedFieldType(TFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.FieldType == type; });
    // The ordinal goes into the message because TFieldType has no name lookup here.
    if (row == nullptr) NEVRaise(30289, "Unknown DataType: '%s'", std::to_string(static_cast<int>(type)));
    return row->AdvancedFieldType;
}

// Six BLOB rows carry aftBlob and the first one wins, so ftOraClob maps to aftBlob but aftBlob
// maps back to ftBlob.
TFieldType AdvancedFieldTypeToFieldType(TNEVAdvancedFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
    return row == nullptr ? ftUnknown : row->FieldType;
}

// Gives the first of several synonyms: a column declared as VARCHAR has aftString and is named
// "STRING".
const char* AdvancedFieldTypeName(TNEVAdvancedFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.AdvancedFieldType == type; });
    return row == nullptr ? "Unknown" : row->SqlName;
}

// Also serves the error texts, so it must not raise for a type without a row.
const char* BaseFieldTypeName(TNEVBaseFieldType type) {
    const TSQLFieldType* row = FirstRow([&](const TSQLFieldType& r) { return r.BaseFieldType == type; });
    return row == nullptr ? "Unknown" : row->SqlName;
}

// The input is folded to upper case and the table is not, so row names must be written in upper
// case to be found. The whole name has to match: "varchar" finds its row, "VARCHAR(20)" finds
// none. "FLOAT" gives the row with ftFloat, as it stands before the one with ftBCD.
const TSQLFieldType* FindSQLFieldType(std::string_view sqlName) {
    const std::string upper = platform::AsciiUpper(sqlName);
    return FirstRow([&](const TSQLFieldType& r) { return upper == r.SqlName; });
}

// ---------------------------------------------------------------------------
// Type classes

bool IsStringType(TNEVBaseFieldType t) { return t >= bftChar && t <= bftWideVarchar; }
// The two wide types are not neighbours in the enum (2 and 4), so they are named one by one
// instead of by a range.
bool IsWideStringType(TNEVBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }
bool IsVarStringType(TNEVBaseFieldType t) { return t == bftVarchar || t == bftWideVarchar; }
// The range works because the signed types (5 to 8) and the unsigned ones (9 to 11) follow each
// other without a gap.
bool IsIntegerType(TNEVBaseFieldType t) { return t >= bftSignedInt8 && t <= bftUnsignedInt32; }
bool IsFloatType(TNEVBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
// bftCurrency has ordinal 22, apart from the other numbers, and needs its own test; bftLogical
// (21) is not numeric.
bool IsNumericType(TNEVBaseFieldType t) { return (t >= bftSignedInt8 && t <= bftExtended) || t == bftCurrency; }
bool IsDateTimeType(TNEVBaseFieldType t) { return t >= bftDate && t <= bftDateTime; }
bool IsBlobType(TNEVBaseFieldType t) { return t >= bftBlob && t <= bftWideClob; }

// A GUID is kept as bftChar text, so it counts as a string although its ordinal (36) lies far from
// the others.
bool IsStringType(TNEVAdvancedFieldType t) { return (t >= aftChar && t <= aftWideString) || t == aftGuid; }
// Going through the storage type brings in the autoinc types and aftCurrency without listing them;
// aftUnknown maps to bftUnknown and gives false.
bool IsNumericType(TNEVAdvancedFieldType t) { return IsNumericType(AdvancedFieldTypeToBaseFieldType(t)); }
// aftTimeStamp is included because it is stored as bftDateTime.
bool IsDateTimeType(TNEVAdvancedFieldType t) { return IsDateTimeType(AdvancedFieldTypeToBaseFieldType(t)); }
bool IsBlobType(TNEVAdvancedFieldType t) { return t >= aftBlob && t <= aftWideMemo; }
bool IsBytesType(TNEVAdvancedFieldType t) { return t == aftBytes || t == aftVarBytes; }
bool IsAutoIncType(TNEVAdvancedFieldType t) { return t >= aftAutoInc && t <= aftAutoIncCardinal; }
// These are the types whose declared length matters; a GUID is left out although it is a string.
bool IsSizedType(TNEVAdvancedFieldType t) { return (IsStringType(t) || IsBytesType(t)) && t != aftGuid; }

// ---------------------------------------------------------------------------
// Sizes

int32_t GetDataSize(TNEVBaseFieldType dataType, int32_t length) {
    // Only the character and byte types use the length; the others ignore it. A length of 10 gives
    // 11 bytes for bftVarchar and (10 + 1) * 2 = 22 for bftWideVarchar. The length is not checked
    // here, so callers must keep the sum within 32 bits.
    switch (dataType) {
        case bftChar:
        case bftVarchar:
        case bftBytes:
        case bftVarBytes: return length + 1;
        case bftWideChar:
        case bftWideVarchar: return (length + 1) * 2;
        case bftSignedInt8:
        case bftUnsignedInt8: return 1;
        case bftSignedInt16:
        case bftUnsignedInt16:
        case bftLogical: return 2;
        case bftSignedInt32:
        case bftUnsignedInt32:
        case bftSingle:
        case bftDate:
        case bftTime: return 4;
        case bftSignedInt64:
        case bftDouble:
        case bftDateTime:
        case bftCurrency: return 8;
        case bftExtended:
        case bftBlob:
        case bftClob:
        // This is the size of the reference kept in a record, not of the BLOB's content.
        case bftWideClob: return 10;
        default: break;
    }
    // The types that get here have no row in the table, so the message names them "Unknown".
    NEVRaise(30050, "Unknown DataType: '%s'", BaseFieldTypeName(dataType));
}

// ---------------------------------------------------------------------------
// Common type

namespace {

// Rows and columns: I8 I16 I32 I64 U8 U16 U32 S D E C.
int NumericIndex(TNEVBaseFieldType t) {
    // The numbers returned are positions in kNumericMatrix; both must be changed together when a
    // numeric type is added.
    switch (t) {
        case bftSignedInt8: return 0;
        case bftSignedInt16: return 1;
        case bftSignedInt32: return 2;
        case bftSignedInt64: return 3;
        case bftUnsignedInt8: return 4;
        case bftUnsignedInt16: return 5;
        case bftUnsignedInt32: return 6;
        case bftSingle: return 7;
        case bftDouble: return 8;
        case bftExtended: return 9;
        case bftCurrency: return 10;
        // -1 is no valid index, so callers test IsNumericType first; the types it accepts are
        // exactly the eleven cases above.
        default: return -1;
    }
}

// Short names that keep each row of the matrix on one line.
constexpr TNEVBaseFieldType I8 = bftSignedInt8, I16 = bftSignedInt16, I32 = bftSignedInt32, I64 = bftSignedInt64,
                            U8 = bftUnsignedInt8, U16 = bftUnsignedInt16, U32 = bftUnsignedInt32, S = bftSingle,
                            D = bftDouble, E = bftExtended, C = bftCurrency;

// The left operand selects the row and the right one the column. The table is not symmetric, so
// swapping the operands can change the result: U32 with I8 gives I64, while I8 with U32 gives U32.
constexpr TNEVBaseFieldType kNumericMatrix[11][11] = {
    /* I8  */ {I8, I16, I32, I64, I16, U16, U32, S, D, E, C},
    /* I16 */ {I16, I16, I32, I64, I16, U16, U32, S, D, E, C},
    /* I32 */ {I32, I32, I32, I64, I32, I32, I64, S, D, E, C},
    /* I64 */ {I64, I64, I64, I64, I64, I64, I64, S, D, E, C},
    /* U8  */ {I16, I16, I32, I64, U8, U16, U32, S, D, E, C},
    /* U16 */ {I32, I32, I32, I64, U16, U16, U32, S, D, E, C},
    /* U32 */ {I64, I64, I64, I64, U32, U32, U32, S, D, E, C},
    /* S   */ {S, S, S, S, S, S, S, S, D, E, C},
    /* D   */ {D, D, D, D, D, D, D, D, D, E, C},
    /* E   */ {E, E, E, E, E, E, E, E, E, E, C},
    /* C   */ {C, C, C, C, C, C, C, S, D, E, C},
};

// bftBlob is left out on purpose of the rules below: raw bytes have no common type with text.
bool IsClob(TNEVBaseFieldType t) { return t == bftClob || t == bftWideClob; }
// Integer or floating, not currency: what "numeric" means next to dates and logicals.
bool IsPlainNumber(TNEVBaseFieldType t) { return IsIntegerType(t) || IsFloatType(t); }

}  // namespace

// forComparison matters only when a string meets a date or time: a comparison takes the date type,
// so '01.02.2020' is compared as a date, while an arithmetic operation takes the string type.
// bftBlob and the byte types give bftUnknown on either side, even with themselves.
TNEVBaseFieldType GetCompatibleDataType(TNEVBaseFieldType l, TNEVBaseFieldType r, bool forComparison) {
    const bool rDateTime = IsDateTimeType(r);
    switch (l) {
        case bftChar:
            // A wide operand makes the result wide, so no character is lost to the ANSI code page.
            if (r == bftWideChar || r == bftWideClob) return bftWideChar;
            if (r == bftVarchar) return bftVarchar;
            if (r == bftWideVarchar) return bftWideVarchar;
            if (rDateTime) return forComparison ? r : bftChar;
            // Text against a number, here and in the numeric branch at the end, meets as text, not
            // as a number.
            if (r == bftChar || IsNumericType(r) || r == bftClob || r == bftLogical) return bftChar;
            return bftUnknown;
        case bftWideChar:
            if (r == bftWideVarchar) return bftWideVarchar;
            if (rDateTime) return forComparison ? r : bftWideChar;
            if (r == bftChar || r == bftWideChar || r == bftVarchar || IsNumericType(r) || IsClob(r) ||
                r == bftLogical)
                return bftWideChar;
            return bftUnknown;
        case bftVarchar:
            if (r == bftWideChar) return bftWideChar;
            if (r == bftWideVarchar || r == bftWideClob) return bftWideVarchar;
            if (rDateTime) return forComparison ? r : bftVarchar;
            if (r == bftChar || r == bftVarchar || IsNumericType(r) || r == bftClob || r == bftLogical)
                return bftVarchar;
            return bftUnknown;
        case bftWideVarchar:
            if (rDateTime) return forComparison ? r : bftWideVarchar;
            // The widest text type takes in every other string, number, text BLOB and logical.
            if (IsStringType(r) || IsNumericType(r) || IsClob(r) || r == bftLogical) return bftWideVarchar;
            return bftUnknown;
        case bftDate:
            // A plain number keeps the date type, as in a date plus 1. Currency is not a plain
            // number, so with a date it gives bftUnknown.
            if (IsPlainNumber(r) || r == bftDate) return bftDate;
            // Neither part alone can hold both day and time, so the result is the combined type.
            if (r == bftTime || r == bftDateTime) return bftDateTime;
            if (IsStringType(r)) return forComparison ? l : r;
            return bftUnknown;
        case bftTime:
            if (IsPlainNumber(r) || r == bftTime) return bftTime;
            if (r == bftDate || r == bftDateTime) return bftDateTime;
            if (IsStringType(r)) return forComparison ? l : r;
            return bftUnknown;
        case bftDateTime:
            if (IsPlainNumber(r) || rDateTime) return bftDateTime;
            if (IsStringType(r)) return forComparison ? l : r;
            return bftUnknown;
        case bftClob:
            // The common type is a string type even for two CLOBs, because operands meet as text
            // and not as BLOB references.
            if (r == bftChar || r == bftClob) return bftChar;
            if (r == bftWideChar || r == bftWideClob) return bftWideChar;
            if (r == bftVarchar) return bftVarchar;
            if (r == bftWideVarchar) return bftWideVarchar;
            return bftUnknown;
        case bftWideClob:
            if (r == bftChar || r == bftWideChar || IsClob(r)) return bftWideChar;
            if (r == bftVarchar || r == bftWideVarchar) return bftWideVarchar;
            return bftUnknown;
        case bftLogical:
            // A logical takes the type of a string or plain number next to it; the numeric branch
            // below gives the same for the reverse order.
            if (IsStringType(r) || IsPlainNumber(r)) return r;
            if (r == bftLogical) return bftLogical;
            return bftUnknown;
        default:
            break;
    }
    if (IsNumericType(l)) {
        if (IsStringType(r)) return r;
        // Both sides are known to be numeric here, so neither index can be -1.
        if (IsNumericType(r)) return kNumericMatrix[NumericIndex(l)][NumericIndex(r)];
        // Mirrors the date cases above: number and date give the date type in either order, and
        // currency is excluded again.
        if (l != bftCurrency && rDateTime) return r;
        if (l != bftCurrency && r == bftLogical) return l;
    }
    return bftUnknown;
}
