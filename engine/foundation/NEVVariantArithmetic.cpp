// Arithmetic of TNEVVariant: Add, Sub, Mul, Division and InvertValue, in
// place on the left operand, in the common type of both operands.
//
// Integers wrap around in their width; floating types and currency compute
// in floating point; bftDate and bftTime on their numbers; bftDateTime on
// Date and Time separately, whole days of a Time past 86399999 moving into
// Date; bftLogical operands give their logical OR for all four operators;
// Add on strings concatenates.

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVVariant.h"
#include "platform/AnsiCodePage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Copies the bytes instead of casting the pointer, because a value linked into a record buffer may
// not be aligned for T. The caller must guarantee sizeof(T) readable bytes at `p`.
template <typename T>
T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[noreturn]] void DivisionByZero() { NEVRaise(30128, "Division error: %s", "Division by zero"); }

// The integer cut to the width of `t`, as its bytes.
std::string IntegerBytes(uint64_t v, TNEVBaseFieldType t) {
    const int32_t size = GetDataSize(t, 0);
    std::string bytes(static_cast<size_t>(size), '\0');
    // Writes the low byte first and drops the bits beyond the width: 300 in an 8-bit type keeps
    // 0x2C, which is 44.
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return bytes;
}

bool IsUnsigned(TNEVBaseFieldType t) { return t >= bftUnsignedInt8 && t <= bftUnsignedInt32; }

// Add, subtract and multiply run on unsigned 64-bit values, where overflow is defined and the low
// bits match the signed result; IntegerBytes then cuts them to the width. Division cannot be done
// that way and follows separately.
uint64_t IntegerOp(char op, int64_t a, int64_t b, TNEVBaseFieldType t) {
    const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
    switch (op) {
        case '+': return ua + ub;
        case '-': return ua - ub;
        case '*': return ua * ub;
        default: break;
    }
    if (b == 0) DivisionByZero();
    if (IsUnsigned(t)) return ua / ub;
    // The quotient 2^63 does not fit int64_t, so the division itself would be undefined. Narrower
    // types need no such test: -128 / -1 gives 128 here and is cut to -128 afterwards.
    if (a == INT64_MIN && b == -1) NEVRaise(30128, "Division error: %s", "Integer overflow");
    return static_cast<uint64_t>(a / b);
}

long double FloatOp(char op, long double a, long double b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        default: break;
    }
    // Raises instead of yielding an infinity or NaN; -0.0 compares equal to 0 and raises too.
    if (b == 0) DivisionByZero();
    return a / b;
}

int32_t Int32Op(char op, int32_t a, int32_t b) {
    // The operands widen to 64 bits, so INT32_MIN / -1 does not trap; the result wraps back to
    // INT32_MIN.
    return static_cast<int32_t>(static_cast<uint32_t>(IntegerOp(op, a, b, bftSignedInt32)));
}

long double LoadFloat(const uint8_t* p, TNEVBaseFieldType t) {
    switch (t) {
        case bftSingle: return Load<float>(p);
        case bftExtended: return LoadExtended(p);
        default: return Load<double>(p);
    }
}

// A result beyond the range of its type becomes an infinity, as IEEE
// arithmetic in that type gives.
template <typename F>
F Narrow(long double v) {
    // Converting an out-of-range finite value is undefined in C++, so it is caught before the
    // cast. NaN and infinities go straight to the cast.
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<F>::max())
        return v > 0 ? std::numeric_limits<F>::infinity() : -std::numeric_limits<F>::infinity();
    return static_cast<F>(v);
}

std::string FloatBytes(long double v, TNEVBaseFieldType t) {
    std::string bytes(static_cast<size_t>(GetDataSize(t, 0)), '\0');
    if (t == bftSingle) {
        const auto f = Narrow<float>(v);
        std::memcpy(bytes.data(), &f, 4);
    } else if (t == bftExtended) {
        StoreExtended(bytes.data(), v);
    } else {
        const auto d = Narrow<double>(v);
        std::memcpy(bytes.data(), &d, 8);
    }
    return bytes;
}

bool HasArithmetic(TNEVBaseFieldType t, char op) {
    if (IsNumericType(t) || IsDateTimeType(t) || t == bftLogical) return true;
    return op == '+' && IsStringType(t);
}

int32_t OperatorCode(char op) {
    switch (op) {
        case '+': return 30124;
        case '-': return 30125;
        case '*': return 30126;
        default: return 30127;
    }
}

}  // namespace

void TNEVVariant::Add(const TNEVVariant& value) { Arithmetic('+', value); }
void TNEVVariant::Sub(const TNEVVariant& value) { Arithmetic('-', value); }
void TNEVVariant::Mul(const TNEVVariant& value) { Arithmetic('*', value); }

// Engine exceptions keep their own code, such as 30127 for an unsuitable operand type; any other
// std::exception is reported as 30128.
void TNEVVariant::Division(const TNEVVariant& value) {
    try {
        Arithmetic('/', value);
    } catch (const ENEVException&) {
        throw;
    } catch (const std::exception& e) {
        NEVRaise(30128, "Division error: %s", e.what());
    }
}

void TNEVVariant::Arithmetic(char op, const TNEVVariant& value) {
    const bool leftString = IsStringType(FDataType);
    if (value.IsNull()) {
        // A null right operand makes the result null, except that text + null leaves the text as
        // it is.
        if (!(op == '+' && leftString)) Clear(FDataType);
        return;
    }
    if (IsNull()) {
        // Null text + value becomes a copy of the value and takes over its type as well. Every
        // other null left operand stays null, without any type check.
        if (op == '+' && leftString) Assign(value, true);
        return;
    }
    const TNEVBaseFieldType common = GetCompatibleDataType(FDataType, value.FDataType, false);
    if (!HasArithmetic(common, op))
        NEVRaise(OperatorCode(op), "Non-numeric argument in numeric operator '%s'", std::string(1, op));

    // The right operand in the common type, in a block of its own.
    const uint8_t* r = value.FPData;
    // Holds the size of the bytes at `r`, so the conversion below has to update it together with
    // `r`; the string branches use it to bound their reads.
    int32_t rightSize = value.FDataSize;
    TNEVMemPtr rightConverted;
    if (value.FDataType != common) {
        rightConverted = ConvertData(value.FPData, value.FDataSize, value.FDataType, common, rightSize);
        r = rightConverted.get();
    }
    // Computed from a copy of the left value, so a failure leaves it as it was.
    TNEVVariant left(FDataType);
    // A deep copy, so the cast works on owned bytes even when this value is linked to a record
    // buffer.
    left.Assign(*this, true);
    left.Cast(common);
    const uint8_t* l = left.FPData;
    if (l == nullptr || r == nullptr) {  // an empty text on either side
        // With one text empty, the concatenation is simply the other operand in the common type.
        // Other common types have no value for an empty text and raise.
        if (IsStringType(common)) {
            if (l == nullptr) Assign(value, true), Cast(common);
            else Assign(left, true);
            return;
        }
        NEVRaise(OperatorCode(op), "Non-numeric argument in numeric operator '%s'", std::string(1, op));
    }

    std::string result;
    if (IsIntegerType(common)) {
        // Signed 8-bit 100 + 100 gives 200, stored as 0xC8 and read back as -56.
        result = IntegerBytes(IntegerOp(op, LoadInteger(l, common), LoadInteger(r, common), common), common);
    } else if (IsFloatType(common) || common == bftCurrency) {
        result = FloatBytes(FloatOp(op, LoadFloat(l, common), LoadFloat(r, common)), common);
    } else if (common == bftDate || common == bftTime) {
        // Plain 32-bit arithmetic: a bftTime past 86399999 is not carried anywhere, unlike in the
        // bftDateTime branch.
        const int32_t v = Int32Op(op, Load<int32_t>(l), Load<int32_t>(r));
        result.assign(reinterpret_cast<const char*>(&v), 4);
    } else if (common == bftDateTime) {
        TNEVDateTime a = Load<TNEVDateTime>(l), b = Load<TNEVDateTime>(r);
        // An empty date (a time alone) contributes no days.
        const bool bothEmpty = a.Date == kEmptyDate && b.Date == kEmptyDate;
        // The marker must not enter the arithmetic as a number, and `bothEmpty` has to be taken
        // before it is replaced here.
        if (a.Date == kEmptyDate) a.Date = 0;
        if (b.Date == kEmptyDate) b.Date = 0;
        TNEVDateTime v{Int32Op(op, a.Date, b.Date), Int32Op(op, a.Time, b.Time)};
        // Times 50000000 + 50000000 give 100000000, which becomes one more day and Time 13600000.
        // The day is added unsigned so that overflow wraps.
        if (v.Time > kMSecsPerDay - 1) {
            v.Date = static_cast<int32_t>(static_cast<uint32_t>(v.Date) + static_cast<uint32_t>(v.Time / kMSecsPerDay));
            v.Time %= kMSecsPerDay;
        }
        // Two times without a date stay a time alone unless a day was carried; the example above
        // would then keep Date 1.
        if (bothEmpty && v.Date == 0) v.Date = kEmptyDate;
        result.assign(reinterpret_cast<const char*>(&v), sizeof v);
    } else if (common == bftLogical) {
        // The operator is ignored, so dividing by false does not raise. Any non-zero operand
        // counts as true, and true is stored as -1.
        const int16_t v = (Load<int16_t>(l) != 0 || Load<int16_t>(r) != 0) ? -1 : 0;
        result.assign(reinterpret_cast<const char*>(&v), 2);
    } else if (IsWideStringType(common)) {
        // Sizes are in bytes, hence the halving. Both texts are cut at their first terminator,
        // since one left inside would end the joined text early: "ab" (6 bytes) and "c" (4 bytes)
        // give "abc" in 8 bytes with a single new terminator.
        std::u16string a(static_cast<size_t>(left.FDataSize) / 2, u'\0'), b(static_cast<size_t>(rightSize) / 2, u'\0');
        std::memcpy(a.data(), l, a.size() * 2);
        std::memcpy(b.data(), r, b.size() * 2);
        a.resize(a.find(u'\0') == std::u16string::npos ? a.size() : a.find(u'\0'));
        b.resize(b.find(u'\0') == std::u16string::npos ? b.size() : b.find(u'\0'));
        const std::u16string text = a + b + u'\0';
        result.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    } else {
        // The length search is bounded by the stored size, so bytes lacking a terminator are not
        // read past their end.
        const std::string a(reinterpret_cast<const char*>(l), strnlen(reinterpret_cast<const char*>(l), static_cast<size_t>(left.FDataSize)));
        const std::string b(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), static_cast<size_t>(rightSize)));
        result = a + b;
        result.push_back('\0');
    }
    // The value is replaced only now, after all reads, so `value` may be this same object. The
    // left operand takes the common type, which can differ from the type it had.
    SetData(result.data(), static_cast<int32_t>(result.size()), common, true);
}

void TNEVVariant::InvertValue() {
    if (IsNull()) return;
    std::string result;
    TNEVBaseFieldType type = FDataType;
    if (IsIntegerType(FDataType)) {
        // An unsigned value becomes the signed type of its width.
        if (FDataType == bftUnsignedInt8) type = bftSignedInt8;
        if (FDataType == bftUnsignedInt16) type = bftSignedInt16;
        if (FDataType == bftUnsignedInt32) type = bftSignedInt32;
        // Read in the old type but stored in the new one: unsigned 8-bit 5 becomes 0xFB, signed
        // -5. Negating in unsigned arithmetic keeps the lowest value defined; signed -128 stays
        // -128.
        result = IntegerBytes(0 - static_cast<uint64_t>(LoadInteger(FPData, FDataType)), type);
    } else if (IsFloatType(FDataType) || FDataType == bftCurrency) {
        result = FloatBytes(-LoadFloat(FPData, FDataType), FDataType);
    } else if (FDataType == bftDate) {
        // Subtracts unsigned because negating INT32_MIN as a signed number would overflow.
        const int32_t v = static_cast<int32_t>(0u - static_cast<uint32_t>(Load<int32_t>(FPData)));
        result.assign(reinterpret_cast<const char*>(&v), 4);
    } else if (FDataType == bftLogical) {
        // Inverting a logical value is NOT: any non-zero value gives 0, and 0 gives -1.
        const int16_t v = Load<int16_t>(FPData) != 0 ? 0 : -1;
        result.assign(reinterpret_cast<const char*>(&v), 2);
    } else {
        // Strings, bftTime and bftDateTime end up here; the value is still unchanged when this
        // raises.
        NEVRaise(30123, "Cannot invert value with non-numeric type '%s'", BaseFieldTypeName(FDataType));
    }
    SetData(result.data(), static_cast<int32_t>(result.size()), type, true);
}
