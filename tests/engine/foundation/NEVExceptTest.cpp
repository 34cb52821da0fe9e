/*
 * Checks the message and the code that an ENEVException holds after construction. Most cases build
 * the exception without throwing it and compare what() in full, so the suffix with the code is
 * checked along with the text. The constructor has a plain form, which takes finished text, and a
 * form with arguments, which fills in printf-style directives. A format that does not suit its
 * arguments still gives a usable exception with the right code.
 */
#include "engine/foundation/NEVExcept.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NEVException, PlainMessageEndsInTheFiveDigitCode) {
    const ENEVException e(20230, "Database is locked");
    EXPECT_STREQ(e.what(), "Database is locked - Native error: 20230");
    EXPECT_EQ(e.NativeError(), 20230);
}

TEST(NEVException, FormattedMessageTakesItsArguments) {
    const ENEVException e(10471, "Invalid PageNo = %d", -1);
    EXPECT_STREQ(e.what(), "Invalid PageNo = -1 - Native error: 10471");
    EXPECT_EQ(e.NativeError(), 10471);

    const ENEVException f(10105, "Cannot open file. FileName = %s, Mode = %d", std::string("a.bbp"), 32);
    EXPECT_STREQ(f.what(), "Cannot open file. FileName = a.bbp, Mode = 32 - Native error: 10105");
    // UTF-16 arguments come out as UTF-8: each of the three Cyrillic letters becomes two bytes,
    // the first of them U+0416 as D0 96.
    const ENEVException w(10104, "Cannot create file. FileName = %s", std::u16string(u"Жук"));
    EXPECT_STREQ(w.what(), "Cannot create file. FileName = \xD0\x96\xD1\x83\xD0\xBA - Native error: 10104");
}

TEST(NEVException, FormatsThatDoNotFitTheirArgumentsAreReportedNotRead) {
    struct Case {
        const char* format;
        std::string expected;
    };
    // The format text is kept as written in front of this suffix, so the directives stay visible
    // in the message.
    const std::string invalid = " Arguments are invalid! - Native error: 30051";
    // More directives than arguments, a text for %d, a number for %s, a bad directive.
    const ENEVException moreDirectives(30051, "Cannot cast from '%s' to '%s'", "STRING");
    EXPECT_EQ(std::string(moreDirectives.what()), "Cannot cast from '%s' to '%s'" + invalid);
    const ENEVException textForNumber(30051, "N = %d", "x");
    EXPECT_EQ(std::string(textForNumber.what()), "N = %d" + invalid);
    const ENEVException numberForText(30051, "S = %s", 5);
    EXPECT_EQ(std::string(numberForText.what()), "S = %s" + invalid);
    const ENEVException badDirective(30051, "100%", 5);
    EXPECT_EQ(std::string(badDirective.what()), "100%" + invalid);
    // Surplus arguments are ignored; %% is a percent sign.
    const ENEVException surplus(30051, "%d%% done", 50, 60);
    EXPECT_STREQ(surplus.what(), "50% done - Native error: 30051");
}

TEST(NEVException, TheTwoFormsPadTheCodeDifferently) {
    // "%.5d" pads with zeros, "%5d" with blanks; engine codes have five digits.
    EXPECT_STREQ(ENEVException(-8, "x").what(), "x - Native error: -00008");
    // Here -8 fills two of five places and gets three blanks, while the precision in the plain
    // form counts digits only, giving -00008.
    EXPECT_STREQ(ENEVException(-8, "x %d", 1).what(), "x 1 - Native error:    -8");
}

TEST(NEVException, IntegerWidthsAndFloatsFormat) {
    const uint32_t big = 4000000000u;
    const int64_t neg = -5000000000LL;
    // Width and sign come from the argument's type, not from the directive: 4000000000 does not
    // turn negative under %d.
    EXPECT_STREQ(ENEVException(1, "%d %d %.2f", big, neg, 1.5).what(),
                 "4000000000 -5000000000 1.50 - Native error:     1");
    EXPECT_STREQ(ENEVException(1, "%.5d|%x", 42, 255u).what(), "00042|ff - Native error:     1");
    // The underlying type is a byte, yet the value must print as the number 3 and not as a
    // character.
    enum Colour : uint8_t { Red = 3 };
    EXPECT_STREQ(ENEVException(1, "%d", Red).what(), "3 - Native error:     1");
}

}  // namespace
