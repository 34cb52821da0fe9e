#pragma once
// The collation of texts: the order of every string comparison and string
// index key of the engine.
//
// The order of a text index is part of the file: the desktop edition sorts
// with the platform's CompareStringW/CompareStringA in the user's locale
// with the string-sort option, and a file whose index disagrees with that
// order has its searches go down the wrong branch there. Its users' locale
// is Russian (LCID 0x0419), so that is the order, fixed here and never read
// from the environment (LANG, LC_ALL): a file gets the same index order on
// every machine this file is built for. The Windows build asks the platform
// itself instead (CollationWindows.cpp: CompareStringW/A in the user's
// locale with the string sort), so that a file gets the order the desktop
// edition gives it on that machine; on a Russian-locale Windows that is
// this order (the Windows test set runs CollationTest against it), on another
// locale it may differ (in the Latin locales Й/й is И/и with a breve).
//
// How it was measured. The platform's comparison is a sort-key comparison,
// and wine's implementation of it (an independent implementation of the
// platform's interfaces) answers for it: tools/collation/CompareStringOracle.cpp
// asks it for sort keys and comparisons, tools/collation/generate-table
// turns the sort keys of single characters into CollationTable.inc, and
// tests/platform/CollationOracleTest.cpp compares this code with the
// oracle's CompareStringW on tables of ordered pairs, on every pair of
// single characters of the exact range, and on random texts over it, with
// and without case folding (and CompareStringA on every pair of bytes).
//
// The rules found:
//   1. Each character gives zero, one or two collation elements; an element
//      has a first-level weight, a diacritic weight and a case weight.
//      A character with no element is ignored (soft hyphen U+00AD, the
//      zero-width and direction marks of General Punctuation). Ligatures
//      and a few letters give two and equal their letters (Æ, Œ, ß, Ĳ, Þ
//      are "AE", "OE", "ss", "IJ", "TH").
//   2. Texts compare by the sequence of their first-level weights, then by
//      that of their diacritic weights, then by that of their case weights;
//      a text that is a prefix of the other at a level is the smaller. At
//      the second and third levels trailing weights of 2 or less (the plain
//      element's weight) are left out before comparing, so "ab" and "a"
//      + "b" differ only where a weight does.
//   3. String sort: every symbol has a first-level weight of its own, none
//      is skipped. The symbols come before digits, digits before letters;
//      among symbols control characters come first, then the apostrophe,
//      the hyphen and the dashes, then the spaces, then the rest of the
//      punctuation, quotation marks, currency and mathematical signs, and
//      the guillemets after "<" ("O'Neil" <
//      "O-Neil" < "O Neil"; "Турнир-1" < "Турнир (1)" < "Турнир 1" <
//      "Турнир_1"). Digits compare as characters, not as numbers ("10" <
//      "9"). № is a letter of its own between N and O; Latin letters come
//      before Cyrillic.
//   4. Accents are second-level: é is e with a diacritic weight, Ё/ё is
//      Е/е with the diaeresis's. In the Russian locale Й/й is a letter of
//      its own after И/и, and И/и followed at once by the combining breve
//      (U+0306) is weighed as Й/й.
//   5. A nonspacing mark (U+0300..U+036F and the like) has no element of
//      its own: its diacritic weight is added, modulo 256, to that of the
//      element before it, so "e" + U+0301 compares equal to "é"; at the
//      start of a text it makes an element without a first-level weight.
//   6. Case is the third level: lower case before upper case (case weight
//      2 and 0x12); superscripts and ordinal indicators carry bit 0x0C.
//      With case folding (NORM_IGNORECASE) the case weight loses bits
//      0x18, so "a" equals "A" but "2" still comes before "²".
//
// The exact range: every character of U+0001..U+052F (Basic Latin,
// Latin-1, Latin Extended-A and -B, IPA, spacing modifiers, combining
// diacritical marks, Greek, Cyrillic and its supplement) but U+0385,
// U+1E00..U+1EFF, U+2000..U+20CF (General Punctuation, superscripts,
// currency) and U+2100..U+214F (letterlike symbols: №, ™). That holds every
// character of windows-1251, the single-byte text of the files, and what
// the users type. Texts made of those characters compare as the platform
// compares them.
//
// Beyond it (CJK, Arabic, Indic scripts, surrogate pairs, U+0385, ...) the
// platform has contractions, three-byte weights and other levels that the
// table does not model. There each code unit is one element of its own, of
// a first-level weight above every tabled one and ordered by the code
// unit's value, with plain diacritic and case weights. The comparison is
// still a sort-key comparison, so the order stays total, transitive and the
// same on every machine; texts that differ only beyond the range may sort
// otherwise than on the platform.
//
// Single-byte texts are in the ANSI code page (AnsiCodePage.h) and compared
// as the characters they stand for, as CompareStringA does.
//
// Thread safety: the tables are constant; any thread may compare.

#include <string_view>

namespace platform {

enum class CollationResult { Less, Equal, Greater, Failed };

// Compares two UTF-16 texts (whole views; callers cut partial lengths).
CollationResult CompareWideStrings(std::u16string_view a, std::u16string_view b, bool caseInsensitive);

// Compares two single-byte texts in the ANSI code page.
CollationResult CompareAnsiStrings(std::string_view a, std::string_view b, bool caseInsensitive);

// The name of the order the comparisons follow, for reports.
const char* CollationLocale();

}  // namespace platform
