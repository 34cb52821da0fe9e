// The raw-value comparison (CompareData) that orders every index key and
// decides every unique constraint.

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVTypes.h"
#include "platform/Collation.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool IsClob(TNEVBaseFieldType t) { return t == bftClob || t == bftWideClob; }

// Bytes of a single-byte text up to its terminator, never past `size`.
size_t AnsiLength(const void* p, int32_t size) {
    // A negative size means the length is unknown and the text must be terminated. Otherwise the
    // search is bounded, since a text that fills its field has no terminator: "ABCD" in 4 bytes
    // gives 4.
    const char* c = static_cast<const char*>(p);
    if (size < 0) return std::strlen(c);
    const void* zero = std::memchr(c, 0, static_cast<size_t>(size));
    return zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - c) : static_cast<size_t>(size);
}

// Characters of a UTF-16 text up to its terminator, never past `size` bytes.
std::u16string WideText(const void* p, int32_t size) {
    const auto* b = static_cast<const uint8_t*>(p);
    std::u16string text;
    // Halving the byte size drops an odd last byte, so 5 bytes allow 2 characters and no read
    // passes the end.
    const size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
    for (size_t i = 0; i < limit; ++i) {
        char16_t c;
        std::memcpy(&c, b + i * 2, 2);
        if (c == u'\0') break;
        text.push_back(c);
    }
    return text;
}

// A UTF-16 value of at most `size` bytes (unbounded when negative) up to its
// terminator, cut to `length` characters when that is not negative, for
// comparing: the characters are copied to aligned storage (the value may sit
// at any byte of a key), into `small` when they fit, so that comparing keys
// allocates nothing.
class WideTextView {
public:
    WideTextView(const void* p, int32_t size, int32_t length) {
        const auto* b = static_cast<const uint8_t*>(p);
        size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
        if (length >= 0) limit = std::min(limit, static_cast<size_t>(length));
        size_t n = 0;
        for (; n < limit; ++n) {
            char16_t c;
            std::memcpy(&c, b + n * 2, 2);
            if (c == u'\0') break;
            if (n < kSmall) {
                FSmall[n] = c;
            } else {
                // The 129th character moves the text to the heap: the 128 already collected are
                // copied over once, and the rest follow there. A text of exactly 128 still uses
                // the small buffer, which is why the view tests n <= kSmall.
                if (FLarge.empty()) FLarge.assign(FSmall, kSmall);
                FLarge.push_back(c);
            }
        }
        FView = n <= kSmall ? std::u16string_view(FSmall, n) : std::u16string_view(FLarge);
    }
    WideTextView(const WideTextView&) = delete;  // the view points into the object
    WideTextView& operator=(const WideTextView&) = delete;
    std::u16string_view View() const { return FView; }

private:
    static constexpr size_t kSmall = 128;
    char16_t FSmall[kSmall];
    std::u16string FLarge;
    std::u16string_view FView;
};

// The byte size of a value that is about to be converted.
int32_t SourceSize(const void* p, TNEVBaseFieldType t, int32_t size) {
    // A known size is used unchanged. For an unknown one, texts are measured up to and including
    // the terminator, so "abc" gives 4 bytes, or 8 as UTF-16, and other types take their fixed
    // size.
    if (size >= 0) return size;
    switch (t) {
        case bftChar:
        case bftVarchar:
        case bftClob:
        case bftBlob:
        case bftBytes:
        case bftVarBytes: return static_cast<int32_t>(AnsiLength(p, -1) + 1);
        case bftWideChar:
        case bftWideVarchar:
        case bftWideClob: return static_cast<int32_t>((WideText(p, -1).size() + 1) * 2);
        default: return GetDataSize(t, 0);
    }
}

template <typename T>
T Load(const void* p) {
    // Copied instead of read through a cast pointer, because a value inside a key may be unaligned
    // for its type.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
TNEVCompareResult Order(T a, T b) {
    // Needs only `<`, so the same code orders integers, floating-point values and the bools of
    // bftLogical, where false comes before true.
    if (a < b) return cmprLower;
    if (b < a) return cmprGreater;
    return cmprEqual;
}

TNEVCompareResult FromCollation(platform::CollationResult r, int32_t failCode) {
    // A failed collation leaves the switch and raises, so it can never pass for equality in an
    // index. The code tells the callers apart: 30045 for single-byte text, 30046 for wide text.
    switch (r) {
        case platform::CollationResult::Less: return cmprLower;
        case platform::CollationResult::Equal: return cmprEqual;
        case platform::CollationResult::Greater: return cmprGreater;
        case platform::CollationResult::Failed: break;
    }
    if (failCode == 30045) NEVRaise(30045, "Unknown return code: %d", 0);
    NEVRaise(30046, "Cannot compare wide strings: no collation for the user's locale");
}

// Widening to long double keeps the exact value, so one comparison serves every floating-point
// type. bftDouble and bftCurrency both take the default branch and are read as double.
long double LoadFloat(const void* p, TNEVBaseFieldType t) {
    switch (t) {
        case bftSingle: return Load<float>(p);
        case bftExtended: return LoadExtended(p);
        default: return Load<double>(p);
    }
}

}  // namespace

TNEVCompareResult CompareData(const void* buffer1, const void* buffer2, TNEVBaseFieldType type1,
                              TNEVBaseFieldType type2, TNEVDataCompare how, int32_t length,
                              uint32_t /*locale: one fixed collation serves every locale*/, int32_t size1,
                              int32_t size2) {
    // Nulls are settled by the flags before either buffer is touched, so the buffer of a null
    // value is not read. The separate results let a caller tell a null from a merely lower value.
    if (how.IsNull1 && how.IsNull2) return cmprBothNull;
    if (how.IsNull1) return cmprLeftNull;
    if (how.IsNull2) return cmprRightNull;

    TNEVBaseFieldType type = type1;
    const void* a = buffer1;
    const void* b = buffer2;
    // These own the converted values that `a` and `b` may point to, so they are declared outside
    // the block and live until the comparison is done.
    TNEVMemPtr converted1, converted2;
    // CLOBs go through the conversion even when both types are the same, because the switch below
    // has no case for them.
    if (type1 != type2 || IsClob(type1)) {
        type = GetCompatibleDataType(type1, type2, true);
        if (type == bftUnknown)
            NEVRaise(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'", BaseFieldTypeName(type1),
                     BaseFieldTypeName(type2));
        if (a == nullptr || b == nullptr) NEVRaise(30140, "Value is Null");
        if (type1 != type) {
            converted1 = ConvertData(a, SourceSize(a, type1, size1), type1, type, size1);
            a = converted1.get();
        }
        if (type2 != type) {
            converted2 = ConvertData(b, SourceSize(b, type2, size2), type2, type, size2);
            b = converted2.get();
        }
    }
    if (a == nullptr || b == nullptr) {
        // A converted empty text has no bytes.
        static const char16_t kEmpty[1] = {u'\0'};
        // One UTF-16 zero serves both kinds of text: its two zero bytes also end a single-byte
        // text at length 0.
        if (a == nullptr) a = kEmpty, size1 = 2;
        if (b == nullptr) b = kEmpty, size2 = 2;
    }

    switch (type) {
        case bftChar:
        case bftVarchar:
        case bftBytes: {
            std::string_view ta(static_cast<const char*>(a), AnsiLength(a, size1));
            std::string_view tb(static_cast<const char*>(b), AnsiLength(b, size2));
            // A length that is not negative limits the comparison to a prefix: with length 3,
            // "abcdef" and "abcxyz" are equal. A negative one compares the whole texts.
            if (length >= 0) {
                ta = ta.substr(0, std::min<size_t>(ta.size(), static_cast<size_t>(length)));
                tb = tb.substr(0, std::min<size_t>(tb.size(), static_cast<size_t>(length)));
            }
            return FromCollation(platform::CompareAnsiStrings(ta, tb, how.CaseInsensitive), 30045);
        }
        case bftWideChar:
        case bftWideVarchar: {
            const WideTextView ta(a, size1, length), tb(b, size2, length);
            return FromCollation(platform::CompareWideStrings(ta.View(), tb.View(), how.CaseInsensitive), 30046);
        }
        case bftSignedInt8: return Order(Load<int8_t>(a), Load<int8_t>(b));
        case bftSignedInt16: return Order(Load<int16_t>(a), Load<int16_t>(b));
        case bftSignedInt32:
        case bftDate:
        case bftTime: return Order(Load<int32_t>(a), Load<int32_t>(b));
        case bftSignedInt64: return Order(Load<int64_t>(a), Load<int64_t>(b));
        case bftUnsignedInt8: return Order(Load<uint8_t>(a), Load<uint8_t>(b));
        case bftUnsignedInt16: return Order(Load<uint16_t>(a), Load<uint16_t>(b));
        case bftUnsignedInt32: return Order(Load<uint32_t>(a), Load<uint32_t>(b));
        case bftDateTime: {
            const auto da = Load<TNEVDateTime>(a), db = Load<TNEVDateTime>(b);
            // The time decides only between equal dates, so a late time on one day still comes
            // before an early time on the next.
            const TNEVCompareResult byDate = Order(da.Date, db.Date);
            return byDate != cmprEqual ? byDate : Order(da.Time, db.Time);
        }
        case bftSingle:
        case bftDouble:
        case bftExtended:
        case bftCurrency: return Order(LoadFloat(a, type), LoadFloat(b, type));
        // Any nonzero value counts as true, so 1 and -1 compare as equal.
        case bftLogical: return Order(Load<int16_t>(a) != 0, Load<int16_t>(b) != 0);
        default: break;
    }
    NEVRaise(30047, "Unknown DataType: '%s'", BaseFieldTypeName(type));
}

int CompareDataToInt(const void* buffer1, const void* buffer2, TNEVBaseFieldType type1, TNEVBaseFieldType type2,
                     TNEVDataCompare how, int32_t length, uint32_t locale, int32_t size1, int32_t size2) {
    // Folds the results into a sort order in which a null comes before every value and two nulls
    // are equal, giving 0.
    switch (CompareData(buffer1, buffer2, type1, type2, how, length, locale, size1, size2)) {
        case cmprLower:
        case cmprLeftNull: return -1;
        case cmprGreater:
        case cmprRightNull: return 1;
        default: return 0;
    }
}
