#pragma once
// UTF-8 text of the program <-> the UTF-16 text of Windows calls. Used by the
// Windows implementations of this folder only (*Windows.cpp): file names
// are UTF-8 everywhere inside the program and become UTF-16 at every
// Windows call, so Cyrillic names pass whole, whatever the ANSI code page.

#include <string>
#include <string_view>

namespace platform {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideOf(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8OfWide(std::wstring_view wide);

}  // namespace platform
