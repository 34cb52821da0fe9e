#include "job/ValueRules.h"

#include <charconv>

#include "platform/AnsiCodePage.h"

namespace baselift {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool SameAsciiName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::optional<IntegerRange> IntegerRangeOf(std::string_view sqlType) {
    if (SameAsciiName(sqlType, "BYTE")) return kByteRange;
    if (SameAsciiName(sqlType, "WORD")) return kWordRange;
    if (SameAsciiName(sqlType, "CARDINAL")) return kCardinalRange;
    if (SameAsciiName(sqlType, "SHORTINT")) return IntegerRange{INT8_MIN, INT8_MAX};
    if (SameAsciiName(sqlType, "SMALLINT")) return IntegerRange{INT16_MIN, INT16_MAX};
    if (SameAsciiName(sqlType, "INTEGER")) return IntegerRange{INT32_MIN, INT32_MAX};
    return std::nullopt;
}

std::u16string TrimTrailingControls(std::u16string text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] < 33) --end;
    text.resize(end);
    return text;
}

std::u16string ThroughAnsiCodePage(std::u16string text) {
    // Every character of the code page comes back as itself (each maps to
    // its first byte, which maps back to it): only a text with a character
    // the code page lacks changes on the way.
    if (platform::IsAnsiRepresentable(text)) return text;
    return platform::AnsiToUtf16(platform::Utf16ToAnsi(text));
}

std::optional<int64_t> ParseInteger(const std::u16string& text) {
    // Leading spaces, one '+', then the digits: after the spaces at most a
    // sign and 19 digits make an int64_t, so they are read from a small
    // buffer on the stack (this runs for every integer of every record).
    size_t begin = 0;
    while (begin < text.size() && text[begin] == u' ') ++begin;
    char digits[24];
    const size_t n = text.size() - begin;
    if (n == 0 || n > sizeof digits) return std::nullopt;
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[begin + i];
        if (c > 127) return std::nullopt;
        digits[i] = static_cast<char>(c);
    }
    const char* first = digits;
    const char* last = digits + n;
    if (*first == '+') ++first;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return v;
}

std::optional<DesktopTextRule> DesktopTextRuleOf(std::string_view sqlType, uint32_t size) {
    if (SameAsciiName(sqlType, "MEMO")) return DesktopTextRule{true, 0, false};
    if (SameAsciiName(sqlType, "WIDECHAR")) return DesktopTextRule{false, size, true};
    return std::nullopt;
}

TextChange ChangeOnDesktop(const DesktopTextRule& rule, std::u16string_view text) {
    if (rule.maxUnits > 0 && text.size() > rule.maxUnits) return TextChange::TooLong;
    if (rule.endsAtZero && text.find(u'\0') != std::u16string_view::npos) return TextChange::CutAtZero;
    if (rule.singleByte && !platform::IsAnsiRepresentable(text)) return TextChange::CodePage;
    return TextChange::None;
}

std::u16string StoredOnDesktop(const DesktopTextRule& rule, std::u16string text) {
    if (rule.maxUnits > 0 && text.size() > rule.maxUnits) {
        size_t n = rule.maxUnits;
        if (IsHighSurrogate(text[n - 1])) --n;
        text.resize(n);
    }
    if (rule.endsAtZero) {
        if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
    }
    if (rule.singleByte) text = ThroughAnsiCodePage(std::move(text));
    return TrimTrailingControls(std::move(text));
}

size_t CharacterCount(std::u16string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i, ++n)
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
    return n;
}

}  // namespace baselift
