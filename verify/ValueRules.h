#pragma once
// When a desktop value and a mobile value count as the same value, and when
// they differ only as the conversion to the desktop edition had to make them
// differ. The rules of what each field stores are the conversion's own
// (job/ValueRules.h); here they decide what a comparison reports.
//
//   kind     desktop field          mobile column      equal when
//   Integer  Word, Cardinal, ...    WORD, CARDINAL ... the same number (a text holding
//                                                      decimal digits counts as its number)
//   Text     WideChar of n units    STRING(150)        the same text once trailing characters
//                                                      below 33 are dropped from both
//   Memo     single-byte memo       MEMO               as Text
//   Blob     BLOB                   BLOB               the same bytes
//
// The values are compared as the user has them: a mobile comment with a
// character the desktop code page lacks is not equal to the desktop's "?".
// A pair that is not equal but whose desktop value is what the desktop field
// makes of the mobile value (a character lost to the code page, a text cut
// at a zero character, a text longer than the field cut to it by an earlier
// version) is changed by the conversion: a difference of its own kind,
// reported apart from real differences.
//
// Null equals null. The desktop engine keeps an empty text, memo or BLOB as
// null, so for Text, Memo and Blob an empty value equals null; for Integer
// null and a number differ.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "job/FieldValue.h"
#include "job/ValueRules.h"

namespace baselift::verify {

enum class ValueKind { Integer, Text, Memo, Blob };

struct FieldRule {
    std::string_view name;  // the field's name as the conversion job spells it
    ValueKind kind;
    std::optional<DesktopTextRule> desktopText;  // Text and Memo: what the desktop field stores of a text
};

// The rule of a field of a desktop table, from the desktop schema.
FieldRule FieldRuleOf(std::string_view desktopTable, std::string_view field);

// The value as the comparison sees it: texts trimmed, integers kept, texts
// of decimal digits in Integer fields read as numbers, empty texts and
// BLOBs null.
FieldValue Normalized(const FieldRule& rule, const FieldValue& value);

// The mobile value as the desktop field would hold it, normalized.
FieldValue StoredOnDesktopSide(const FieldRule& rule, const FieldValue& mobile);

enum class Comparison { Equal, ChangedByConversion, Different };
Comparison CompareValues(const FieldRule& rule, const FieldValue& desktop, const FieldValue& mobile);

inline bool ValuesEqual(const FieldRule& rule, const FieldValue& desktop, const FieldValue& mobile) {
    return CompareValues(rule, desktop, mobile) == Comparison::Equal;
}

// A value for one line of a report: null, the number, a text in double
// quotes with control and invisible characters escaped, or a BLOB as its
// size and up to 16 bytes in hex starting near `focus` (the first byte where
// two BLOBs differ). Texts longer than `maxChars` are shortened with "...".
std::string ShowValue(const FieldValue& value, size_t focus = 0, size_t maxChars = 60);

// Offset of the first byte where two BLOBs differ (the shorter one's size
// when one begins with the other).
size_t FirstDifference(const Bytes& a, const Bytes& b);

}  // namespace baselift::verify
