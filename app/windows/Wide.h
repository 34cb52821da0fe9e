#pragma once
// UTF-8, the text of the job and the shared window code, to and from
// UTF-16, the text of every Win32 call.

#include <string>
#include <string_view>

namespace baselift::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

}  // namespace baselift::win32
