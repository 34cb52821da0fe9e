// The ANSI code page's conversions, the same on every platform: two tables
// built once from the platform's source of the code page (CodePageSource.h).

#include "platform/AnsiCodePage.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/CodePageSource.h"

namespace platform {
namespace {

// Both directions of the code page. A single-byte code page is small enough
// to hold as two tables, which keeps the per-character cost at one lookup:
// fromUnicode has an entry for every UTF-16 code unit, the byte plus one,
// or 0 where the code page has none (128 KiB, indexed directly: no hashing
// per character of every memo).
struct CodePageTables {
    std::array<char16_t, 256> toUnicode = code_page::CharactersOfBytes();
    std::vector<uint16_t> fromUnicode = std::vector<uint16_t>(0x10000, 0);

    // The byte of `c`, or -1 when the code page cannot hold it.
    int ByteOf(char16_t c) const { return int(fromUnicode[c]) - 1; }

    CodePageTables() {
        for (int b = 0; b < 256; ++b) {
            const char16_t c = toUnicode[b];
            if (c != u'\uFFFD' && fromUnicode[c] == 0) fromUnicode[c] = static_cast<uint16_t>(b + 1);  // the first byte
        }
    }
};

const CodePageTables& Tables() {
    static const CodePageTables tables;
    return tables;
}

}  // namespace

const char* AnsiCodePageName() { return code_page::Name(); }

char16_t AnsiToChar16(unsigned char byte) { return Tables().toUnicode[byte]; }

std::u16string AnsiToUtf16(std::string_view ansi) {
    const auto& t = Tables();
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi) out.push_back(t.toUnicode[static_cast<unsigned char>(c)]);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
    const auto& t = Tables();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a surrogate pair is one character, and none is in the code page
            out.push_back('?');
            continue;
        }
        const int byte = t.ByteOf(c);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

bool IsAnsiRepresentable(std::u16string_view text) {
    const auto& t = Tables();
    for (char16_t c : text)
        if (t.ByteOf(c) < 0) return false;
    return true;
}

}  // namespace platform
