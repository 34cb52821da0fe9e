#pragma once
// The value that passes from a source field to a destination field during a
// conversion: null, a 64-bit integer, a UTF-16 text, or (for the BLOB field
// only) a byte string. Converting it to the destination field's type is the
// destination store's business.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace baselift {

using Bytes = std::vector<uint8_t>;

class FieldValue {
public:
    FieldValue() = default;  // null
    static FieldValue Integer(int64_t v) {
        FieldValue f;
        f.value_.emplace<int64_t>(v);
        return f;
    }
    static FieldValue Text(std::u16string v) {
        FieldValue f;
        f.value_.emplace<std::u16string>(std::move(v));
        return f;
    }
    static FieldValue Blob(Bytes v) {
        FieldValue f;
        f.value_.emplace<Bytes>(std::move(v));
        return f;
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool IsText() const { return std::holds_alternative<std::u16string>(value_); }
    bool IsBlob() const { return std::holds_alternative<Bytes>(value_); }

    int64_t AsInteger() const { return std::get<int64_t>(value_); }
    const std::u16string& AsText() const { return std::get<std::u16string>(value_); }
    const Bytes& AsBlob() const { return std::get<Bytes>(value_); }
    // The text or bytes moved out; the value is left null.
    std::u16string TakeText() {
        std::u16string text = std::move(std::get<std::u16string>(value_));
        value_.emplace<std::monostate>();
        return text;
    }
    Bytes TakeBlob() {
        Bytes bytes = std::move(std::get<Bytes>(value_));
        value_.emplace<std::monostate>();
        return bytes;
    }

    bool operator==(const FieldValue&) const = default;

private:
    std::variant<std::monostate, int64_t, std::u16string, Bytes> value_;
};

}  // namespace baselift
