#pragma once
// The value rules of a conversion, in one place: what each edition's fields
// store of a value. The job asks them whether the destination can hold a
// value as it is, both stores apply them when they store it, and the
// verification uses them to tell a change the conversion had to make from a
// real difference.
//
//   declared type (SQL name)        holds
//   BYTE                             integers 0 to 255 (both editions)
//   WORD                             integers 0 to 65535 (both editions)
//   CARDINAL                         integers 0 to 4294967295 (desktop); the mobile
//                                    edition keeps it as decimal text: any 64-bit integer
//   LARGEINT                         any 64-bit integer
//   WIDECHAR(n)  (desktop names)     UTF-16 text of at most n code units, ended by a zero
//                                    character: a text holding one ends there
//   STRING(n)    (mobile names)      UTF-16 text of any length (SQLite does not cut)
//   MEMO         (both editions)     single-byte text in the ANSI code page, of any length;
//                                    a zero character is kept (the memo has a length)
//
// Every text, whatever its field, loses its trailing characters below 33
// (spaces, tabs, line breaks, other controls) when a store writes or reads it;
// that is the editions' own rule and no change of the value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace baselift {

struct IntegerRange {
    int64_t lo;
    int64_t hi;
};
inline constexpr IntegerRange kByteRange{0, 255};
inline constexpr IntegerRange kWordRange{0, 65535};
inline constexpr IntegerRange kCardinalRange{0, 4294967295LL};

// The range of an integer type by its SQL name ("WORD", "CARDINAL", in any
// case), as the desktop edition stores it; BYTE and WORD hold the same in the
// mobile edition. nullopt for a 64-bit integer and for types that are no
// integer.
std::optional<IntegerRange> IntegerRangeOf(std::string_view sqlType);

// Removes trailing characters whose code is below 33.
std::u16string TrimTrailingControls(std::u16string text);

// A memo is single-byte text in the ANSI code page: whatever the code page
// cannot hold does not survive the trip, which this makes.
std::u16string ThroughAnsiCodePage(std::u16string text);

// The integer of a text of decimal digits (leading spaces and one '+'
// allowed, nothing after the digits), as integer fields accept it.
std::optional<int64_t> ParseInteger(const std::u16string& text);

// What a desktop text field stores of a text.
struct DesktopTextRule {
    bool singleByte = false;  // a memo: through the ANSI code page
    size_t maxUnits = 0;      // a WIDECHAR(n) field: n UTF-16 code units; 0: any length
    bool endsAtZero = false;  // the stored text ends at its first zero character
};

// The rule of a desktop field by its SQL type and size; nullopt for a field
// that holds no text.
std::optional<DesktopTextRule> DesktopTextRuleOf(std::string_view sqlType, uint32_t size);

// How storing a text in a desktop field changes it, the first that applies:
// too long for the field (the engine refuses it: 20056 "Buffer size
// exceeded"), ended at a zero character, characters lost to the code page.
enum class TextChange { None, TooLong, CutAtZero, CodePage };
TextChange ChangeOnDesktop(const DesktopTextRule& rule, std::u16string_view text);

// The text a desktop field holds after storing `text`. A text too long for
// the field is cut to it, as earlier versions of this program stored it
// (never inside a surrogate pair), so that their files can be told apart
// from real differences.
std::u16string StoredOnDesktop(const DesktopTextRule& rule, std::u16string text);

// The text of one character count for the reports: the number of
// characters a text has, a surrogate pair counted once.
size_t CharacterCount(std::u16string_view text);

}  // namespace baselift
