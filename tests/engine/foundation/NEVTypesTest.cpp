/*
 * Checks the type layer: lookups between type enumerations, the common type of a pair, day
 * numbering, casts and comparisons over raw buffers. Small builders such as Raw, Ansi and Wide lay
 * a value out in its stored form, and the engine then works on those bytes, so expected results
 * include lengths and terminators. Common types, casts and comparisons sit in tables with one rule
 * per row, and failures are mostly checked by native error number. Date and text rows depend on
 * shared format settings and on an ANSI code page with Cyrillic letters, so a test that changes
 * the settings must put them back.
 */
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVTypes.h"
#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the object's bytes as they lie in memory, so T decides the width: Raw<int16_t>(-7) gives
// two bytes, F9 FF on a little-endian machine. T must be trivially copyable and free of padding,
// or vectors could differ in bytes that carry no value.
template <typename T>
Bytes Raw(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
// The zero counts towards the size given to the engine: "abc" is 4 bytes here and 3 from Clob, so
// a cast between the two kinds must add or drop it.
Bytes Ansi(const std::string& s) {  // zero-terminated
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
Bytes Clob(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Wide(const std::u16string& s) {
    // The extra zeroed char16_t is the terminator, which the copy below leaves alone: two letters
    // give (2 + 1) * 2 = 6 bytes.
    Bytes b((s.size() + 1) * 2, 0);
    std::memcpy(b.data(), s.data(), s.size() * 2);
    return b;
}
// The date is a day number and the time is milliseconds since midnight, so 13:05:09 is (13 * 3600
// + 5 * 60 + 9) * 1000 = 47109000.
Bytes DT(int32_t date, int32_t time) { return Raw(TNEVDateTime{date, time}); }
// True is stored as -1. Rows with another nonzero logical, such as 5, build it with Raw<int16_t>.
Bytes Logical(bool v) { return Raw<int16_t>(v ? -1 : 0); }
// The stored form is 10 bytes whatever sizeof(long double) is, so Raw could give the wrong length.
Bytes Ext(long double v) {
    Bytes b(10);
    StoreExtended(b.data(), v);
    return b;
}

// Turns an engine exception into its number; 0 means that nothing was thrown. Exceptions of other
// types pass through and fail the test by themselves.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

// Runs one cast and copies the result out of the buffer that out owns. The length comes back
// through size, so a wrong length or terminator shows as a vector mismatch; a null result becomes
// an empty vector.
Bytes Convert(const Bytes& in, TNEVBaseFieldType from, TNEVBaseFieldType to) {
    int32_t size = 0;
    TNEVMemPtr out = ConvertData(in.data(), static_cast<int32_t>(in.size()), from, to, size);
    return out ? Bytes(out.get(), out.get() + size) : Bytes();
}

// Several advanced types can share a storage type, so the way back is ambiguous and the first row
// decides: aftGuid maps to bftChar, yet bftChar maps to aftChar. Reordering SQLFieldTypes can
// therefore change these answers.
TEST(NEVTypes, TableLookupsTakeTheFirstMatchingRow) {
    EXPECT_EQ(SQLFieldTypes.size(), 62u);
    EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftVarchar), aftString);
    EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftSignedInt32), aftInteger);
    EXPECT_EQ(BaseFieldTypeToAdvancedFieldType(bftChar), aftChar);  // never aftGuid
    EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftGuid), bftChar);
    EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftAutoIncCardinal), bftUnsignedInt32);
    EXPECT_EQ(AdvancedFieldTypeToBaseFieldType(aftUnknown), bftUnknown);
    EXPECT_EQ(AdvancedFieldTypeToFieldType(aftBlob), ftBlob);
    EXPECT_EQ(AdvancedFieldTypeToFieldType(aftCardinal), ftLargeint);
    EXPECT_EQ(FieldTypeToAdvancedFieldType(ftBCD), aftDouble);
    EXPECT_EQ(FieldTypeToAdvancedFieldType(ftWord), aftWord);
    EXPECT_EQ(FieldTypeToAdvancedFieldType(ftOraClob), aftBlob);
    EXPECT_EQ(FieldTypeToAdvancedFieldType(ftAutoInc), aftAutoInc);
    try {
        FieldTypeToAdvancedFieldType(static_cast<TFieldType>(22));
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Unknown DataType: '22' - Native error: 30289");
    }
    EXPECT_STREQ(AdvancedFieldTypeName(aftTimeStamp), "TIMESTAMP");
    EXPECT_STREQ(AdvancedFieldTypeName(aftUnknown), "Unknown");
    // The storage-type names of every message.
    const char* names[] = {"Unknown", "CHAR", "WIDECHAR", "STRING", "WIDESTRING", "SHORTINT", "SMALLINT", "INTEGER",
                           "LARGEINT", "BYTE", "WORD", "CARDINAL", "SINGLE", "FLOAT", "EXTENDED", "DATE", "TIME",
                           "DATETIME", "BLOB", "MEMO", "WIDEMEMO", "LOGICAL", "CURRENCY", "BYTES", "VARBYTES",
                           "Unknown"};
    // The enum value is the index into names, so the array must keep the order of the enumeration
    // and needs an entry for each value up to kLastBaseFieldType; a new storage type needs its
    // name here too.
    for (int t = 0; t <= kLastBaseFieldType; ++t)
        EXPECT_STREQ(BaseFieldTypeName(static_cast<TNEVBaseFieldType>(t)), names[t]) << t;
    // An unknown name gives null, so ASSERT_NE ends the test before the dereference below is
    // reached.
    ASSERT_NE(FindSQLFieldType("varchar2"), nullptr);
    EXPECT_EQ(FindSQLFieldType("varchar2")->BaseFieldType, bftVarchar);
    EXPECT_EQ(FindSQLFieldType("NUMBER"), nullptr);
}

// The classes overlap without implying one another: aftGuid is a string type but not a sized one,
// and a wide CLOB is not a wide string type.
TEST(NEVTypes, TypeClassesAndSizes) {
    EXPECT_TRUE(IsStringType(aftGuid));
    EXPECT_FALSE(IsSizedType(aftGuid));
    EXPECT_TRUE(IsSizedType(aftVarBytes));
    EXPECT_TRUE(IsSizedType(aftWideChar));
    EXPECT_FALSE(IsSizedType(aftInteger));
    EXPECT_TRUE(IsNumericType(aftAutoIncWord));
    EXPECT_TRUE(IsDateTimeType(aftTimeStamp));
    EXPECT_TRUE(IsBlobType(aftWideMemo));
    EXPECT_FALSE(IsBlobType(aftGuid));
    EXPECT_TRUE(IsAutoIncType(aftAutoIncCardinal));
    EXPECT_FALSE(IsAutoIncType(aftSingle));
    EXPECT_TRUE(IsNumericType(bftCurrency));
    EXPECT_FALSE(IsNumericType(bftLogical));
    EXPECT_TRUE(IsVarStringType(bftWideVarchar));
    EXPECT_FALSE(IsWideStringType(bftWideClob));

    // Lengths count characters and the result counts bytes with the terminator: CHAR 10 needs 10 +
    // 1 = 11, wide text (10 + 1) * 2 = 22. VARBYTES adds one byte, 5 + 1 = 6. Fixed-size types are
    // given length 0 here.
    EXPECT_EQ(GetDataSize(bftChar, 10), 11);
    EXPECT_EQ(GetDataSize(bftWideVarchar, 10), 22);
    EXPECT_EQ(GetDataSize(bftExtended, 0), 10);
    EXPECT_EQ(GetDataSize(bftBlob, 0), 10);
    EXPECT_EQ(GetDataSize(bftLogical, 0), 2);
    EXPECT_EQ(GetDataSize(bftVarBytes, 5), 6);
    EXPECT_EQ(CodeOf([] { GetDataSize(bftUnknown, 0); }), 30050);
    EXPECT_EQ(CodeOf([] { GetDataSize(bftBFile, 0); }), 30050);
}

TEST(NEVTypes, CommonTypes) {
    // The operands keep their order because swapping them can change the result, and forComparison
    // selects between the rule for comparing and the one for other uses.
    struct Case {
        TNEVBaseFieldType l, r;
        bool forComparison;
        TNEVBaseFieldType expected;
    };
    // Integers of mixed signedness go to a width that holds both ranges: -128 to 127 with 0 to 255
    // needs SMALLINT, and CARDINAL with INTEGER needs LARGEINT. For currency with single the
    // right-hand type wins. Text with a date is compared as a date but otherwise stays text. Two
    // CLOBs drop to a plain CHAR type, wide if either is wide, and bftUnknown means that the pair
    // has no common type.
    const Case cases[] = {
        {bftSignedInt8, bftUnsignedInt8, true, bftSignedInt16},
        {bftUnsignedInt16, bftSignedInt8, true, bftSignedInt32},
        {bftUnsignedInt32, bftSignedInt32, true, bftSignedInt64},
        {bftSignedInt32, bftUnsignedInt32, true, bftSignedInt64},
        {bftCurrency, bftSingle, true, bftSingle},   // not symmetric
        {bftSingle, bftCurrency, true, bftCurrency},
        {bftChar, bftWideClob, true, bftWideChar},
        {bftChar, bftDate, true, bftDate},
        {bftChar, bftDate, false, bftChar},
        {bftVarchar, bftWideClob, true, bftWideVarchar},
        {bftWideVarchar, bftCurrency, false, bftWideVarchar},
        {bftSignedInt32, bftVarchar, true, bftVarchar},
        {bftDouble, bftDateTime, true, bftDateTime},
        {bftCurrency, bftDate, true, bftUnknown},
        {bftCurrency, bftLogical, true, bftUnknown},
        {bftSignedInt16, bftLogical, true, bftSignedInt16},
        {bftLogical, bftDouble, true, bftDouble},
        {bftLogical, bftCurrency, true, bftUnknown},
        {bftDate, bftTime, true, bftDateTime},
        {bftTime, bftSignedInt32, true, bftTime},
        {bftDate, bftCurrency, true, bftUnknown},
        {bftDateTime, bftVarchar, true, bftDateTime},
        {bftDateTime, bftVarchar, false, bftVarchar},
        {bftClob, bftClob, true, bftChar},
        {bftWideClob, bftClob, true, bftWideChar},
        {bftClob, bftSignedInt32, true, bftUnknown},
        {bftBlob, bftBlob, true, bftUnknown},
        {bftVarBytes, bftVarBytes, true, bftUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCompatibleDataType(c.l, c.r, c.forComparison), c.expected)
            << BaseFieldTypeName(c.l) << " with " << BaseFieldTypeName(c.r);
}

// Day 1 is 1 January of year 1, while a TDateTime counts from 30 December 1899, day 693594 here.
// Converting is an offset plus truncation: 45351.75 gives 45351 + 693594 = 738945, and the
// fraction alone gives the time, 0.25 * 86400000 = 21600000.
TEST(NEVTypes, DatesAreDayNumbersFromYearOne) {
    EXPECT_EQ(EncodeNEVDate(1, 1, 1), 1);
    EXPECT_EQ(EncodeNEVDate(1899, 12, 30), 693594);
    EXPECT_EQ(EncodeNEVDate(2024, 2, 29), 738945);
    int y, m, d;
    DecodeNEVDate(738945, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    EXPECT_EQ(DateTimeToNEVDate(45351.75), 738945);
    EXPECT_EQ(DateTimeToNEVDate(-1.5), 693593);  // truncated toward zero
    EXPECT_EQ(DateTimeToNEVTime(0.5), 43200000);
    EXPECT_EQ(DateTimeToNEVTime(45351.25), 21600000);
    EXPECT_DOUBLE_EQ(NEVDateTimeToDateTime(TNEVDateTime{738945, 43200000}), 45351.5);
    EXPECT_DOUBLE_EQ(NEVTimeToDateTime(21600000), 0.25);
}

// One row of the casting table: typed input bytes, the target type, and either the exact output
// bytes or a native error. The rule text names the row when a check fails.
struct CastCase {
    const char* rule;
    TNEVBaseFieldType from;
    Bytes in;
    TNEVBaseFieldType to;
    Bytes expected;  // ignored when `error` is set
    int error = 0;
};

// Error 30051 means that the pair has a rule but this value does not fit it, such as "abc" to
// INTEGER; 30052 means that the pair has no rule, such as logical to date.
TEST(NEVTypes, CastsFollowTheCastingTable) {
    // Width cuts wrap without an error: text 300 to BYTE gives 300 - 256 = 44. Times wrap at a
    // day, so 86400005 leaves 5. A float near that size holds only multiples of 8, so 86400001.0f
    // is already 86400000 and leaves 0. The fixed year-first date form works for ANSI strings,
    // while wide and CLOB text needs the locale form, here day.month.year. An empty date adds zero
    // when a date-time becomes a float.
    const CastCase cases[] = {
        {"ANSI to ANSI", bftChar, Ansi("abc"), bftVarchar, Ansi("abc")},
        {"ANSI to CLOB: no terminator", bftVarchar, Ansi("abc"), bftClob, Clob("abc")},
        {"CLOB to STRING gains a zero", bftClob, Clob("abc"), bftVarchar, Ansi("abc")},
        {"ANSI to wide through the code page", bftVarchar, Ansi("\xC8\xE2"), bftWideVarchar, Wide(u"Ив")},
        {"wide to ANSI through the code page", bftWideChar, Wide(u"Ив\u4E2D"), bftVarchar, Ansi("\xC8\xE2?")},
        {"text to integer", bftVarchar, Ansi("-42"), bftSignedInt32, Raw<int32_t>(-42)},
        {"text to integer cut to width", bftVarchar, Ansi("300"), bftUnsignedInt8, Raw<uint8_t>(44)},
        {"text to LARGEINT as 64-bit", bftVarchar, Ansi("9000000000"), bftSignedInt64, Raw<int64_t>(9000000000)},
        {"text above 2^31-1 to CARDINAL fails", bftVarchar, Ansi("3000000000"), bftUnsignedInt32, {}, 30051},
        {"text not a number", bftVarchar, Ansi("abc"), bftSignedInt32, {}, 30051},
        {"text in hex is not decimal", bftVarchar, Ansi("$FF"), bftSignedInt32, {}, 30051},
        {"text to float with a point", bftVarchar, Ansi("12.5"), bftDouble, Raw<double>(12.5)},
        {"text to single", bftWideVarchar, Wide(u"0.25"), bftSingle, Raw<float>(0.25f)},
        {"text to extended", bftVarchar, Ansi("-1.5e3"), bftExtended, Ext(-1500.0L)},
        {"text to currency", bftVarchar, Ansi("12.3456"), bftCurrency, Raw<double>(12.3456)},
        {"text inf is no number", bftVarchar, Ansi("inf"), bftDouble, {}, 30051},
        {"fixed date-time form", bftVarchar, Ansi("2024-02-29 13:05:09"), bftDateTime, DT(738945, 47109000)},
        {"fixed date-time form, date part", bftVarchar, Ansi("2024-02-29 13:05:09"), bftDate, Raw<int32_t>(738945)},
        {"fixed date form", bftVarchar, Ansi("2024-02-29"), bftDate, Raw<int32_t>(738945)},
        {"fixed date form, any separator", bftVarchar, Ansi("2024x02y29"), bftDateTime, DT(738945, 0)},
        {"fixed time form", bftVarchar, Ansi("13:05:09"), bftTime, Raw<int32_t>(47109000)},
        {"short groups go to the locale", bftVarchar, Ansi("2024-2-29"), bftDate, {}, 30051},
        {"locale date", bftVarchar, Ansi("29.02.2024"), bftDate, Raw<int32_t>(738945)},
        {"locale date-time", bftVarchar, Ansi("29.02.2024 13:05:09"), bftDateTime, DT(738945, 47109000)},
        {"wide text: locale forms only", bftWideVarchar, Wide(u"2024-02-29"), bftDate, {}, 30051},
        {"CLOB text: locale forms only", bftClob, Clob("2024-02-29"), bftDate, {}, 30051},
        {"wide text in the locale form", bftWideVarchar, Wide(u"29.02.2024"), bftDate, Raw<int32_t>(738945)},
        {"invalid day", bftVarchar, Ansi("2023-02-29"), bftDate, {}, 30051},
        {"text TRUE", bftVarchar, Ansi("TRUE"), bftLogical, Logical(true)},
        {"text true", bftVarchar, Ansi("true"), bftLogical, Logical(true)},
        {"text 1", bftWideVarchar, Wide(u"1"), bftLogical, Logical(true)},
        {"text yes", bftVarchar, Ansi("yes"), bftLogical, Logical(false)},
        {"text 0", bftVarchar, Ansi("0"), bftLogical, Logical(false)},
        {"integer to text", bftSignedInt16, Raw<int16_t>(-7), bftVarchar, Ansi("-7")},
        {"integer to wide text", bftUnsignedInt32, Raw<uint32_t>(4000000000u), bftWideChar, Wide(u"4000000000")},
        {"integer cut, no range check", bftSignedInt32, Raw<int32_t>(-1), bftUnsignedInt16, Raw<uint16_t>(65535)},
        {"integer to float", bftSignedInt64, Raw<int64_t>(-3), bftDouble, Raw<double>(-3)},
        {"integer to date", bftSignedInt32, Raw<int32_t>(738945), bftDate, Raw<int32_t>(738945)},
        {"integer to time modulo a day", bftSignedInt32, Raw<int32_t>(86400005), bftTime, Raw<int32_t>(5)},
        {"integer to date-time", bftUnsignedInt16, Raw<uint16_t>(10), bftDateTime, DT(10, 0)},
        {"integer to logical", bftSignedInt8, Raw<int8_t>(2), bftLogical, Logical(true)},
        {"float to text", bftDouble, Raw<double>(12.5), bftVarchar, Ansi("12.5")},
        {"float to text, 15 digits", bftDouble, Raw<double>(1.0 / 3), bftVarchar, Ansi("0.333333333333333")},
        {"currency to text, 4 decimals", bftCurrency, Raw<double>(2.123456), bftVarchar, Ansi("2.1235")},
        {"float to integer truncates", bftDouble, Raw<double>(-2.9), bftSignedInt32, Raw<int32_t>(-2)},
        {"float overflow", bftDouble, Raw<double>(1e30), bftSignedInt64, {}, 30051},
        {"float to date truncates", bftDouble, Raw<double>(738945.9), bftDate, Raw<int32_t>(738945)},
        {"float to time", bftSingle, Raw<float>(86400001.0f), bftTime, Raw<int32_t>(0)},
        {"float to date-time", bftDouble, Raw<double>(10.5), bftDateTime, DT(10, 43200000)},
        {"float overflow in SINGLE", bftDouble, Raw<double>(1e300), bftSingle, {}, 30051},
        {"float to float", bftSingle, Raw<float>(0.5f), bftExtended, Ext(0.5L)},
        {"currency to date is no rule", bftCurrency, Raw<double>(1), bftDate, {}, 30052},
        {"float to logical", bftExtended, Ext(0.0L), bftLogical, Logical(false)},
        {"date to text", bftDate, Raw<int32_t>(738945), bftVarchar, Ansi("29.02.2024")},
        {"empty date to text", bftDate, Raw<int32_t>(kEmptyDate), bftVarchar, Ansi("")},
        {"empty date to logical", bftDate, Raw<int32_t>(kEmptyDate), bftLogical, Logical(false)},
        {"date to number", bftDate, Raw<int32_t>(738945), bftDouble, Raw<double>(738945)},
        {"date to date-time", bftDate, Raw<int32_t>(5), bftDateTime, DT(5, 0)},
        {"time to text", bftTime, Raw<int32_t>(47109000), bftVarchar, Ansi("13:05:09")},
        {"midnight to text", bftTime, Raw<int32_t>(0), bftVarchar, Ansi("")},
        {"time to date-time", bftTime, Raw<int32_t>(1000), bftDateTime, DT(kEmptyDate, 1000)},
        {"time to number", bftTime, Raw<int32_t>(1000), bftSignedInt64, Raw<int64_t>(1000)},
        {"date-time to text", bftDateTime, DT(738945, 47109000), bftVarchar, Ansi("29.02.2024 13:05:09")},
        {"empty date-time to text", bftDateTime, DT(kEmptyDate, 0), bftVarchar, Ansi("")},
        {"date-time to integer", bftDateTime, DT(738945, 47109000), bftSignedInt32, Raw<int32_t>(738945)},
        {"date-time to time", bftDateTime, DT(738945, 47109000), bftTime, Raw<int32_t>(47109000)},
        {"date-time to float", bftDateTime, DT(10, 43200000), bftDouble, Raw<double>(10.5)},
        {"empty date-time to float", bftDateTime, DT(kEmptyDate, 43200000), bftDouble, Raw<double>(0.5)},
        {"date-time to logical", bftDateTime, DT(kEmptyDate, 0), bftLogical, Logical(false)},
        {"logical to text", bftLogical, Logical(true), bftVarchar, Ansi("True")},
        {"logical to wide text", bftLogical, Logical(false), bftWideVarchar, Wide(u"False")},
        {"logical to number", bftLogical, Raw<int16_t>(5), bftSignedInt32, Raw<int32_t>(1)},
        {"logical to date is no rule", bftLogical, Logical(true), bftDate, {}, 30052},
        {"bytes convert to nothing", bftVarBytes, Ansi("ab"), bftVarchar, {}, 30052},
    };
    for (const CastCase& c : cases) {
        SCOPED_TRACE(c.rule);
        if (c.error != 0) {
            EXPECT_EQ(CodeOf([&] { Convert(c.in, c.from, c.to); }), c.error);
        } else {
            Bytes got;
            // Runs inside CodeOf even though it should succeed, so an engine exception is reported
            // under this row's rule and the loop carries on.
            EXPECT_EQ(CodeOf([&] { got = Convert(c.in, c.from, c.to); }), 0);
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(NEVTypes, LoadIntegerReadsItsWidthAndExtendsBySignedness) {
    // All bits set tells sign extension from zero extension: the signed types give -1 at each
    // width, the unsigned ones their maximum.
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Distinct bytes show how many are read and in which order: two bytes give 0x0201, lowest byte
    // first. Only the eighth byte has its top bit set, so LARGEINT turns negative and the narrower
    // types stay positive.
    const uint8_t counting[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    struct Case {
        TNEVBaseFieldType type;
        int64_t fromOnes, fromCounting;
    };
    const Case cases[] = {
        {bftSignedInt8, -1, 0x01},
        {bftSignedInt16, -1, 0x0201},
        {bftSignedInt32, -1, 0x04030201},
        {bftSignedInt64, -1, static_cast<int64_t>(0x8807060504030201ull)},
        {bftUnsignedInt8, 0xFF, 0x01},
        {bftUnsignedInt16, 0xFFFF, 0x0201},
        {bftUnsignedInt32, 0xFFFFFFFFll, 0x04030201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BaseFieldTypeName(c.type));
        EXPECT_EQ(LoadInteger(ones, c.type), c.fromOnes);
        EXPECT_EQ(LoadInteger(counting, c.type), c.fromCounting);
    }
    // Other types hold no integer: an error, never a guess at their bytes.
    for (TNEVBaseFieldType t : {bftDouble, bftLogical, bftVarchar, bftDate, bftUnknown}) {
        SCOPED_TRACE(BaseFieldTypeName(t));
        EXPECT_EQ(CodeOf([&] { LoadInteger(ones, t); }), 30760);
    }
}

TEST(NEVTypes, CastFailuresNameBothTypes) {
    try {
        Convert(Ansi("abc"), bftVarchar, bftSignedInt32);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
    }
    // A float text is read with "." whatever the locale; currency with the locale's separator.
    NEVFormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(Convert(Ansi("12.5"), bftVarchar, bftDouble), Raw<double>(12.5));
    EXPECT_EQ(Convert(Ansi("12,5"), bftVarchar, bftCurrency), Raw<double>(12.5));
    // Writing uses the locale's separator even for a plain float, so text and bftDouble do not
    // mirror each other while the separator is a comma.
    EXPECT_EQ(Convert(Raw<double>(12.5), bftDouble, bftVarchar), Ansi("12,5"));
    // The settings outlive this test, and the cast rows expect "12.5" and "2.1235" with a point.
    NEVFormatSettings().DecimalSeparator = '.';
}

struct CompareCase {
    const char* rule;
    TNEVBaseFieldType t1;
    Bytes b1;
    TNEVBaseFieldType t2;
    Bytes b2;
    TNEVCompareResult expected;
    // Counts characters, not bytes, and cuts both texts; -1 compares them whole. With 7, "Иванов
    // Иван" and "ИВАНОВ Пётр" are compared up to and including the space.
    int32_t length = -1;
    bool caseInsensitive = false;
};

// Both sides are brought to their common type first, and the order is decided there. SHORTINT -1
// and BYTE 255 share the bit pattern FF, yet as SMALLINT they are -1 and 255. Text "10" against
// INTEGER 9 becomes a text comparison, where "1" sorts before "9".
TEST(NEVTypes, ComparisonsByCommonType) {
    // By byte value "apple" would follow "Banana", as a is 97 and B is 66, but the collation puts
    // it first. A lone date counts as midnight, so day 5 comes before day 5 at 1 millisecond. The
    // texts of 128, 129 and 201 characters check that long inputs are compared to their end unless
    // the length cuts them.
    const CompareCase cases[] = {
        {"signed against unsigned via SMALLINT", bftSignedInt8, Raw<int8_t>(-1), bftUnsignedInt8, Raw<uint8_t>(255),
         cmprLower},
        {"unsigned compares unsigned", bftUnsignedInt32, Raw<uint32_t>(4000000000u), bftUnsignedInt32,
         Raw<uint32_t>(1), cmprGreater},
        {"CARDINAL against INTEGER via LARGEINT", bftUnsignedInt32, Raw<uint32_t>(4000000000u), bftSignedInt32,
         Raw<int32_t>(-1), cmprGreater},
        {"64-bit", bftSignedInt64, Raw<int64_t>(-5000000000), bftSignedInt64, Raw<int64_t>(1), cmprLower},
        {"float with integer", bftDouble, Raw<double>(2.5), bftSignedInt32, Raw<int32_t>(2), cmprGreater},
        {"extended", bftExtended, Ext(1.0L), bftExtended, Ext(1.0L), cmprEqual},
        {"currency", bftCurrency, Raw<double>(1.5), bftCurrency, Raw<double>(1.25), cmprGreater},
        {"date-time: date first", bftDateTime, DT(2, 0), bftDateTime, DT(1, 86399999), cmprGreater},
        {"date-time: then time", bftDateTime, DT(1, 5), bftDateTime, DT(1, 6), cmprLower},
        {"date with date-time", bftDate, Raw<int32_t>(5), bftDateTime, DT(5, 1), cmprLower},
        {"logical: all trues equal", bftLogical, Raw<int16_t>(1), bftLogical, Raw<int16_t>(-1), cmprEqual},
        {"logical: false first", bftLogical, Logical(false), bftLogical, Logical(true), cmprLower},
        {"text by collation", bftVarchar, Ansi("apple"), bftVarchar, Ansi("Banana"), cmprLower},
        {"text case-insensitive", bftVarchar, Ansi("abc"), bftVarchar, Ansi("ABC"), cmprEqual, -1, true},
        {"text partial", bftVarchar, Ansi("abcdef"), bftVarchar, Ansi("abc"), cmprEqual, 3},
        {"wide text cut at its indexed length", bftWideVarchar, Wide(u"Иванов Иван"), bftWideVarchar,
         Wide(u"ИВАНОВ Пётр"), cmprEqual, 7, true},
        {"wide text: what the cut keeps still orders", bftWideVarchar, Wide(u"Иванов Иван"), bftWideVarchar,
         Wide(u"Иванов Пётр"), cmprLower, 8},
        {"Cyrillic text", bftChar, Ansi(platform::Utf16ToAnsi(u"Иванов")), bftVarchar,
         Ansi(platform::Utf16ToAnsi(u"Петров")), cmprLower},
        {"wide text", bftWideVarchar, Wide(u"b"), bftWideVarchar, Wide(u"a"), cmprGreater},
        {"long wide texts differ late", bftWideVarchar, Wide(std::u16string(200, u'я') + u"а"), bftWideVarchar,
         Wide(std::u16string(200, u'я') + u"б"), cmprLower},
        {"long wide texts cut before they differ", bftWideVarchar, Wide(std::u16string(200, u'я') + u"а"),
         bftWideVarchar, Wide(std::u16string(200, u'я') + u"б"), cmprEqual, 200},
        {"wide texts of 128 and 129 characters", bftWideVarchar, Wide(std::u16string(128, u'x')), bftWideVarchar,
         Wide(std::u16string(129, u'x')), cmprLower},
        {"ANSI with wide via WIDESTRING", bftVarchar, Ansi("a"), bftWideVarchar, Wide(u"A"), cmprLower},
        {"CLOBs as CHAR", bftClob, Clob("x"), bftClob, Clob("x"), cmprEqual},
        {"text with number as text", bftVarchar, Ansi("10"), bftSignedInt32, Raw<int32_t>(9), cmprLower},
        {"text with date as date", bftVarchar, Ansi("2024-02-29"), bftDate, Raw<int32_t>(738944), cmprGreater},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // The sizes are in bytes and are needed because the CLOB rows have no terminator to stop
        // at.
        EXPECT_EQ(CompareData(c.b1.data(), c.b2.data(), c.t1, c.t2, {.CaseInsensitive = c.caseInsensitive}, c.length,
                              kUserDefaultLocale, static_cast<int32_t>(c.b1.size()), static_cast<int32_t>(c.b2.size())),
                  c.expected);
    }
}

// The null flags are settled before any bytes are read, so a flagged side may have a null pointer.
// CompareData tells which side is null, and CompareDataToInt folds that into an order: left null
// gives -1, right null 1, both 0.
TEST(NEVTypes, NullsComeFirstAndIncompatibleTypesFail) {
    const Bytes one = Raw<int32_t>(1);
    EXPECT_EQ(CompareData(nullptr, nullptr, bftBlob, bftVarchar, {.IsNull1 = true, .IsNull2 = true}, -1), cmprBothNull);
    EXPECT_EQ(CompareData(nullptr, one.data(), bftSignedInt32, bftSignedInt32, {.IsNull1 = true}, -1), cmprLeftNull);
    EXPECT_EQ(CompareData(one.data(), nullptr, bftSignedInt32, bftSignedInt32, {.IsNull2 = true}, -1), cmprRightNull);
    EXPECT_EQ(CompareDataToInt(nullptr, one.data(), bftSignedInt32, bftSignedInt32, {.IsNull1 = true}, -1), -1);
    EXPECT_EQ(CompareDataToInt(one.data(), nullptr, bftSignedInt32, bftSignedInt32, {.IsNull2 = true}, -1), 1);
    EXPECT_EQ(CompareDataToInt(nullptr, nullptr, bftSignedInt32, bftSignedInt32, {.IsNull1 = true, .IsNull2 = true}, -1),
              0);

    const Bytes blob = Clob("xyz");
    try {
        // Two different types without a common type raise 30044 and are both named; BLOB or
        // VARBYTES against itself raises 30047 instead, as checked below.
        CompareData(blob.data(), one.data(), bftBlob, bftSignedInt32, {}, -1, kUserDefaultLocale, 3, 4);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
    }
    EXPECT_EQ(CodeOf([&] { CompareData(blob.data(), blob.data(), bftBlob, bftBlob, {}, -1); }), 30047);
    EXPECT_EQ(CodeOf([&] { CompareData(blob.data(), blob.data(), bftVarBytes, bftVarBytes, {}, -1); }),
              30047);
    // A null pointer without its IsNull flag is an error, not a null value, so the caller has to
    // set the flag.
    EXPECT_EQ(CodeOf([&] { CompareData(nullptr, one.data(), bftSignedInt8, bftSignedInt32, {}, -1); }),
              30140);
}

// The first text ends at its size of 3, the second at its zero, which counts in the size of 4 but
// not in the comparison, so they are equal.
TEST(NEVTypes, TextsWithoutTerminatorAreNotReadPastTheirSize) {
    const Bytes a = {'a', 'b', 'c'};  // no terminator
    const Bytes b = Ansi("abc");
    EXPECT_EQ(CompareData(a.data(), b.data(), bftVarchar, bftVarchar, {}, -1, kUserDefaultLocale, 3, 4),
              cmprEqual);
}

}  // namespace
