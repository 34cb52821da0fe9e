#pragma once
// The value that passes from a source field to a destination field during a
// conversion: null, a 64-bit integer, a UTF-16 text, or (for the BLOB field
// only) a byte string. Converting it to the destination field's type is the
// destination store's business.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace baselift {

using Bytes = std::vector<uint8_t>;

class FieldValue {
public:
    FieldValue() = default;  // null
    static FieldValue Integer(int64_t v) { return FieldValue(Storage(v)); }
    static FieldValue Text(std::u16string v) { return FieldValue(Storage(std::move(v))); }
    static FieldValue Blob(Bytes v) { return FieldValue(Storage(std::move(v))); }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsInteger() const { return std::holds_alternative<int64_t>(value_); }
    bool IsText() const { return std::holds_alternative<std::u16string>(value_); }
    bool IsBlob() const { return std::holds_alternative<Bytes>(value_); }

    int64_t AsInteger() const { return std::get<int64_t>(value_); }
    const std::u16string& AsText() const { return std::get<std::u16string>(value_); }
    const Bytes& AsBlob() const { return std::get<Bytes>(value_); }

    bool operator==(const FieldValue&) const = default;

private:
    using Storage = std::variant<std::monostate, int64_t, std::u16string, Bytes>;
    explicit FieldValue(Storage v) : value_(std::move(v)) {}
    Storage value_;
};

}  // namespace baselift
