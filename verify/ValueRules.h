#pragma once
// When a desktop value and a mobile value count as the same value: the rules
// of the conversion itself, so that a pair the conversion wrote in either
// direction compares equal and anything the conversion could not have made
// does not.
//
//   kind     desktop field          mobile column      equal when
//   Integer  Word, Cardinal, ...    WORD, CARDINAL ... the same number (a text holding
//                                                      decimal digits counts as its number)
//   Text     WideChar of n chars    STRING(150)        the same text once trailing characters
//                                                      below 33 are dropped from both; a mobile
//                                                      text longer than n equals the desktop text
//                                                      when its first n characters do (the desktop
//                                                      field cuts what it stores)
//   Memo     single-byte memo       MEMO               as Text, after both sides' trip through the
//                                                      ANSI code page; no cut
//   Blob     BLOB                   BLOB               the same bytes
//
// Null equals null. The desktop engine keeps an empty text, memo or BLOB as
// null, so for Text, Memo and Blob an empty value equals null; for Integer
// null and a number differ.

#include <cstddef>
#include <string>

#include "job/FieldValue.h"

namespace baselift::verify {

enum class ValueKind { Integer, Text, Memo, Blob };

struct FieldRule {
    const char* name;    // the field's name as the conversion job spells it
    ValueKind kind;
    size_t desktopSize;  // characters the desktop text field holds; 0: not cut
};

// The value as the comparison sees it: texts trimmed (memos also through the
// code page), integers kept, texts of decimal digits in Integer fields read
// as numbers, empty texts and BLOBs null.
FieldValue Normalized(const FieldRule& rule, const FieldValue& value);

bool ValuesEqual(const FieldRule& rule, const FieldValue& desktop, const FieldValue& mobile);

// A value for one line of a report: null, the number, a text in double
// quotes with control and invisible characters escaped, or a BLOB as its
// size and up to 16 bytes in hex starting near `focus` (the first byte where
// two BLOBs differ). Texts longer than `maxChars` are shortened with "...".
std::string ShowValue(const FieldValue& value, size_t focus = 0, size_t maxChars = 60);

// Offset of the first byte where two BLOBs differ (the shorter one's size
// when one begins with the other).
size_t FirstDifference(const Bytes& a, const Bytes& b);

}  // namespace baselift::verify
