/*
 * Holds the value rules to tables of small examples. The first test passes a desktop and a mobile
 * value through CompareValues under the rule of an integer, name, memo or BLOB field, and expects
 * equal, changed by the conversion, or different. The second fixes the exact text ShowValue gives
 * for a value, including where a long BLOB is shown from when FirstDifference supplies the focus.
 */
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
// Texts with a zero character are passed as a u16string with an explicit length, because a bare
// literal would be read only up to the zero.
FieldValue T(std::u16string v) { return FieldValue::Text(std::move(v)); }
FieldValue B(Bytes v) { return FieldValue::Blob(std::move(v)); }

constexpr Comparison kEqual = Comparison::Equal;
constexpr Comparison kChanged = Comparison::ChangedByConversion;
constexpr Comparison kDifferent = Comparison::Different;

// The sides are not interchangeable: a desktop text that is the cut form of the mobile one is a
// change, while a desktop text longer than the mobile one is a difference.
struct Case {
    const char* what;
    FieldRule rule;
    FieldValue desktop, mobile;
    Comparison expected;
};

TEST(ValueRules, TheConversionsRulesTellEqualChangedAndDifferent) {
    const FieldRule integer{"nomer", ValueKind::Integer, std::nullopt};
    // The field holds five UTF-16 units. "Ан   дерсен" is cut to "Ан" and three blanks, which are
    // then dropped, leaving "Ан". In "abcd😀" the fifth unit is the first half of a pair, so the
    // cut falls back to "abcd".
    const FieldRule name{"name", ValueKind::Text, baselift::DesktopTextRule{false, 5, true}};
    const FieldRule memo{"kom_name", ValueKind::Memo, baselift::DesktopTextRule{true, 0, false}};
    const FieldRule blob{"pos_mas", ValueKind::Blob, std::nullopt};
    // An empty desktop name is null, so blanks alone compare as equal to null, but a zero
    // character followed by a letter loses that letter and counts as a change.
    const Case cases[] = {
        {"integers by value", integer, I(4294967295), I(4294967295), kEqual},
        {"different integers", integer, I(1), I(2), kDifferent},
        {"digits as text", integer, I(17), T(u"17 "), kEqual},
        {"null is no zero", integer, FieldValue(), I(0), kDifferent},
        {"null against null", integer, FieldValue(), FieldValue(), kEqual},
        {"trailing blanks dropped", name, T(u"Таль  "), T(u"Таль"), kEqual},
        {"leading blanks kept", name, T(u" Таль"), T(u"Таль"), kDifferent},
        {"a name of digits", name, T(u"1990"), I(1990), kEqual},
        {"cut to the field is a change", name, T(u"Алёхи"), T(u"Алёхин"), kChanged},
        {"cut, then trailing blank dropped", name, T(u"Ан"), T(u"Ан   дерсен"), kChanged},
        {"a cut never splits a surrogate pair", name, T(u"abcd"), T(u"abcd😀"), kChanged},
        {"longer but another beginning", name, T(u"Алёхи"), T(u"Алёха-"), kDifferent},
        {"shorter is no cut", name, T(u"Алёхи"), T(u"Алёх"), kDifferent},
        {"cut at a zero character", name, T(u"Ив"), T(std::u16string(u"Ив\0ан", 5)), kChanged},
        {"a zero character is no licence for another text", name, T(u"Ив"), T(std::u16string(u"Ик\0ан", 5)),
         kDifferent},
        {"the desktop keeps an empty name as null", name, FieldValue(), T(u"  "), kEqual},
        {"a name cut at its first character is null", name, FieldValue(), T(std::u16string(u"\0a", 2)), kChanged},
        {"null name against a name", name, FieldValue(), T(u"a"), kDifferent},
        {"memo lost to the code page", memo, T(u"Ход ?"), T(u"Ход ✓"), kChanged},
        {"an emoji is one lost character", memo, T(u"a?b"), T(u"a😀b"), kChanged},
        {"Cyrillic the code page holds", memo, T(u"Ход Ё"), T(u"Ход Ё"), kEqual},
        {"memo keeps what the code page holds", memo, T(u"Ход €"), T(u"Ход $"), kDifferent},
        {"a question mark is no licence", memo, T(u"Ход ?"), T(u"Ход !"), kDifferent},
        {"memo keeps a zero character", memo, T(std::u16string(u"a\0b", 3)), T(std::u16string(u"a\0b", 3)), kEqual},
        {"memo of blanks is null", memo, FieldValue(), T(u" \r\n"), kEqual},
        {"memo is never cut", memo, T(u"abc"), T(u"abcd"), kDifferent},
        {"bytes", blob, B({1, 2, 3}), B({1, 2, 3}), kEqual},
        {"one byte changed", blob, B({1, 2, 3}), B({1, 2, 4}), kDifferent},
        {"one byte longer", blob, B({1, 2}), B({1, 2, 0}), kDifferent},
        {"zero bytes are null on the desktop", blob, FieldValue(), B({}), kEqual},
        {"bytes are no null", blob, FieldValue(), B({0}), kDifferent},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareValues(c.rule, c.desktop, c.mobile), c.expected) << c.what;
}

TEST(ValueRules, ShownValuesAreShortEscapedAndPointAtTheDifference) {
    EXPECT_EQ(ShowValue(FieldValue()), "null");
    EXPECT_EQ(ShowValue(I(-3)), "-3");
    EXPECT_EQ(ShowValue(T(u"a\"b\\c\td\x1b\x85\u202E😀")), "\"a\\\"b\\\\c\\td\\u001B\\u0085\\u202E😀\"");
    // Half of a surrogate pair has no UTF-8 form, so it is shown as an escape.
    EXPECT_EQ(ShowValue(T(std::u16string(1, char16_t(0xD800)))), "\"\\uD800\"");
    EXPECT_EQ(ShowValue(T(u"абвгд"), 0, 3), "\"абв\"...");
    Bytes bytes(40, 0xab);
    bytes[30] = 0x01;
    // The values differ at byte 30. The shown part starts four bytes earlier, at 26, and its 14
    // bytes run to the end of the 40.
    EXPECT_EQ(ShowValue(B(bytes), FirstDifference(bytes, Bytes(40, 0xab))),
              "длина 40, с байта 26: abababab01ababababababababab");
    EXPECT_EQ(ShowValue(B({})), "длина 0");
    // When one value begins the other, the difference is at the length of the shorter, here 2.
    EXPECT_EQ(FirstDifference({1, 2}, {1, 2, 3}), 2u);
}

}  // namespace
