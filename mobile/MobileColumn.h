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
//   MEMO        Memo         text through the ANSI code page   text as stored
//   BLOB        Blob         bytes                 bytes
//
// CARDINAL and LARGEINT are text fields for the mobile edition's data-access
// layer, which writes their decimal digits; SQLite's affinity stores those
// as INTEGER, so binding the 64-bit integer gives the same file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job/ValueRules.h"

namespace baselift {

enum class ColumnKind { Word, Byte, BigInteger, Text, Memo, Blob, Other };

struct MobileColumn {
    std::string name;          // as the file stores it
    std::string declaredType;  // as the schema spells it
    ColumnKind kind = ColumnKind::Other;
    int size = 0;              // the parenthesised size, 0 when absent
};

MobileColumn DescribeColumn(std::string name, std::string declaredType);

// The value rules (trimming, the code page, integers from text) are
// job/ValueRules.h, shared with the desktop store and the verification.

// Whether two UTF-8 table or column names are the same name
// (platform/NameFolding.h).
bool NamesEqual(std::string_view a, std::string_view b);

}  // namespace baselift
