#include "platform/TerminalText.h"

#include <cstdio>

namespace platform {
namespace {

void AppendHexByte(std::string& out, unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    out += buf;
}

// The length of the valid UTF-8 sequence at text[i], 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not).
size_t Utf8SequenceAt(std::string_view text, size_t i, char32_t& c) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t n = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upward would pass U+10FFFF, so none
    // of them counts as a lead byte.
    if (b >= 0xC2 && b <= 0xDF) n = 2, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, c = b & 0x07;
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(text[i + k]);
        if ((cont & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: D0 96 gives 0x10, then 0x10 << 6 | 0x16 = 0x416.
        c = (c << 6) | (cont & 0x3F);
    }
    // These need the whole value: E0 80 80 has well-formed bytes but decodes to 0, below 0x800.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '\n') out += "\\n";
            else if (b == '\r') out += "\\r";
            else if (b == '\t') out += "\\t";
            else if (b < 0x20 || b == 0x7F) AppendHexByte(out, b);
            else out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c = 0;
        const size_t n = Utf8SequenceAt(text, i, c);
        if (n == 0) {
            // Only one byte is consumed, so a good character right after a stray lead byte
            // survives: E2 41 becomes \xe2 and then A.
            AppendHexByte(out, b);
            ++i;
        } else if (c >= 0x80 && c <= 0x9F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string TerminalSafeLines(std::string_view text) {
    std::string out;
    size_t begin = 0;
    // With <=, text ending in a line feed gets one last empty piece, which adds nothing: "a\n"
    // stays "a\n".
    while (begin <= text.size()) {
        const size_t end = text.find('\n', begin);
        out += TerminalSafe(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) break;
        out += '\n';
        begin = end + 1;
    }
    return out;
}

}  // namespace platform
