// The code page and UTF-8 on Windows: the machine's own ANSI code page
// (GetACP(), CP_ACP), as the desktop edition uses it. On a Russian Windows
// that is Windows-1251, the code page the Linux build fixes; on another
// machine it is that machine's, and single-byte texts written there are in
// its code page, as the desktop edition's are. Only single-byte code pages
// are meant: a byte that is a lead byte of a multi-byte code page has no
// character of its own (U+FFFD) and a text with it is not converted as that
// code page would.
//
// Each byte converts on its own; a byte the code page leaves unassigned maps
// as Windows maps it (0x98 to U+0098 in 1251); a character the code page
// cannot hold becomes '?' (AnsiCodePage.cpp: no best fit, so "ё" never
// turns silently into "е" in a code page without it).

#include "platform/AnsiCodePage.h"
#include "platform/CodePageSource.h"
#include "platform/WideText.h"

#include <windows.h>

#include <string>

namespace platform {

const char* code_page::Name() {
    static const std::string name = "windows-" + std::to_string(GetACP());
    return name.c_str();
}

std::array<char16_t, 256> code_page::CharactersOfBytes() {
    std::array<char16_t, 256> characters{};
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {0, 0};
        const int n = MultiByteToWideChar(CP_ACP, 0, &in, 1, out, 2);
        characters[b] = n == 1 ? static_cast<char16_t>(out[0]) : u'\uFFFD';
    }
    return characters;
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
