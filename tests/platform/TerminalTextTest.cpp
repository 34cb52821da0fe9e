#include "platform/TerminalText.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalText, ControlCharactersAndBrokenUtf8AreEscapedAndTextIsKept) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Иванов, Пётр", "Иванов, Пётр"},                        // printable UTF-8 stays as it is
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},         // clear screen, recolour
        {"a\nb\rc\td", "a\\nb\\rc\\td"},                          // a forged line
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"\xc2\x9b" "31m", "\\u009B31m"},                         // CSI as a C1 control
        {"\xff\xfe", "\\xff\\xfe"},                               // not UTF-8 at all
        {"\xc0\xaf", "\\xc0\\xaf"},                               // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
        {"\xd0", "\\xd0"},                                        // a sequence cut short
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                 // a four-byte character
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::TerminalSafe(c.in), c.out) << c.in;
}

TEST(TerminalText, LinesAreEscapedOneByOne) {
    EXPECT_EQ(platform::TerminalSafeLines("one\x1b[K\ntwo\n"), "one\\x1b[K\ntwo\n");
    EXPECT_EQ(platform::TerminalSafeLines(""), "");
}

}  // namespace
