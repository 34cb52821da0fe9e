#include "verify/ValueRules.h"

#include <gtest/gtest.h>

#include "mobile/MobileCursor.h"
#include "mobile/MobileInspection.h"
#include "verify/KeyOrderedMerge.h"
#include "VerifyTestSupport.h"

namespace {

using baselift::Bytes;
using baselift::FieldValue;
using namespace baselift::verify;

FieldValue I(int64_t v) { return FieldValue::Integer(v); }
FieldValue T(std::u16string v) { return FieldValue::Text(std::move(v)); }
FieldValue B(Bytes v) { return FieldValue::Blob(std::move(v)); }

struct Case {
    const char* what;
    FieldRule rule;
    FieldValue desktop, mobile;
    bool equal;
};

TEST(ValueRules, TheConversionsRulesDecideEquality) {
    const FieldRule integer{"nomer", ValueKind::Integer, 0};
    const FieldRule name{"name", ValueKind::Text, 5};
    const FieldRule memo{"kom_name", ValueKind::Memo, 0};
    const FieldRule blob{"pos_mas", ValueKind::Blob, 0};
    const Case cases[] = {
        {"integers by value", integer, I(4294967295), I(4294967295), true},
        {"different integers", integer, I(1), I(2), false},
        {"digits as text", integer, I(17), T(u"17 "), true},
        {"null is no zero", integer, FieldValue(), I(0), false},
        {"null against null", integer, FieldValue(), FieldValue(), true},
        {"trailing blanks dropped", name, T(u"Таль  "), T(u"Таль"), true},
        {"leading blanks kept", name, T(u" Таль"), T(u"Таль"), false},
        {"a name of digits", name, T(u"1990"), I(1990), true},
        {"cut to the field", name, T(u"Алёхи"), T(u"Алёхин"), true},
        {"cut, then trailing blank dropped", name, T(u"Ан"), T(u"Ан   дерсен"), true},
        {"longer but another beginning", name, T(u"Алёхи"), T(u"Алёха-"), false},
        {"shorter is no cut", name, T(u"Алёхи"), T(u"Алёх"), false},
        {"the desktop keeps an empty name as null", name, FieldValue(), T(u"  "), true},
        {"null name against a name", name, FieldValue(), T(u"a"), false},
        {"memo through the code page", memo, T(u"Ход ?"), T(u"Ход ✓"), true},
        {"memo keeps what the code page holds", memo, T(u"Ход €"), T(u"Ход $"), false},
        {"memo of blanks is null", memo, FieldValue(), T(u" \r\n"), true},
        {"memo is never cut", memo, T(u"abc"), T(u"abcd"), false},
        {"bytes", blob, B({1, 2, 3}), B({1, 2, 3}), true},
        {"one byte changed", blob, B({1, 2, 3}), B({1, 2, 4}), false},
        {"one byte longer", blob, B({1, 2}), B({1, 2, 0}), false},
        {"zero bytes are null on the desktop", blob, FieldValue(), B({}), true},
        {"bytes are no null", blob, FieldValue(), B({0}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValuesEqual(c.rule, c.desktop, c.mobile), c.equal) << c.what;
}

TEST(ValueRules, ShownValuesAreShortEscapedAndPointAtTheDifference) {
    EXPECT_EQ(ShowValue(FieldValue()), "null");
    EXPECT_EQ(ShowValue(I(-3)), "-3");
    EXPECT_EQ(ShowValue(T(u"a\"b\\c\td\x1b\x85\u202E😀")), "\"a\\\"b\\\\c\\td\\u001B\\u0085\\u202E😀\"");
    EXPECT_EQ(ShowValue(T(std::u16string(1, char16_t(0xD800)))), "\"\\uD800\"");
    EXPECT_EQ(ShowValue(T(u"абвгд"), 0, 3), "\"абв\"...");
    Bytes bytes(40, 0xab);
    bytes[30] = 0x01;
    EXPECT_EQ(ShowValue(B(bytes), FirstDifference(bytes, Bytes(40, 0xab))),
              "длина 40, с байта 26: abababab01ababababababababab");
    EXPECT_EQ(ShowValue(B({})), "длина 0");
    EXPECT_EQ(FirstDifference({1, 2}, {1, 2, 3}), 2u);
}

}  // namespace
