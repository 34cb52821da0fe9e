#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::CollationResult;

// The fixed order of the file's text indexes, as the desktop platform sorts
// in the Russian locale (measured against it in oracle/): string sort of
// symbols, apostrophe before hyphen before space, digits before letters,
// Latin before Cyrillic, Ё with Е at the first level, lower case before
// upper case at the last level, case ignored by NO_CASE columns. These
// cases run without wine.
TEST(Collation, OrdersTextsByTheOneFixedOrder) {
    struct Case {
        std::u16string a, b;
        bool caseInsensitive;
        CollationResult expected;
    };
    const Case cases[] = {
        {u"a-b", u"a b", false, CollationResult::Less},       // hyphen before space
        {u"a'b", u"a-b", false, CollationResult::Less},       // apostrophe before hyphen
        {u"a'b", u"a1b", false, CollationResult::Less},       // symbols before digits
        {u"co-op", u"coop", false, CollationResult::Less},    // string sort: the hyphen is not skipped
        {u"ab", u"a b", false, CollationResult::Greater},     // nor is the space
        {u"10", u"9", false, CollationResult::Less},          // digits as characters, not numbers
        {u"9", u"a", false, CollationResult::Less},
        {u"apple", u"Banana", false, CollationResult::Less},  // letters before case
        {u"z", u"а", false, CollationResult::Less},           // Latin before Cyrillic (Cyrillic а)
        {u"Zebra", u"Альфа", false, CollationResult::Less},
        {u"е", u"ё", false, CollationResult::Less},
        {u"Е", u"ё", false, CollationResult::Less},           // the accent outweighs case
        {u"ё", u"ж", false, CollationResult::Less},
        {u"ёлка", u"ель", false, CollationResult::Less},      // Ё is Е at the first level
        {u"яблоко", u"Ёж", false, CollationResult::Greater},
        {u"a", u"A", false, CollationResult::Less},           // lower case first at the last level
        {u"ёж", u"Ёж", false, CollationResult::Less},
        {u"a", u"A", true, CollationResult::Equal},
        {u"Ёж", u"ёж", true, CollationResult::Equal},
        {u"е", u"ё", true, CollationResult::Less},            // NO_CASE keeps accents
        {u"é", u"e", true, CollationResult::Greater},
        {u"abc", u"abc", false, CollationResult::Equal},
        {u"ab", u"abc", false, CollationResult::Less},
        {u"", u"a", false, CollationResult::Less},
        {u"Иванов", u"Петров", false, CollationResult::Less},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CompareWideStrings(c.a, c.b, c.caseInsensitive), c.expected)
            << platform::Utf16ToUtf8(c.a) << " vs " << platform::Utf16ToUtf8(c.b);
        // The order is total and antisymmetric.
        const CollationResult reversed = c.expected == CollationResult::Less      ? CollationResult::Greater
                                         : c.expected == CollationResult::Greater ? CollationResult::Less
                                                                                  : CollationResult::Equal;
        EXPECT_EQ(platform::CompareWideStrings(c.b, c.a, c.caseInsensitive), reversed)
            << platform::Utf16ToUtf8(c.b) << " vs " << platform::Utf16ToUtf8(c.a);
    }
}

TEST(Collation, AnsiTextsCompareAsTheirCharacters) {
    const std::string ivanov = platform::Utf16ToAnsi(u"иванов");
    const std::string IVANOV = platform::Utf16ToAnsi(u"ИВАНОВ");
    const std::string petrov = platform::Utf16ToAnsi(u"Петров");
    EXPECT_EQ(platform::CompareAnsiStrings(ivanov, IVANOV, true), CollationResult::Equal);
    EXPECT_EQ(platform::CompareAnsiStrings(ivanov, IVANOV, false), CollationResult::Less);
    EXPECT_EQ(platform::CompareAnsiStrings(petrov, ivanov, false), CollationResult::Greater);
    EXPECT_EQ(std::string(platform::CollationLocale()), "ru-RU (0419), string sort");
}

}  // namespace

// Beyond the exact range (CJK, Arabic, surrogate pairs, the one Greek
// character left out, units of tabled blocks the platform weighs otherwise)
// the order is the collation's own, but still one total order: sorted by
// it, every earlier text compares below or equal to every later one, and
// each pair compares the other way round reversed.
TEST(Collation, TextsBeyondTheExactRangeStillCompareInOneTotalOrder) {
    std::u16string alphabet = u"aAé-' Ёё\u0301\u00AD\u0385\u0530\u05D0\u0627\u0915\u4E00\u4E01\uAC00\uFF21\uFFFF";
    alphabet += {char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)};  // a pair and a lone low surrogate
    uint64_t state = 7;
    const auto below = [&](uint64_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % n;
    };
    std::vector<std::u16string> texts;
    for (int i = 0; i < 400; ++i) {
        std::u16string t;
        for (uint64_t n = below(6); n > 0; --n) t.push_back(alphabet[below(alphabet.size())]);
        texts.push_back(t);
    }
    for (bool caseInsensitive : {false, true}) {
        const auto less = [&](const std::u16string& a, const std::u16string& b) {
            return platform::CompareWideStrings(a, b, caseInsensitive) == CollationResult::Less;
        };
        std::vector<std::u16string> sorted = texts;
        std::stable_sort(sorted.begin(), sorted.end(), less);
        for (size_t i = 0; i < sorted.size(); ++i) {
            for (size_t j = 0; j < sorted.size(); ++j) {
                const CollationResult r = platform::CompareWideStrings(sorted[i], sorted[j], caseInsensitive);
                const CollationResult back = platform::CompareWideStrings(sorted[j], sorted[i], caseInsensitive);
                ASSERT_NE(r, CollationResult::Failed);
                if (i < j) {
                    ASSERT_NE(r, CollationResult::Greater) << i << " " << j;
                }
                ASSERT_EQ(r == CollationResult::Less, back == CollationResult::Greater) << i << " " << j;
                ASSERT_EQ(r == CollationResult::Equal, back == CollationResult::Equal) << i << " " << j;
            }
        }
    }
}
