/*
 * Decides whether two names are equal regardless of case, and builds the keys that stand for them
 * in lookups. Pure ASCII input is lowered byte by byte; anything else is converted to UTF-16 and
 * passed to FoldName. Both routes must yield the same key for equal names, since their results are
 * compared with each other.
 */
#include "platform/NameFolding.h"

#include <algorithm>
#include <cstdint>

#include "platform/AnsiCodePage.h"

namespace platform {

namespace {

bool IsAscii(std::string_view text) {
    // Without the cast, a signed char of 0x80 or more is negative and would pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII folds to lower case by the default folding as well, so this is the
// same rule on its common path.
bool SameAsciiName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

std::u16string FoldAnsiName(std::string_view ansiName) {
    if (IsAscii(ansiName)) {
        std::u16string key(ansiName.size(), u'\0');
        std::transform(ansiName.begin(), ansiName.end(), key.begin(),
                       [](char c) { return char16_t(AsciiLower(c)); });
        return key;
    }
    return FoldName(AnsiToUtf16(ansiName));
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a == b || FoldName(a) == FoldName(b);
}

bool SameAnsiName(std::string_view a, std::string_view b) {
    if (IsAscii(a) && IsAscii(b)) return SameAsciiName(a, b);
    return a == b || FoldAnsiName(a) == FoldAnsiName(b);
}

bool SameUtf8Name(std::string_view a, std::string_view b) {
    // One ASCII side is not enough: full folding turns ß into ss, so "STRASSE" equals "Straße".
    if (IsAscii(a) && IsAscii(b)) return SameAsciiName(a, b);
    return a == b || FoldName(Utf8ToUtf16(a)) == FoldName(Utf8ToUtf16(b));
}

std::string Utf8NameKey(std::string_view utf8Name) {
    if (IsAscii(utf8Name)) {
        std::string key(utf8Name);
        for (char& c : key) c = AsciiLower(c);
        return key;
    }
    return Utf16ToUtf8(FoldName(Utf8ToUtf16(utf8Name)));
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    // Bytes from 0x80 up stay as they are, so multi-byte characters survive and the length is
    // unchanged.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

}  // namespace platform
