#include "platform/AnsiCodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <stdexcept>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

// The code page, as ICU knows it.
constexpr const char* kAnsiCodePageName = "windows-1251";

// Both directions of the code page, built once from ICU's converter. A
// single-byte code page is small enough to hold as two tables, which keeps
// the per-character cost at one lookup: fromUnicode has an entry for every
// UTF-16 code unit, the byte plus one, or 0 where the code page has none
// (128 KiB, indexed directly: no hashing per character of every memo).
struct CodePageTables {
    std::array<char16_t, 256> toUnicode{};
    std::vector<uint16_t> fromUnicode = std::vector<uint16_t>(0x10000, 0);

    // The byte of `c`, or -1 when the code page cannot hold it.
    int ByteOf(char16_t c) const { return int(fromUnicode[c]) - 1; }

    CodePageTables() {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(kAnsiCodePageName, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("cannot open code page ") + kAnsiCodePageName + ": " +
                                     u_errorName(status));
        }
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            UChar out[4];
            status = U_ZERO_ERROR;
            ucnv_reset(cnv);
            ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &status);
            char16_t c = (U_SUCCESS(status) && n == 1) ? static_cast<char16_t>(out[0]) : u'\uFFFD';
            toUnicode[b] = c;
            if (c != u'\uFFFD' && fromUnicode[c] == 0) fromUnicode[c] = static_cast<uint16_t>(b + 1);  // the first byte
        }
        ucnv_close(cnv);
    }
};

const CodePageTables& Tables() {
    static const CodePageTables tables;
    return tables;
}

}  // namespace

const char* AnsiCodePageName() { return kAnsiCodePageName; }

char16_t AnsiToChar16(unsigned char byte) { return Tables().toUnicode[byte]; }

std::u16string AnsiToUtf16(std::string_view ansi) {
    const auto& t = Tables();
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi) out.push_back(t.toUnicode[static_cast<unsigned char>(c)]);
    return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
    const auto& t = Tables();
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a surrogate pair is one character, and none is in the code page
            out.push_back('?');
            continue;
        }
        const int byte = t.ByteOf(c);
        out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
    return out;
}

bool IsAnsiRepresentable(std::u16string_view text) {
    const auto& t = Tables();
    for (char16_t c : text)
        if (t.ByteOf(c) < 0) return false;
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out(utf8.size() + 1, u'\0');
    int32_t len = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &len, utf8.data(),
                         static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(static_cast<size_t>(len));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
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
