/*
 * Checks the variant, a value with a storage type, a null state and bytes that it either owns or
 * links to. A setter gives an untyped value its type and otherwise converts to the type already
 * there, while casts, operators and comparisons follow the engine's type rules and report failure
 * by native error number. Linked bytes belong to someone else and must outlive the link. The last
 * tests cover the exchange with platform variants and the stored form, where values load in the
 * order in which they were saved.
 */
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/foundation/NEVVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

TEST(NEVVariant, FreshValuesAreNullAndEmptyTextsStayNull) {
    TNEVVariant v(bftVarchar);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.DataSize(), 0);
    EXPECT_FALSE(v.IsDataLinked());
    v.SetAsAnsiString("");
    EXPECT_TRUE(v.IsNull());
    v.SetAsWideString(u"");
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.AsAnsiString(), "");
    EXPECT_EQ(v.StrLen(), -1);
    try {
        (void)v.AsInteger();
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Value is Null - Native error: 30016");
    }
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // False means that nothing was copied and the buffer is untouched, so a caller cannot take its
    // contents for the value.
    EXPECT_FALSE(v.CopyDataToAddress(buffer, -1));
    // A one-byte string (an empty text) copies nothing either.
    const char empty[1] = {0};
    // SetData takes the bytes as given, so a lone terminator is an empty text that is not null,
    // whereas SetAsAnsiString("") left the value null.
    v.SetData(empty, 1, bftVarchar, true);
    EXPECT_FALSE(v.IsNull());
    EXPECT_FALSE(v.CopyDataToAddress(buffer, -1));
    EXPECT_EQ(buffer[0], 'x');
}

TEST(NEVVariant, SettersStoreInTheirTypeOrConvertToTheValuesType) {
    TNEVVariant v;  // bftUnknown takes the setter's type
    v.SetAsInteger(-5);
    EXPECT_EQ(v.DataType(), bftSignedInt32);
    EXPECT_EQ(v.DataSize(), 4);
    EXPECT_EQ(v.AsInteger(), -5);
    const uint8_t* block = v.pData();
    v.SetAsInteger(7);  // owned bytes of the same type: overwritten in place
    EXPECT_EQ(v.pData(), block);
    EXPECT_EQ(v.AsInt64(), 7);
    EXPECT_EQ(v.AsAnsiString(), "7");
    v.SetAsAnsiString("123");  // converted to the value's type
    EXPECT_EQ(v.DataType(), bftSignedInt32);
    EXPECT_EQ(v.AsInteger(), 123);

    TNEVVariant text(bftVarchar);
    text.SetAsAnsiString("hello");
    EXPECT_EQ(text.DataSize(), 6);
    EXPECT_EQ(text.StrLen(), 5);
    EXPECT_EQ(text.AsWideString(), u"hello");
    text.SetAsDouble(12.5);
    EXPECT_EQ(text.AsAnsiString(), "12.5");

    TNEVVariant wide(bftWideVarchar);
    wide.SetAsWideString(u"Жук");
    // DataSize counts the terminator and StrLen does not: (3 + 1) * 2 = 8 bytes for 3 letters.
    EXPECT_EQ(wide.DataSize(), 8);
    EXPECT_EQ(wide.StrLen(), 3);

    TNEVVariant logical(bftLogical);
    logical.SetAsBoolean(true);
    int16_t raw = 0;
    std::memcpy(&raw, logical.pData(), 2);
    // The stored true is -1, yet AsInteger gives 1, so code that reads the raw bytes must test for
    // nonzero and not for 1.
    EXPECT_EQ(raw, -1);
    EXPECT_EQ(logical.AsAnsiString(), "True");
    EXPECT_EQ(logical.AsInteger(), 1);

    TNEVVariant date(bftDate);
    // The fraction is dropped on the way in: 45351 + 693594 = 738945, and reading back gives
    // 45351.0.
    date.SetAsTDate(45351.7);
    EXPECT_EQ(date.AsNEVDate(), 738945);
    EXPECT_DOUBLE_EQ(date.AsTDate(), 45351.0);
    TNEVVariant dt(bftDateTime);
    dt.SetAsTDateTime(45351.5);
    EXPECT_EQ(dt.AsNEVDateTime(), (TNEVDateTime{738945, 43200000}));
    EXPECT_EQ(dt.AsNEVTime(), 43200000);

    TNEVVariant ext;
    ext.SetAsExtended(1.25L);
    EXPECT_EQ(ext.DataSize(), 10);
    EXPECT_EQ(ext.AsExtended(), 1.25L);
    EXPECT_FLOAT_EQ(ext.AsSingle(), 1.25f);
}

TEST(NEVVariant, LinkingSharesBytesCopyingOwnsThem) {
    int32_t record = 42;
    TNEVVariant linked;
    linked.SetData(&record, 4, bftSignedInt32, false);
    EXPECT_TRUE(linked.IsDataLinked());
    EXPECT_EQ(linked.pData(), reinterpret_cast<uint8_t*>(&record));
    record = 43;
    EXPECT_EQ(linked.AsInteger(), 43);
    linked.SetAsInteger(1);  // linked bytes are never written
    EXPECT_EQ(record, 43);
    EXPECT_FALSE(linked.IsDataLinked());

    TNEVVariant source;
    source.SetAsAnsiString("abc");
    TNEVVariant copy, link;
    copy.Assign(source, true);
    // Shares the buffer of source, so source has to outlive link; declared earlier, it is
    // destroyed later.
    link.Assign(source, false);
    EXPECT_NE(copy.pData(), source.pData());
    EXPECT_EQ(link.pData(), source.pData());
    EXPECT_EQ(copy.AsAnsiString(), "abc");
    EXPECT_EQ(link.DataType(), bftVarchar);
    char buffer[8] = {};
    EXPECT_TRUE(copy.CopyDataToAddress(buffer, 8));
    EXPECT_STREQ(buffer, "abc");
    // The text takes 4 bytes with its zero, so a limit of 3 raises an error instead of cutting it.
    EXPECT_EQ(CodeOf([&] { copy.CopyDataToAddress(buffer, 3); }), 20056);
    copy.SetNull(bftVarchar);  // only the flag: the bytes stay
    EXPECT_TRUE(copy.IsNull());
    EXPECT_NE(copy.pData(), nullptr);
    copy.Clear(bftSignedInt8);
    EXPECT_EQ(copy.pData(), nullptr);
    EXPECT_EQ(copy.DataType(), bftSignedInt8);
}

TEST(NEVVariant, CastsAndTypeChanges) {
    TNEVVariant v;
    v.SetAsAnsiString("2024-02-29 13:05:09");
    v.Cast(bftDateTime);
    EXPECT_EQ(v.AsNEVDateTime(), (TNEVDateTime{738945, 47109000}));
    TNEVVariant d;
    d.SetAsAnsiString("2024-02-29 13:05:09");
    d.Cast(bftDate);
    EXPECT_EQ(d.AsNEVDate(), 738945);
    TNEVVariant t;
    t.SetAsAnsiString("2024-02-29 13:05:09");
    // The first cast parses the whole text, and the second keeps its time part.
    t.Cast(bftDateTime);
    t.Cast(bftTime);
    EXPECT_EQ(t.AsNEVTime(), 47109000);

    TNEVVariant bad;
    bad.SetAsAnsiString("abc");
    try {
        bad.Cast(bftSignedInt32);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051");
    }
    EXPECT_EQ(bad.DataType(), bftVarchar);  // a failed cast leaves the value as it was
    EXPECT_EQ(bad.AsAnsiString(), "abc");
    bad.SetDataType(bftSignedInt32);  // a failed type change leaves it null of the new type
    EXPECT_TRUE(bad.IsNull());
    EXPECT_EQ(bad.DataType(), bftSignedInt32);

    TNEVVariant clob;
    const char bytes[3] = {'x', 'y', 'z'};
    clob.SetData(bytes, 3, bftClob, true);
    clob.Cast(bftVarchar);
    EXPECT_EQ(clob.DataSize(), 4);
    EXPECT_EQ(clob.AsAnsiString(), "xyz");

    TNEVVariant blob;
    // The text stops before the zero among the three bytes, and comparing std::string objects
    // checks the length as well.
    blob.SetData("ab\0", 3, bftBlob, true);
    EXPECT_EQ(blob.AsAnsiString(), std::string("ab"));
}

// By default a null sorts below a value and equals another null, which gives a usable order; with
// TrueFalseNullLogic the result tells which side is null instead.
TEST(NEVVariant, ComparesWithNullsFirst) {
    TNEVVariant null(bftSignedInt32), one, minusOne, byte;
    one.SetAsInteger(1);
    minusOne.SetAsShortint(-1);
    byte.SetAsByte(255);
    EXPECT_EQ(minusOne.Compare(byte), cmprLower);
    EXPECT_EQ(null.Compare(one), cmprLower);
    EXPECT_EQ(one.Compare(null), cmprGreater);
    EXPECT_EQ(null.Compare(null), cmprEqual);
    EXPECT_EQ(null.Compare(one, {.TrueFalseNullLogic = true}), cmprLeftNull);
    EXPECT_EQ(null.Compare(null, {.TrueFalseNullLogic = true}), cmprBothNull);

    TNEVVariant longer, prefix;
    longer.SetAsAnsiString("Petrov");
    prefix.SetAsAnsiString("pet");
    // A search value matches longer texts.
    EXPECT_EQ(longer.Compare(prefix, {.CaseInsensitive = true, .PartialKey = true}), cmprEqual);
    // Without PartialKey the rest of the longer text counts, so "Petrov" comes after "pet"
    // although the first 3 letters match.
    EXPECT_EQ(longer.Compare(prefix, {.CaseInsensitive = true}), cmprGreater);

    TNEVVariant blob, bytes;
    blob.SetData("ab", 2, bftBlob, true);
    bytes.SetData("ab", 3, bftVarBytes, true);
    EXPECT_EQ(CodeOf([&] { blob.Compare(one); }), 30044);
    EXPECT_EQ(CodeOf([&] { bytes.Compare(bytes); }), 30047);
}

TEST(NEVVariant, ArithmeticFollowsTheCommonType) {
    TNEVVariant a, b;
    a.SetAsByte(250);
    b.SetAsByte(10);
    a.Add(b);  // U8 with U8 stays U8 and wraps
    EXPECT_EQ(a.DataType(), bftUnsignedInt8);
    // 250 + 10 = 260, and 260 - 256 = 4.
    EXPECT_EQ(a.AsByte(), 4);

    TNEVVariant i, d;
    i.SetAsInteger(3);
    d.SetAsDouble(0.5);
    // The left operand takes the common type, so the INTEGER becomes a FLOAT and 3 * 0.5 keeps its
    // fraction.
    i.Mul(d);
    EXPECT_EQ(i.DataType(), bftDouble);
    EXPECT_DOUBLE_EQ(i.AsDouble(), 1.5);

    TNEVVariant dt1, dt2;
    dt1.SetAsNEVDateTime({10, 86399000});
    dt2.SetAsNEVDateTime({0, 2000});
    // The times add up to 86399000 + 2000 = 86401000 milliseconds, a day and 1000 over, so the
    // carry moves the date from 10 to 11.
    dt1.Add(dt2);
    EXPECT_EQ(dt1.AsNEVDateTime(), (TNEVDateTime{11, 1000}));

    TNEVVariant date, days;
    date.SetAsNEVDate(738945);
    days.SetAsInteger(1);
    date.Add(days);
    EXPECT_EQ(date.DataType(), bftDate);
    EXPECT_EQ(date.AsNEVDate(), 738946);

    TNEVVariant s1, s2;
    s1.SetAsAnsiString("ab");
    s2.SetAsInteger(12);
    // With text on the left, Add joins: 12 becomes text first. Below, an ANSI operand is widened
    // to match wide text.
    s1.Add(s2);
    EXPECT_EQ(s1.AsAnsiString(), "ab12");
    TNEVVariant w1, w2;
    w1.SetAsWideString(u"Жу");
    w2.SetAsAnsiString("k");
    w1.Add(w2);
    EXPECT_EQ(w1.DataType(), bftWideVarchar);
    EXPECT_EQ(w1.AsWideString(), u"Жуk");

    TNEVVariant l1, l2;
    l1.SetAsBoolean(false);
    l2.SetAsBoolean(true);
    l1.Mul(l2);  // logical OR for every operator
    EXPECT_TRUE(l1.AsBoolean());
}

// A null right operand makes a number null but leaves text alone in Add. Operand types that do not
// fit have an error for each operator: 30124 for Add, 30125 for Sub, 30126 for Mul and 30127 for
// Division.
TEST(NEVVariant, ArithmeticNullsAndErrors) {
    TNEVVariant text, null(bftSignedInt32), num;
    text.SetAsAnsiString("keep");
    text.Add(null);  // a string keeps its value in Add
    EXPECT_EQ(text.AsAnsiString(), "keep");
    num.SetAsInteger(5);
    num.Sub(null);
    EXPECT_TRUE(num.IsNull());
    TNEVVariant nullText(bftVarchar), five;
    five.SetAsInteger(5);
    nullText.Add(five);  // a null string takes a copy of the right operand
    EXPECT_EQ(nullText.AsInteger(), 5);
    TNEVVariant nullNum(bftSignedInt32);
    nullNum.Add(five);
    EXPECT_TRUE(nullNum.IsNull());

    TNEVVariant s, t;
    s.SetAsAnsiString("a");
    t.SetAsAnsiString("b");
    try {
        s.Sub(t);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Non-numeric argument in numeric operator '-' - Native error: 30125");
    }
    EXPECT_EQ(CodeOf([&] { s.Mul(t); }), 30126);
    EXPECT_EQ(CodeOf([&] { s.Division(t); }), 30127);
    TNEVVariant blob;
    blob.SetData("x", 1, bftBlob, true);
    EXPECT_EQ(CodeOf([&] { blob.Add(five); }), 30124);

    TNEVVariant x, zero;
    x.SetAsInteger(7);
    zero.SetAsInteger(0);
    try {
        // Throws without changing the left operand, which still reads 7 below.
        x.Division(zero);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30128);
        EXPECT_EQ(std::string(e.what()).rfind("Division error: ", 0), 0u);
    }
    EXPECT_EQ(x.AsInteger(), 7);
    TNEVVariant y, two;
    y.SetAsInteger(-7);
    two.SetAsInteger(2);
    y.Division(two);
    // -7 / 2 is cut towards zero; rounding down would give -4.
    EXPECT_EQ(y.AsInteger(), -3);
}

// Negating needs a signed type, so a BYTE turns into a SHORTINT. A date is negated as a day number
// and a logical flips, while text and times raise 30123.
TEST(NEVVariant, InvertValue) {
    TNEVVariant u8;
    u8.SetAsByte(5);
    u8.InvertValue();
    EXPECT_EQ(u8.DataType(), bftSignedInt8);
    EXPECT_EQ(u8.AsShortint(), -5);
    TNEVVariant c;
    c.SetAsCurrency(2.5);
    c.InvertValue();
    EXPECT_DOUBLE_EQ(c.AsCurrency(), -2.5);
    TNEVVariant date;
    date.SetAsNEVDate(10);
    date.InvertValue();
    EXPECT_EQ(date.AsNEVDate(), -10);
    TNEVVariant b;
    b.SetAsBoolean(true);
    b.InvertValue();
    EXPECT_FALSE(b.AsBoolean());
    TNEVVariant s;
    s.SetAsAnsiString("x");
    try {
        s.InvertValue();
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Cannot invert value with non-numeric type 'STRING' - Native error: 30123");
    }
    TNEVVariant t;
    t.SetAsNEVTime(5);
    EXPECT_EQ(CodeOf([&] { t.InvertValue(); }), 30123);
}

// The type changes only when the text survives the code page. Six Cyrillic letters become 6 + 1 =
// 7 bytes, which needs a Cyrillic ANSI code page; the Chinese text does not fit there and stays
// wide.
TEST(NEVVariant, ReducesWideTextsThatFitTheCodePage) {
    TNEVVariant w;
    w.SetAsWideString(u"Иванов");
    w.TryToReduceWideStringToAnsiString();
    EXPECT_EQ(w.DataType(), bftVarchar);
    EXPECT_EQ(w.DataSize(), 7);
    EXPECT_EQ(w.AsWideString(), u"Иванов");
    TNEVVariant foreign;
    foreign.SetAsWideString(u"中文");
    foreign.TryToReduceWideStringToAnsiString();
    EXPECT_EQ(foreign.DataType(), bftWideVarchar);
}

TEST(NEVVariant, PlatformVariants) {
    TNEVVariant v(bftUnsignedInt32);
    v.SetAsCardinal(4000000000u);
    TNEVPlatformVariant pv = v.AsVariant();
    EXPECT_EQ(pv.VType, TNEVPlatformVariant::varLongWord);
    EXPECT_EQ(pv.Integer, 4000000000);
    TNEVVariant w;
    TNEVPlatformVariant text;
    text.VType = TNEVPlatformVariant::varOleStr;
    text.WideText = u"abc";
    w.SetAsVariant(text);
    EXPECT_EQ(w.DataType(), bftWideVarchar);
    // The tag does not round-trip: a varOleStr goes in and a varUString comes out, as the value
    // keeps only its own storage type.
    EXPECT_EQ(w.AsVariant().VType, TNEVPlatformVariant::varUString);
    TNEVPlatformVariant unknown;
    unknown.VType = 9;
    try {
        w.SetAsVariant(unknown);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Unsupported Variant Type 9 - Native error: 30113");
    }
    TNEVVariant clob;
    clob.SetData("x", 1, bftClob, true);
    EXPECT_EQ(CodeOf([&] { clob.AsVariant(); }), 30114);
    TNEVVariant null(bftSignedInt32);
    EXPECT_EQ(null.AsVariant().VType, TNEVPlatformVariant::varNull);
}

TEST(NEVVariant, StoredFormRoundTrips) {
    TNEVMemoryStream stream;
    TNEVVariant value, null(bftDate);
    value.SetAsAnsiString("def");
    // The second argument is not part of the stored bytes; on loading, the same argument is the
    // error number to raise.
    value.SaveToStream(stream, 1);
    null.SaveToStream(stream, 1);
    // A value is its type byte, a null flag, a 4-byte size with the lowest byte first, and the
    // data with its terminator. A null stops after the flag 0xFF, so the two values take 10 + 2 =
    // 12 bytes.
    const uint8_t expected[] = {bftVarchar, 0x00, 4, 0, 0, 0, 'd', 'e', 'f', 0, bftDate, 0xFF};
    ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(stream.Memory(), expected, sizeof expected), 0);

    stream.SetPosition(0);
    TNEVVariant a, b;
    a.LoadFromStream(stream, 1);
    b.LoadFromStream(stream, 1);
    EXPECT_EQ(a.AsAnsiString(), "def");
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(b.DataType(), bftDate);

    // A stored size larger than the stream is refused before anything is allocated.
    TNEVMemoryStream damaged;
    // The size field reads 0x7FFFFFFF, but only one byte follows it.
    const uint8_t bad[] = {bftVarchar, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 'x'};
    damaged.WriteBufferExact(bad, sizeof bad, 1);
    damaged.SetPosition(0);
    TNEVVariant c;
    EXPECT_EQ(CodeOf([&] { c.LoadFromStream(damaged, 30300); }), 30300);
    // An empty stream lacks even the type byte, and the error is again the number that the caller
    // passed.
    EXPECT_EQ(CodeOf([&] {
                  TNEVMemoryStream empty;
                  c.LoadFromStream(empty, 30301);
              }),
              30301);
}

}  // namespace
