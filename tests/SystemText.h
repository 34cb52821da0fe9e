#pragma once
// The C library's text for an error number as a program run under `locale`
// (LC_ALL) tells it: from that locale's messages, in UTF-8. Empty when the
// locale is not installed.
#include <locale.h>

#include <string>

namespace testing_support {

inline std::string SystemTextIn(const std::string& locale, int osError) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const locale_t both = newlocale(LC_MESSAGES_MASK, locale.c_str(), utf8);
    if (both == static_cast<locale_t>(nullptr)) {
        freelocale(utf8);
        return {};
    }
    std::string text = strerror_l(osError, both);
    freelocale(both);
    return text;
}

}  // namespace testing_support
