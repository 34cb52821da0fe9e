// The code page and UTF-8 on Linux, from ICU: Linux has no ANSI code page,
// so it is fixed here to Windows-1251 (Cyrillic), the code page of the game
// program's users (AnsiCodePage.h).

#include "platform/AnsiCodePage.h"
#include "platform/CodePageSource.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <stdexcept>
#include <string>

namespace platform {

namespace {
// The code page, as ICU knows it.
constexpr const char* kAnsiCodePageName = "windows-1251";
}  // namespace

const char* code_page::Name() { return kAnsiCodePageName; }

// Throws when ICU cannot open the converter; the table in AnsiCodePage.cpp is then left unbuilt,
// and its next use tries again.
std::array<char16_t, 256> code_page::CharactersOfBytes() {
    std::array<char16_t, 256> characters{};
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(kAnsiCodePageName, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("cannot open code page ") + kAnsiCodePageName + ": " +
                                 u_errorName(status));
    }
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        UChar out[4];
        // ICU calls do nothing when handed a failed status, so without this reset one unmapped
        // byte would spoil every byte after it.
        status = U_ZERO_ERROR;
        ucnv_reset(cnv);
        // Stopping turns an unmapped byte into an error status, which the check below turns into
        // U+FFFD; CodePageTables then gives that byte no reverse entry.
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &status);
        characters[b] = (U_SUCCESS(status) && n == 1) ? static_cast<char16_t>(out[0]) : u'\uFFFD';
    }
    ucnv_close(cnv);
    return characters;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    // No UTF-8 byte yields more than one UTF-16 unit: a 4-byte character needs 2, so its buffer of
    // 5 has room for the terminator too.
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Ill-formed sequences become U+FFFD instead of failing the whole text.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(len));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    // A unit takes at most 3 bytes, and a surrogate pair 4 for its two: "€" gets 4 bytes here and
    // is cut to 3 below.
    std::string out(text.size() * 3 + 1, '\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(len));
    return out;
}

}  // namespace platform
