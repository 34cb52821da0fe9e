// The ANSI code page on Windows: the machine's own (GetACP()), as the
// desktop edition uses it, through MultiByteToWideChar/WideCharToMultiByte
// with CP_ACP. On a Russian Windows that is Windows-1251, the code page the
// Linux build fixes; on another machine it is that machine's, and single-
// byte texts written there are in its code page, as the desktop edition's are.
//
// Conversions are total, as on Linux: each byte converts on its own (a
// single-byte code page), a byte the code page leaves unassigned maps as
// Windows maps it, and a character it cannot hold becomes '?' (no best fit:
// "ё" never silently turns into "е" in a code page without it).

#include "platform/AnsiCodePage.h"
#include "platform/WideText.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace {

// Both directions, built once from the system's conversion of each byte.
struct CodePageTables {
    std::array<char16_t, 256> toUnicode{};
    std::vector<uint16_t> fromUnicode = std::vector<uint16_t>(0x10000, 0);  // byte + 1, 0 where none
    std::string name;

    int ByteOf(char16_t c) const { return int(fromUnicode[c]) - 1; }

    CodePageTables() : name("windows-" + std::to_string(GetACP())) {
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            wchar_t out[2] = {0, 0};
            const int n = MultiByteToWideChar(CP_ACP, 0, &in, 1, out, 2);
            const char16_t c = n == 1 ? static_cast<char16_t>(out[0]) : u'\uFFFD';
            toUnicode[b] = c;
            if (c != u'\uFFFD' && fromUnicode[c] == 0) fromUnicode[c] = static_cast<uint16_t>(b + 1);
        }
        // Characters that the code page holds only through a best fit are
        // not in it: what WideCharToMultiByte without best fit turns into
        // its default character is left out of the table above anyway.
    }
};

const CodePageTables& Tables() {
    static const CodePageTables tables;
    return tables;
}

}  // namespace

const char* AnsiCodePageName() { return Tables().name.c_str(); }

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
        const char16_t c = text[i];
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

std::wstring WideOf(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8OfWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    const std::wstring wide = WideOf(utf8);
    return std::u16string(wide.begin(), wide.end());
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Utf8OfWide(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

}  // namespace platform
