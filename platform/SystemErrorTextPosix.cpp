#include "platform/SystemErrorText.h"

#include <locale.h>

#include <cstring>

namespace platform {

namespace {

// The environment's messages with UTF-8 characters, made once and kept for the
// life of the process (a locale object is not freed while texts from it may
// still be read). Null when the environment names no installed locale.
locale_t MessagesLocale() {
    static const locale_t messages = [] {
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 == static_cast<locale_t>(nullptr)) return utf8;
        const locale_t both = newlocale(LC_MESSAGES_MASK, "", utf8);
        if (both == static_cast<locale_t>(nullptr)) freelocale(utf8);
        return both;
    }();
    return messages;
}

}  // namespace

std::string SystemErrorText(int osError) {
    if (const locale_t messages = MessagesLocale(); messages != static_cast<locale_t>(nullptr))
        return strerror_l(osError, messages);
    return std::strerror(osError);
}

}  // namespace platform
