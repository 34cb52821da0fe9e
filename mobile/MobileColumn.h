#pragma once
// How the mobile store treats a column, derived from its declared type: the
// type text upper-cased, the name before a parenthesis selecting the kind, a
// parenthesised number its size.
//
//   declared    kind         written as            read as
//   WORD        Word         64-bit integer        integer
//   BYTE        Byte         64-bit integer        integer
//   CARDINAL    BigInteger   64-bit integer        integer
//   LARGEINT    BigInteger   64-bit integer        integer
//   STRING(n)   Text         UTF-16 text           UTF-16 text
//   MEMO        Memo         text through the ANSI code page
//   BLOB        Blob         bytes                 bytes
//
// CARDINAL and LARGEINT are text fields for the mobile edition's data-access
// layer, which writes their decimal digits; SQLite's affinity stores those
// as INTEGER, so binding the 64-bit integer gives the same file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace baselift {

enum class ColumnKind { Word, Byte, BigInteger, Text, Memo, Blob, Other };

struct MobileColumn {
    std::string name;          // as the file stores it
    std::string declaredType;  // as the schema spells it
    ColumnKind kind = ColumnKind::Other;
    int size = 0;              // the parenthesised size, 0 when absent
};

MobileColumn DescribeColumn(std::string name, std::string declaredType);

// Removes trailing characters whose code is below 33 (spaces, tabs, line
// breaks, other controls); applied to every text written and read.
std::u16string TrimTrailingControls(std::u16string text);

// A memo is single-byte text in the ANSI code page: whatever the code page
// cannot hold does not survive the trip, which this makes.
std::u16string ThroughAnsiCodePage(std::u16string text);

// The integer of a text of decimal digits (leading spaces and one '+'
// allowed, nothing after the digits), as integer columns accept it.
std::optional<int64_t> ParseInteger(const std::u16string& text);

// Whether two UTF-8 table or column names are the same name
// (platform/NameFolding.h).
bool NamesEqual(std::string_view a, std::string_view b);

const char* ColumnKindName(ColumnKind kind);

}  // namespace baselift
