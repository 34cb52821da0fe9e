/*
 * Reduces a desktop and a mobile field value to a common form, decides whether they are equal,
 * changed by the conversion or different, and renders values for report lines. The rule built from
 * the desktop schema picks the kind, and that kind steers normalization. A comparison normalizes
 * both sides first, and puts the mobile text through the desktop field's storage rule when they
 * still differ. The rendering half takes no rule, so callers choose whether to pass a raw or a
 * normalized value. Nothing here keeps state between calls.
 */
#include "verify/ValueRules.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "schema/ConvertedTables.h"
#include "schema/DesktopSchema.h"
#include "platform/AnsiCodePage.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

bool Invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Expects no surrogate halves, which would come out as three bytes that are not valid UTF-8;
// AppendEscaped escapes them first. For example, U+0416 becomes D0 96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendEscaped(std::string& out, char32_t c) {
    char buf[16];
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default: break;
    }
    if (Invisible(c) || (c >= 0xD800 && c <= 0xDFFF)) {
        std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
        out += buf;
    } else {
        AppendUtf8(out, c);
    }
}

std::string ShowText(const std::u16string& text, size_t maxChars) {
    std::string out = "\"";
    size_t shown = 0;
    // `i` counts UTF-16 units and `shown` counts characters, so a surrogate pair uses up one of
    // maxChars: D83D DE00 joins to U+1F600. The limit is tested before appending, so a text of
    // exactly maxChars characters gets no dots.
    for (size_t i = 0; i < text.size(); ++i, ++shown) {
        if (shown == maxChars) return out + "\"...";
        char32_t c = text[i];
        // A surrogate pair is one character; an unpaired half is shown escaped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendEscaped(out, c);
    }
    return out + "\"";
}

std::string ShowBlob(const Bytes& bytes, size_t focus) {
    constexpr size_t kShownBytes = 16;
    std::string out = texts::BlobLength(bytes.size());
    if (bytes.empty()) return out;
    // Up to four bytes before the focus give context. The cap at the last byte matters when the
    // focus lies past the end of the shorter BLOB: size 3 with focus 100 starts at 2, not 96. The
    // empty case has already returned, so size - 1 cannot wrap.
    const size_t from = std::min(focus > 4 ? focus - 4 : 0, bytes.size() - 1);
    const size_t to = std::min(bytes.size(), from + kShownBytes);
    out += (from == 0 ? std::string() : texts::FromByte(from)) + ": ";
    char hex[3];
    for (size_t i = from; i < to; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        out += hex;
    }
    if (to < bytes.size()) out += "...";
    return out;
}

}  // namespace

FieldRule FieldRuleOf(std::string_view desktopTable, std::string_view field) {
    const schema::DesktopField& f = schema::DesktopFieldOf(desktopTable, field);
    // Integer stands for every field that has no text rule and is not a BLOB. The rule's name is a
    // view of the caller's characters, which must outlive it.
    FieldRule rule{field, ValueKind::Integer, DesktopTextRuleOf(f.sqlType, f.size)};
    if (rule.desktopText) rule.kind = rule.desktopText->singleByte ? ValueKind::Memo : ValueKind::Text;
    else if (f.sqlType == "BLOB") rule.kind = ValueKind::Blob;
    return rule;
}

FieldValue Normalized(const FieldRule& rule, const FieldValue& value) {
    switch (rule.kind) {
        case ValueKind::Integer:
            if (value.IsText()) {
                std::u16string text = TrimTrailingControls(value.AsText());
                if (auto v = ParseInteger(text)) return FieldValue::Integer(*v);
                // Text that does not parse stays text, so it cannot equal a number.
                return FieldValue::Text(std::move(text));
            }
            return value;
        case ValueKind::Text:
        case ValueKind::Memo: {
            if (!value.IsText() && !value.IsInteger()) return value;
            std::u16string text =
                TrimTrailingControls(value.IsText() ? value.AsText() : platform::Utf8ToUtf16(std::to_string(value.AsInteger())));
            // Tested after trimming, so a text of blanks alone also becomes null.
            if (text.empty()) return FieldValue();
            return FieldValue::Text(std::move(text));
        }
        case ValueKind::Blob:
            if (value.IsBlob() && value.AsBlob().empty()) return FieldValue();
            return value;
    }
    return value;
}

FieldValue StoredOnDesktopSide(const FieldRule& rule, const FieldValue& mobile) {
    FieldValue m = Normalized(rule, mobile);
    if (!rule.desktopText || !m.IsText()) return m;
    std::u16string stored = StoredOnDesktop(*rule.desktopText, m.TakeText());
    // Storing can leave nothing of a text that was not empty, so the null rule is applied again.
    return stored.empty() ? FieldValue() : FieldValue::Text(std::move(stored));
}

Comparison CompareValues(const FieldRule& rule, const FieldValue& desktop, const FieldValue& mobile) {
    const FieldValue d = Normalized(rule, desktop);
    const FieldValue m = Normalized(rule, mobile);
    if (d == m) return Comparison::Equal;
    // Only the mobile side is converted, so the arguments cannot be swapped.
    if (rule.desktopText && m.IsText() && StoredOnDesktopSide(rule, m) == d) return Comparison::ChangedByConversion;
    return Comparison::Different;
}

size_t FirstDifference(const Bytes& a, const Bytes& b) {
    const size_t n = std::min(a.size(), b.size());
    // The range stops at the shorter size because this form of mismatch reads `b` for as long as
    // `a` lasts.
    return size_t(std::mismatch(a.begin(), a.begin() + ptrdiff_t(n), b.begin()).first - a.begin());
}

std::string ShowValue(const FieldValue& value, size_t focus, size_t maxChars) {
    if (value.IsNull()) return "null";
    if (value.IsInteger()) return std::to_string(value.AsInteger());
    if (value.IsText()) return ShowText(value.AsText(), maxChars);
    return ShowBlob(value.AsBlob(), focus);
}

}  // namespace baselift::verify
