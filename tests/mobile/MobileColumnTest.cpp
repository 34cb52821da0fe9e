#include "mobile/MobileColumn.h"
#include "platform/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using baselift::ThroughAnsiCodePage;

// A memo keeps every character Windows-1251 holds, Cyrillic and the one
// unassigned byte's U+0098 among them, and turns each character it lacks
// (a surrogate pair counting as one, an unpaired surrogate as one) into '?'.
TEST(ThroughAnsiCodePage, KeepsWhatTheCodePageHoldsAndMarksTheRest) {
    struct Case {
        std::u16string in, out;
    };
    const std::vector<Case> cases = {
        {u"", u""},
        {u"1. e4 e5 2. Nf3", u"1. e4 e5 2. Nf3"},
        {u"Партия \u00AB\u2116 5\u00BB \u20AC\u2122", u"Партия \u00AB\u2116 5\u00BB \u20AC\u2122"},
        {u"\u0098\u0401\u0451", u"\u0098\u0401\u0451"},
        {u"\u00E9t\u00E9 \u4E2D", u"?t? ?"},
        {u"ход \U0001F600!", u"ход ?!"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00), u"a?b?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.in));
        EXPECT_EQ(ThroughAnsiCodePage(c.in), c.out);
    }
}

}  // namespace
