#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"

#include <gtest/gtest.h>

namespace {

using platform::CollationResult;

TEST(Collation, OrdersTextsByTheLocaleNotByCodes) {
    struct Case {
        std::u16string a, b;
        bool caseInsensitive;
        CollationResult expected;
    };
    const Case cases[] = {
        {u"apple", u"Banana", false, CollationResult::Less},  // letters before case
        {u"a", u"A", false, CollationResult::Less},           // lower case first at the last level
        {u"a", u"A", true, CollationResult::Equal},
        {u"Ёж", u"ёж", true, CollationResult::Equal},
        {u"é", u"e", true, CollationResult::Greater},         // accents still count
        {u"co-op", u"coop", false, CollationResult::Less},    // string sort: the hyphen is a symbol
        {u"abc", u"abc", false, CollationResult::Equal},
        {u"ab", u"abc", false, CollationResult::Less},
        {u"", u"a", false, CollationResult::Less},
        {u"Иванов", u"Петров", false, CollationResult::Less},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CompareWideStrings(c.a, c.b, c.caseInsensitive), c.expected)
            << platform::Utf16ToUtf8(c.a) << " vs " << platform::Utf16ToUtf8(c.b);
    }
}

TEST(Collation, AnsiTextsCompareAsTheirCharacters) {
    const std::string ivanov = platform::Utf16ToAnsi(u"иванов");
    const std::string IVANOV = platform::Utf16ToAnsi(u"ИВАНОВ");
    const std::string petrov = platform::Utf16ToAnsi(u"Петров");
    EXPECT_EQ(platform::CompareAnsiStrings(ivanov, IVANOV, true), CollationResult::Equal);
    EXPECT_EQ(platform::CompareAnsiStrings(ivanov, IVANOV, false), CollationResult::Less);
    EXPECT_EQ(platform::CompareAnsiStrings(petrov, ivanov, false), CollationResult::Greater);
    EXPECT_NE(std::string(platform::CollationLocale()), "");
}

}  // namespace
