#pragma once
// Locale collation of texts, the order of every string comparison and
// string index key of the engine.
//
// The collator is ICU's for the user's default locale (the process locale,
// from LANG/LC_ALL); the C/POSIX locale, which ICU reports as en_US_POSIX
// with a code-point-like tailoring, uses the root collation instead, the
// locale-neutral order of the Unicode Collation Algorithm. Punctuation is
// not ignorable ("string sort": hyphens and apostrophes sort as ordinary
// symbols, not as in word sort). Case-sensitive comparison uses tertiary
// strength (lower case before upper case at the last level);
// case-insensitive comparison uses secondary strength (case is ignored,
// accents are not).
//
// Single-byte texts are in the ANSI code page (AnsiCodePage.h) and compared
// as the characters they stand for.
//
// Thread safety: the collators are opened once and used read-only.

#include <string_view>

namespace platform {

enum class CollationResult { Less, Equal, Greater, Failed };

// Compares two UTF-16 texts (whole views; callers cut partial lengths).
CollationResult CompareWideStrings(std::u16string_view a, std::u16string_view b, bool caseInsensitive);

// Compares two single-byte texts in the ANSI code page.
CollationResult CompareAnsiStrings(std::string_view a, std::string_view b, bool caseInsensitive);

// The ICU locale the collator was opened for ("root" when the default
// locale is C/POSIX); empty when no collator could be opened.
const char* CollationLocale();

}  // namespace platform
