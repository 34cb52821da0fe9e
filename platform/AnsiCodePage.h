#pragma once
// The single-byte "ANSI" code page of the machine, which the desktop edition
// uses for every single-byte text (memo fields, short strings, names) and
// the mobile store for MEMO columns. Linux has no such setting, so Baselift
// fixes it there, in one place: Windows-1251 (Cyrillic), the code page of
// the game program's users (CodePageIcu.cpp). On Windows it is the machine's
// own ANSI code page, as the desktop edition's (CodePageWindows.cpp).
//
// Conversions are total. Every byte has a character (the one unassigned
// byte, 0x98, maps to U+0098 as Windows maps it), so single-byte text always
// survives a round trip; a character the code page cannot hold maps to '?',
// as the Windows conversion without best fit does.

#include <string>
#include <string_view>

namespace platform {

// Name of the code page ("windows-1251").
const char* AnsiCodePageName();

// Single-byte text in the ANSI code page to UTF-16.
std::u16string AnsiToUtf16(std::string_view ansi);

// UTF-16 to single-byte text in the ANSI code page; unmappable characters
// (and unpaired surrogates) become '?'.
std::string Utf16ToAnsi(std::u16string_view text);

// True when every character of the text exists in the ANSI code page.
bool IsAnsiRepresentable(std::u16string_view text);

// The character of one byte.
char16_t AnsiToChar16(unsigned char byte);

// UTF-8 <-> UTF-16 helpers (UTF-8 is what the command line and SQLite speak).
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform
