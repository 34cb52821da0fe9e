#pragma once
// The collation of texts: the order of every string comparison and string
// index key of the engine.
//
// The order of a text index is part of the file, so it must be the same on
// every machine that reads or writes the file. The collation is therefore
// one fixed order, chosen here and never read from the environment (LANG,
// LC_ALL, ICU's default locale): ICU's root collation, the locale-neutral
// order of the Unicode Collation Algorithm (CLDR root). It stands for the
// desktop platform's string sort of the users' Russian locale:
//   - alternate handling non-ignorable ("string sort"): spaces, hyphens and
//     apostrophes sort as ordinary symbols, before digits and letters, not
//     skipped as in word sort;
//   - Latin letters before Cyrillic (ICU's own Russian tailoring reorders
//     Cyrillic first, which is why the process locale may not be used);
//     Ё/ё sort right after Е/е, differing from them at the second level;
//   - case-sensitive comparison at tertiary strength: lower case before
//     upper case at the last level;
//   - case-insensitive comparison (NO_CASE columns) at secondary strength:
//     case is ignored, accents are not.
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

// The ICU collation the collators were opened with ("root"); empty when no
// collator could be opened, and every comparison then fails.
const char* CollationLocale();

}  // namespace platform
