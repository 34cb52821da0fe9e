#pragma once
// Where the ANSI code page's characters come from: each platform's own
// source (CodePageIcu.cpp: ICU's converter of the fixed Windows-1251 on
// Linux; CodePageWindows.cpp: the machine's ANSI code page on Windows).
// AnsiCodePage.cpp builds its tables from it; nothing else includes this.

#include <array>

namespace platform::code_page {

// The character of every byte, U+FFFD where the code page has none (all
// 256 at once: a converter is opened once).
std::array<char16_t, 256> CharactersOfBytes();

// The code page's name ("windows-1251").
const char* Name();

}  // namespace platform::code_page
