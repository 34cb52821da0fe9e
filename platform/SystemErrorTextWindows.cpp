// The system's text for an error code on Windows: FormatMessageW in the
// user's language (language 0: the thread's, then the user's, then the
// system's default), as UTF-8, without the closing period and line break
// the system puts after every message (so it reads inside a sentence as the
// Linux text does). Unlike Linux, the language is the Windows user's
// setting, not LC_ALL, LC_MESSAGES or LANG: Windows programs have no such
// variables.

#include "platform/SystemErrorText.h"
#include "platform/WideText.h"

#include <windows.h>

#include <string>

namespace platform {

std::string SystemErrorText(int osError) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(osError), 0, reinterpret_cast<wchar_t*>(&text), 0,
                                   nullptr);
    std::string message;
    if (n > 0) message = Utf8OfWide(std::wstring_view(text, n));
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "error " + std::to_string(osError);
    return message;
}

}  // namespace platform
