/*
 * Checks when two names count as the same: case is ignored in Latin, Cyrillic and Greek, while Ё
 * against Е, a trailing space or different punctuation keeps names apart. Each pair in the table
 * runs through the UTF-16, UTF-8 and ANSI comparisons and through two key functions, which must
 * all agree.
 */
#include "platform/NameFolding.h"

#include <gtest/gtest.h>

#include "platform/AnsiCodePage.h"

namespace {

TEST(NameFolding, OneRuleForDesktopAndMobileNames) {
    struct Case {
        std::u16string a, b;
        bool same;
    };
    const Case cases[] = {
        {u"IndexNomer", u"indexnomer", true},
        {u"ID", u"id", true},  // the Turkish locale must not split I and i
        {u"ИГРОК", u"игрок", true},
        {u"Ёлка", u"ёЛКА", true},
        {u"Ёлка", u"Елка", false},  // Ё is its own letter in a name
        {u"Nomer", u"Nomer ", false},
        {u"p_name", u"p-name", false},
        {u"", u"", true},
        {u"a", u"", false},
    };
    for (const Case& c : cases) {
        const std::string utf8a = platform::Utf16ToUtf8(c.a), utf8b = platform::Utf16ToUtf8(c.b);
        // Meaningful only for texts within Windows-1251; characters outside it would become
        // question marks and could compare equal.
        const std::string ansiA = platform::Utf16ToAnsi(c.a), ansiB = platform::Utf16ToAnsi(c.b);
        EXPECT_EQ(platform::SameName(c.a, c.b), c.same) << utf8a << " / " << utf8b;
        EXPECT_EQ(platform::SameUtf8Name(utf8a, utf8b), c.same) << utf8a << " / " << utf8b;
        EXPECT_EQ(platform::SameAnsiName(ansiA, ansiB), c.same) << utf8a << " / " << utf8b;
        // Keys must be equal exactly when the names are the same, or lookups by key would disagree
        // with direct comparison.
        EXPECT_EQ(platform::FoldAnsiName(ansiA) == platform::FoldAnsiName(ansiB), c.same) << utf8a;
        EXPECT_EQ(platform::Utf8NameKey(utf8a) == platform::Utf8NameKey(utf8b), c.same) << utf8a;
    }
}

TEST(NameFolding, FullFoldingComparesMultiCharacterFoldingsWhole) {
    // ß folds to ss, so six characters match seven.
    EXPECT_TRUE(platform::SameUtf8Name("Straße", "STRASSE"));
    EXPECT_TRUE(platform::SameUtf8Name("ΣΊΣΥΦΟΣ", "σίσυφος"));  // final sigma
}

TEST(NameFolding, AsciiUpperTouchesOnlyAsciiLetters) {
    EXPECT_EQ(platform::AsciiUpper("string(20) blob"), "STRING(20) BLOB");
    EXPECT_EQ(platform::AsciiUpper("\xE8\xE3ps"), "\xE8\xE3PS");  // ANSI bytes stay as they are
}

}  // namespace
