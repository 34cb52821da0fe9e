#include "mobile/MobileColumn.h"

#include <cctype>
#include <charconv>

#include "platform/AnsiCodePage.h"
#include "platform/NameFolding.h"

namespace baselift {

MobileColumn DescribeColumn(std::string name, std::string declaredType) {
    MobileColumn c;
    c.name = std::move(name);
    c.declaredType = std::move(declaredType);

    const std::string upper = platform::AsciiUpper(c.declaredType);
    std::string base = upper.substr(0, upper.find('('));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!base.empty() && base.front() == ' ') base.erase(base.begin());
    if (auto open = upper.find('('); open != std::string::npos) {
        int size = 0;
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

std::u16string TrimTrailingControls(std::u16string text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] < 33) --end;
    text.resize(end);
    return text;
}

bool NamesEqual(std::string_view a, std::string_view b) { return platform::SameUtf8Name(a, b); }

const char* ColumnKindName(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Word: return "WORD";
        case ColumnKind::Byte: return "BYTE";
        case ColumnKind::BigInteger: return "integer";
        case ColumnKind::Text: return "STRING";
        case ColumnKind::Memo: return "MEMO";
        case ColumnKind::Blob: return "BLOB";
        case ColumnKind::Other: break;
    }
    return "other";
}

std::u16string ThroughAnsiCodePage(std::u16string text) {
    // Every character of the code page comes back as itself (each maps to
    // its first byte, which maps back to it): only a text with a character
    // the code page lacks changes on the way.
    if (platform::IsAnsiRepresentable(text)) return text;
    return platform::AnsiToUtf16(platform::Utf16ToAnsi(text));
}

std::optional<int64_t> ParseInteger(const std::u16string& text) {
    std::string ascii;
    for (char16_t c : text) {
        if (c > 127) return std::nullopt;
        ascii += static_cast<char>(c);
    }
    size_t begin = 0;
    while (begin < ascii.size() && ascii[begin] == ' ') ++begin;
    const char* first = ascii.data() + begin;
    const char* last = ascii.data() + ascii.size();
    if (first < last && *first == '+') ++first;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    return v;
}

}  // namespace baselift
