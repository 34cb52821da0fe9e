#include "engine/tables/MetaNames.h"

#include <unicode/ustring.h>

#include "platform/AnsiCodePage.h"

std::u16string NEVUpperName(std::string_view ansiName) {
    // Plain ASCII names (nearly all of them) need no code page or ICU.
    bool ascii = true;
    for (const char c : ansiName) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
    if (ascii) {
        std::u16string upper(ansiName.size(), u'\0');
        for (size_t i = 0; i < ansiName.size(); ++i) {
            const char c = ansiName[i];
            upper[i] = char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        return upper;
    }
    const std::u16string text = platform::AnsiToUtf16(ansiName);
    // Upper-casing can lengthen a text (German sharp s becomes "SS"); ICU
    // reports the size it needs, and a second call fills it.
    std::u16string upper(text.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToUpper(reinterpret_cast<UChar*>(upper.data()), int32_t(upper.size()),
                                  reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        upper.assign(size_t(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strToUpper(reinterpret_cast<UChar*>(upper.data()), int32_t(upper.size()),
                              reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), "", &status);
    }
    if (U_FAILURE(status)) return text;  // no mapping available: compare as stored
    upper.resize(size_t(length));
    return upper;
}

bool NEVSameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) return true;
    return NEVUpperName(a) == NEVUpperName(b);
}
