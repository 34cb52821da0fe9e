// The case folding of a name on Windows, where Baselift has no ICU: the
// platform's invariant lower-casing (LCMapStringEx with LOCALE_NAME_INVARIANT
// and LCMAP_LOWERCASE: the same on every machine, whatever the user's
// locale), with the foldings that differ from lower-casing put right for the
// characters names are made of.
//
// On every character of the ANSI code page of the users (Windows-1251:
// ASCII, Cyrillic with Ё, Ђ … Џ and Ґ, and its Latin-1 signs) this gives the
// full default folding of the Linux build (CaseFolding.cpp), so names stored
// in the files match the same way: "µ" folds to Greek "μ" as ICU folds it.
// Beyond it, where a full folding is more than one lower-case letter, the
// common ones are applied too ("ß" and "ẞ" fold to "ss", "ς" to "σ", "ſ" to
// "s", "İ" to "i" and a combining dot); what differs from the Linux build is
// the rest of those special foldings (ligatures such as "ﬀ", Greek letters
// with iota subscript, Cherokee), which here fold as their lower case: a
// mobile column whose name holds one of those may match a different
// spelling on Linux than here.

#include "platform/NameFolding.h"

#include <windows.h>

#include <string>

namespace platform {
namespace {

// The folding where it is not the lower case; nullptr where it is.
const char16_t* SpecialFolding(char16_t c) {
    switch (c) {
        case u'\u00B5': return u"\u03BC";         // micro sign -> Greek mu
        case u'\u00DF': return u"ss";             // sharp s
        case u'\u1E9E': return u"ss";             // capital sharp s
        case u'\u03C2': return u"\u03C3";         // final sigma
        case u'\u017F': return u"s";              // long s
        case u'\u0130': return u"i\u0307";        // I with dot above
        default: return nullptr;
    }
}

std::u16string InvariantLower(std::u16string_view text) {
    if (text.empty()) return {};
    std::wstring out(text.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, reinterpret_cast<const wchar_t*>(text.data()),
                                static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()), nullptr,
                                nullptr, 0);
    if (n <= 0) return std::u16string(text);  // no lower-casing available: compare as stored
    return std::u16string(out.begin(), out.begin() + n);
}

}  // namespace

std::u16string FoldName(std::u16string_view name) {
    std::u16string folded;
    folded.reserve(name.size());
    size_t plainFrom = 0;  // start of the run of characters that are only lower-cased
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t* special = SpecialFolding(name[i]);
        if (special == nullptr) continue;
        folded += InvariantLower(name.substr(plainFrom, i - plainFrom));
        folded += special;
        plainFrom = i + 1;
    }
    folded += InvariantLower(name.substr(plainFrom));
    return folded;
}

}  // namespace platform
