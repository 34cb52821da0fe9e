/*
 * Pins the Windows-1251 conversions with fixed byte values and round trips. Text goes from UTF-16
 * to one byte per character and back, losslessly for what the code page holds and with a question
 * mark for the rest. The UTF-8 pair is checked separately and loses nothing, emoji included.
 */
#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiCodePage, CyrillicRoundTripsThroughWindows1251) {
    const std::u16string name = u"Иванов Ёж";
    const std::string ansi = platform::Utf16ToAnsi(name);
    // И = 0xC8, ё/Ё = 0xA8 in Windows-1251.
    ASSERT_EQ(ansi.size(), name.size());
    EXPECT_EQ(static_cast<unsigned char>(ansi[0]), 0xC8);
    EXPECT_EQ(static_cast<unsigned char>(ansi[7]), 0xA8);
    EXPECT_EQ(platform::AnsiToUtf16(ansi), name);
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(platform::Utf16ToAnsi(u"a\u00E9b\u4E2D"), "a?b?");
    EXPECT_EQ(platform::Utf16ToAnsi(u"\U0001F600"), "?");  // one character, not two
    EXPECT_FALSE(platform::IsAnsiRepresentable(u"\u00E9"));
    EXPECT_TRUE(platform::IsAnsiRepresentable(u"Abc Жж \u2116"));  // № is 0xB9
}

TEST(AnsiCodePage, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    // Byte 0x98 passes too, because it maps to U+0098 and that must map back.
    EXPECT_EQ(platform::Utf16ToAnsi(platform::AnsiToUtf16(all)), all);
    EXPECT_EQ(platform::AnsiToChar16(0x98), u'\u0098');  // the one unassigned byte of Windows-1251
    EXPECT_EQ(platform::AnsiToChar16(0xB9), u'\u2116');
}

TEST(AnsiCodePage, Utf8ConversionsRoundTrip) {
    const std::string utf8 = "Шахматы \xF0\x9F\x98\x80";
    EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(utf8)), utf8);
}

}  // namespace
