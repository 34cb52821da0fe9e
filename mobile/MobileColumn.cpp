/*
 * Reads a column's declared type text into the kind and size that reading and writing choose by,
 * and compares names. An undeclared or unknown type gives Other.
 */
#include "mobile/MobileColumn.h"

#include <cctype>

#include "platform/AnsiCodePage.h"
#include "platform/NameFolding.h"

namespace baselift {

MobileColumn DescribeColumn(std::string name, std::string declaredType) {
    MobileColumn c;
    c.name = std::move(name);
    c.declaredType = std::move(declaredType);

    const std::string upper = platform::AsciiUpper(c.declaredType);
    // Without a parenthesis, find gives npos and substr keeps the whole text. "String (20)"
    // becomes "STRING " here and "STRING" once the blanks are trimmed.
    std::string base = upper.substr(0, upper.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!base.empty() && base.front() == ' ') base.erase(base.begin());
    if (auto open = upper.find('('); open != std::string::npos) {
        int size = 0;
        // Stops at the first character that is no digit: "(10,2)" gives 10, "()" gives 0.
        for (size_t i = open + 1; i < upper.size() && std::isdigit(static_cast<unsigned char>(upper[i])); ++i)
            size = size * 10 + (upper[i] - '0');
        c.size = size;
    }

    if (base == "WORD") c.kind = ColumnKind::Word;
    else if (base == "BYTE") c.kind = ColumnKind::Byte;
    else if (base == "CARDINAL" || base == "LARGEINT") c.kind = ColumnKind::BigInteger;
    else if (base == "STRING") c.kind = ColumnKind::Text;
    else if (base == "MEMO") c.kind = ColumnKind::Memo;
    else if (base == "BLOB") c.kind = ColumnKind::Blob;
    else c.kind = ColumnKind::Other;
    return c;
}

bool NamesEqual(std::string_view a, std::string_view b) { return platform::SameUtf8Name(a, b); }

}  // namespace baselift
