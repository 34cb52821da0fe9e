// The Windows text services: the string order is the platform's own
// (CompareStringW/A, user's default locale, string sort), the single-byte
// code page the machine's ANSI one, names folded by the fixed rule of
// CaseFoldingWindows.cpp, and system texts in the user's language. Run under
// wine with LANG=ru_RU.UTF-8 (tools/test-windows), which gives the Russian
// locale and code page 1251 of the users' machines.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"
#include "platform/NameFolding.h"
#include "platform/SystemErrorText.h"

namespace {

using platform::CollationResult;

TEST(TextWindows, TheMachineIsTheUsersRussianOne) {
    EXPECT_EQ(GetACP(), 1251u) << "tools/test-windows runs wine under LANG=ru_RU.UTF-8";
    EXPECT_STREQ(platform::AnsiCodePageName(), "windows-1251");
    EXPECT_STREQ(platform::CollationLocale(), "ru-RU (0419), string sort");
}

// The order is the platform's, so these are checks of the wiring (locale,
// string sort, case flag, lengths), on pairs whose order every locale of
// the users agrees on.
TEST(TextWindows, CollationIsThePlatformsStringSort) {
    struct Case {
        std::u16string a, b;
        bool caseInsensitive;
        CollationResult expected;
    };
    const Case cases[] = {
        {u"Petrov", u"Иванов", false, CollationResult::Less},          // Latin before Cyrillic
        {u"Елкин", u"Ёлкин", true, CollationResult::Less},             // Ё after Е, not equal to it
        {u"Ёлкин", u"Жуков", false, CollationResult::Less},
        {u"ИВАНОВ", u"иванов", true, CollationResult::Equal},
        {u"ИВАНОВ", u"иванов", false, CollationResult::Greater},       // lower case first
        {u"ab", u"a-b", false, CollationResult::Greater},              // string sort: the hyphen counts
        {u"a-b", u"a-b", false, CollationResult::Equal},
        {std::u16string(u"a\0b", 3), u"a", false, CollationResult::Greater},  // lengths, not zero ends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CompareWideStrings(c.a, c.b, c.caseInsensitive), c.expected)
            << platform::Utf16ToUtf8(c.a) << " vs " << platform::Utf16ToUtf8(c.b);
        EXPECT_EQ(platform::CompareAnsiStrings(platform::Utf16ToAnsi(c.a), platform::Utf16ToAnsi(c.b),
                                               c.caseInsensitive),
                  c.expected)
            << "single-byte: " << platform::Utf16ToUtf8(c.a);
    }
}

TEST(TextWindows, EveryByteOfTheCodePageRoundTripsAndOtherCharactersBecomeAQuestionMark) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(platform::Utf16ToAnsi(platform::AnsiToUtf16(byte)), byte) << b;
    }
    EXPECT_EQ(platform::AnsiToUtf16("\xC6\xF3\xEA\xA8"), u"ЖукЁ");
    EXPECT_EQ(platform::AnsiToChar16(0x98), u'\u0098');
    EXPECT_EQ(platform::Utf16ToAnsi(u"ä€字😀"), "?\x88??") << "no best fit; a surrogate pair is one '?'";
    EXPECT_FALSE(platform::IsAnsiRepresentable(u"字"));
    EXPECT_EQ(platform::Utf8ToUtf16("\xD0\x96\xFF"), u"Ж\uFFFD");
}

// On the characters of the users' code page the Windows folding is the
// Linux build's full default folding: every capital there is its small
// letter's name, and the micro sign folds to Greek mu.
TEST(TextWindows, NamesFoldAsOnLinuxOverTheCodePage) {
    for (int b = 0; b < 256; ++b) {
        const char16_t c = platform::AnsiToChar16(static_cast<unsigned char>(b));
        const std::u16string lower = platform::FoldName(std::u16string(1, c));
        // Folding is idempotent and agrees with the ANSI form.
        EXPECT_EQ(platform::FoldName(lower), lower) << b;
        EXPECT_EQ(platform::FoldAnsiName(std::string(1, static_cast<char>(b))), lower) << b;
    }
    EXPECT_TRUE(platform::SameAnsiName("\xC6\xD3\xCA", "\xE6\xF3\xEA"));  // ЖУК, жук
    EXPECT_TRUE(platform::SameUtf8Name("ЁЛКА", "ёлка"));
    EXPECT_TRUE(platform::SameUtf8Name("ҐАНОК", "ґанок"));
    EXPECT_FALSE(platform::SameUtf8Name("Ёлка", "Елка"));
    EXPECT_EQ(platform::FoldName(u"\u00B5"), u"\u03BC");
    EXPECT_TRUE(platform::SameUtf8Name("Straße", "STRASSE"));
    EXPECT_TRUE(platform::SameUtf8Name("ID", "id")) << "no Turkic dotless i";
}

TEST(TextWindows, SystemTextsAreTheUsersLanguageWithoutTheClosingPeriod) {
    const std::string text = platform::SystemErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
    EXPECT_GE(static_cast<unsigned char>(text[0]), 0xD0u) << "Cyrillic under the Russian locale: " << text;
}

}  // namespace
