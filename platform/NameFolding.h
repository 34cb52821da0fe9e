#pragma once
// The one rule for "the same name": names of sessions, databases, tables,
// fields, indexes and mobile columns are equal when their full Unicode case
// foldings are equal (ICU's default folding, U_FOLD_CASE_DEFAULT).
//
// The rule is fixed and never reads the process locale: a lookup gives the
// same answer under ru_RU, tr_TR or C, in the window (whose toolkit sets the
// C library locale) and on the command line. Under the Turkic rules the
// dotted and dotless i would fold apart from I and i; the default folding
// keeps "ID" and "id" the same name everywhere. Full folding (not simple
// upper-casing) makes multi-character foldings compare whole.
//
// Desktop names are single-byte texts in the ANSI code page (AnsiCodePage.h)
// and compared as the characters they stand for; mobile names are UTF-8.
//
// Plain ASCII names, nearly all of them, take a path that neither allocates
// nor calls ICU.
//
// FoldName is the one part of each platform (CaseFolding.cpp: ICU's full
// default folding; CaseFoldingWindows.cpp: the platform's invariant
// lower-casing with the special foldings of the names' characters, where
// the file says what differs); the rest is shared (NameFolding.cpp).

#include <string>
#include <string_view>

namespace platform {

// The comparison key of a name: its full default case folding.
std::u16string FoldName(std::u16string_view name);
std::u16string FoldAnsiName(std::string_view ansiName);

bool SameName(std::u16string_view a, std::u16string_view b);
bool SameAnsiName(std::string_view a, std::string_view b);
bool SameUtf8Name(std::string_view a, std::string_view b);

// The key of a UTF-8 name, as UTF-8 (for maps keyed by name).
std::string Utf8NameKey(std::string_view utf8Name);

// ASCII letters upper-cased, every other byte kept: for matching keywords
// ("STRING", "TRUE", type names). Unlike std::toupper it does not depend on
// the C library locale (under tr_TR.UTF-8 std::toupper('i') is 'i').
std::string AsciiUpper(std::string_view text);

}  // namespace platform
