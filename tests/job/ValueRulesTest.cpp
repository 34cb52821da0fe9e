// The conversion's value rules: what the desktop fields store of a text and
// which integers the fields hold, as the job, both stores and the
// verification apply them.
#include "job/ValueRules.h"

#include <gtest/gtest.h>

namespace {

using baselift::DesktopTextRule;
using baselift::TextChange;

// Each row of the table goes through both functions, so the reported change and the stored text
// must agree. A name is cut at five UTF-16 units, not characters: "abcd😀" has six units, and a cut
// at five would split the pair, so only "abcd" stays.
TEST(ValueRules, WhatADesktopFieldMakesOfATextFirstChangeFirst) {
    const DesktopTextRule name = *baselift::DesktopTextRuleOf("WIDECHAR", 5);
    const DesktopTextRule memo = *baselift::DesktopTextRuleOf("MEMO", 0);
    // The length is passed because a plain literal would end at the zero. The other zero case has
    // seven units: it is reported as TooLong, then its first five units "a\0bcd" end at the zero,
    // which leaves "a".
    const std::u16string zero(u"Ив\0ан", 5);
    struct Case {
        const char* what;
        DesktopTextRule rule;
        std::u16string text;
        TextChange change;
        std::u16string stored;
    } cases[] = {
        {"fits", name, u"Таль", TextChange::None, u"Таль"},
        {"exactly the field", name, u"Талль", TextChange::None, u"Талль"},
        {"one unit more", name, u"Таллин", TextChange::TooLong, u"Талли"},
        {"a pair at the cut is dropped whole", name, u"abcd😀", TextChange::TooLong, u"abcd"},
        {"a pair in the last two units fits", name, u"abc😀", TextChange::None, u"abc😀"},
        {"a zero character ends a name", name, zero, TextChange::CutAtZero, u"Ив"},
        {"too long before cut at zero", name, std::u16string(u"a\0bcdef", 7), TextChange::TooLong, u"a"},
        {"names hold any character", name, u"José", TextChange::None, u"José"},
        {"the memo's code page", memo, u"café", TextChange::CodePage, u"caf?"},
        {"CJK", memo, u"棋譜", TextChange::CodePage, u"??"},
        {"an emoji is one character lost", memo, u"a😀b", TextChange::CodePage, u"a?b"},
        {"Cyrillic the code page holds", memo, u"Ёж € №", TextChange::None, u"Ёж € №"},
        {"a memo keeps a zero character", memo, zero, TextChange::None, zero},
        {"memos have no length limit", memo, std::u16string(300, u'ж'), TextChange::None, std::u16string(300, u'ж')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(baselift::ChangeOnDesktop(c.rule, c.text), c.change) << c.what;
        EXPECT_EQ(baselift::StoredOnDesktop(c.rule, c.text), c.stored) << c.what;
    }
    // An integer type has no text rule, so the lookup comes back empty.
    EXPECT_FALSE(baselift::DesktopTextRuleOf("WORD", 0));
    // Four UTF-16 units, but the surrogate pair counts as one character.
    EXPECT_EQ(baselift::CharacterCount(u"a😀b"), 3u);
}

// The type name is looked up without regard to case, as "byte" shows. LARGEINT gives no range,
// just as the non-integer MEMO does, so a caller must test the result before using its bounds.
TEST(ValueRules, IntegerRangesAndIntegersFromText) {
    EXPECT_EQ(baselift::IntegerRangeOf("WORD")->hi, 65535);
    EXPECT_EQ(baselift::IntegerRangeOf("byte")->hi, 255);
    EXPECT_EQ(baselift::IntegerRangeOf("CARDINAL")->hi, 4294967295LL);
    EXPECT_EQ(baselift::IntegerRangeOf("SMALLINT")->lo, -32768);
    EXPECT_FALSE(baselift::IntegerRangeOf("LARGEINT"));
    EXPECT_FALSE(baselift::IntegerRangeOf("MEMO"));

    EXPECT_EQ(baselift::ParseInteger(u"  +17"), 17);
    // The magnitude here is one more than INT64_MAX, so reading the digits as a positive number
    // and negating afterwards would overflow.
    EXPECT_EQ(baselift::ParseInteger(u"-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(baselift::ParseInteger(std::u16string(1000, u' ') + u"5"), 5);
    // Leading spaces and a plus sign are accepted, but a trailing space, a lone sign, a non-ASCII
    // digit and a value beyond 64 bits are not. A failure prints the text's length to tell the
    // cases apart.
    for (const char16_t* bad : {u"", u"  ", u"1 ", u"1.5", u"١", u"99999999999999999999", u"+", u"12a"})
        EXPECT_FALSE(baselift::ParseInteger(bad)) << std::u16string(bad).size();
}

}  // namespace
