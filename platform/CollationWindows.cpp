// The collation on Windows: the platform's own string sort, as the desktop
// edition orders its text indexes.
//
//   wide texts         CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT, ...)
//   single-byte texts  CompareStringA(LOCALE_USER_DEFAULT, SORT_STRINGSORT, ...),
//                      in the ANSI code page of that locale
//   case-insensitive   the same with NORM_IGNORECASE
//
// Where this differs from the Linux build (Collation.cpp): the order is the
// user's default locale's, read from the system, not one fixed order; on a
// Russian Windows it is the order the Linux build reproduces, on a machine
// of another locale it is that locale's, as the desktop edition's files
// written there have it. CollationLocale() names the locale as the Linux
// build names its fixed one ("ru-RU (0419), string sort").
//
// Lengths are passed, never -1: a text may hold a zero character.

#include "platform/Collation.h"

#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/WideText.h"

namespace platform {
namespace {

constexpr DWORD kFlags = SORT_STRINGSORT;

CollationResult ResultOf(int answer) {
    switch (answer) {
        case CSTR_LESS_THAN: return CollationResult::Less;
        case CSTR_EQUAL: return CollationResult::Equal;
        case CSTR_GREATER_THAN: return CollationResult::Greater;
        default: return CollationResult::Failed;  // 0: the call failed
    }
}

DWORD FlagsFor(bool caseInsensitive) { return kFlags | (caseInsensitive ? NORM_IGNORECASE : 0); }

}  // namespace

CollationResult CompareWideStrings(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return CollationResult::Failed;
    return ResultOf(CompareStringW(LOCALE_USER_DEFAULT, FlagsFor(caseInsensitive),
                                   reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                   reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size())));
}

CollationResult CompareAnsiStrings(std::string_view a, std::string_view b, bool caseInsensitive) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return CollationResult::Failed;
    return ResultOf(CompareStringA(LOCALE_USER_DEFAULT, FlagsFor(caseInsensitive), a.data(),
                                   static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())));
}

const char* CollationLocale() {
    static const std::string name = [] {
        wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
        const std::string locale =
            GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH) == 0 ? "user default" : Utf8OfWide(buffer);
        char lcid[16];
        std::snprintf(lcid, sizeof lcid, "%04lX", static_cast<unsigned long>(GetUserDefaultLCID()));
        return locale + " (" + lcid + "), string sort";
    }();
    return name.c_str();
}

}  // namespace platform
