/*
 * Holds one typed value or null and moves it between storage encodings, C++ types, the platform
 * variant and the stored form. Bytes enter as a link or copy through SetData, or as a finished
 * block through TakeData, and ReleaseData is the one place that frees them. The typed setters and
 * getters for fixed-size types funnel into SetFixed and GetFixed, while strings have paths of
 * their own because of their terminators. When the stored type and the requested type differ,
 * ConvertData builds a new block. A value that already has a type keeps it when a typed setter
 * runs: the input is converted to fit.
 */
#include "engine/foundation/NEVVariant.h"

#include "engine/foundation/NEVExcept.h"
#include "platform/AnsiCodePage.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Allocates through the engine's memory manager and wraps the result at once, so the block is
// freed if a later step raises. An engine exception from the allocation is replaced by error
// 30054.
TNEVMemPtr NewBlock(int32_t size) {
    try {
        return TNEVMemPtr(static_cast<uint8_t*>(NEVMemoryManager().GetMem(static_cast<uint64_t>(size))));
    } catch (const ENEVException&) {
        NEVRaise(30054, "Cannot copy data into new memory");
    }
}

[[noreturn]] void ValueIsNull() { NEVRaise(30016, "Value is Null"); }

}  // namespace

TNEVVariant::TNEVVariant(TNEVBaseFieldType dataType) : FDataType(dataType) {}

TNEVVariant::~TNEVVariant() { ReleaseData(); }

// Leaves FDataType and FIsNull alone, so callers set those themselves. Until they do, the value
// still reads as null because IsNull also tests FPData. Linked bytes are merely forgotten, since
// their owner frees them.
void TNEVVariant::ReleaseData() {
    if (FPData != nullptr && !FIsDataLinked) TNEVMemDeleter{}(FPData);
    FPData = nullptr;
    FDataSize = 0;
    FIsDataLinked = false;
}

// The old bytes are released first, so `data` must be a separate block and not the current one. A
// null `data`, as a conversion may return, makes the value null with size 0 but still gives it the
// new type.
void TNEVVariant::TakeData(TNEVMemPtr data, int32_t size, TNEVBaseFieldType dataType) {
    ReleaseData();
    FDataType = dataType;
    FPData = data.release();
    FDataSize = FPData != nullptr ? size : 0;
    FIsNull = FPData == nullptr;
}

void TNEVVariant::Clear(TNEVBaseFieldType dataType) {
    ReleaseData();
    FDataType = dataType;
    FIsNull = true;
}

// Because the bytes and FDataSize survive, a later setter of the same type and size can overwrite
// the owned block without allocating again.
void TNEVVariant::SetNull(TNEVBaseFieldType dataType) {
    FDataType = dataType;
    FIsNull = true;
}

void TNEVVariant::SetData(const void* buffer, int32_t size, TNEVBaseFieldType dataType, bool copyDataFlag) {
    if (buffer == nullptr || size <= 0) {
        Clear(dataType);
        return;
    }
    // Linking stores only the address: `buffer` has to outlive the link. The flag is set after
    // ReleaseData, which would otherwise reset it to false.
    if (!copyDataFlag) {
        ReleaseData();
        FPData = static_cast<uint8_t*>(const_cast<void*>(buffer));
        FIsDataLinked = true;
    } else if (FPData != nullptr && !FIsDataLinked && FDataSize == size) {
        // Reuses the owned block, so pData() keeps its address. memmove is needed because `buffer`
        // may overlap the block, and nothing is copied when both are the same address.
        if (FPData != buffer) std::memmove(FPData, buffer, static_cast<size_t>(size));
    } else {
        // The new block is filled before the old one is released. That order lets `buffer` point
        // into the current block, and leaves the value as it was if the allocation raises.
        TNEVMemPtr block = NewBlock(size);
        std::memcpy(block.get(), buffer, static_cast<size_t>(size));
        ReleaseData();
        FPData = block.release();
    }
    FDataSize = size;
    FDataType = dataType;
    FIsNull = false;
}

void TNEVVariant::Assign(const TNEVVariant& source, bool copyDataFlag) {
    if (&source == this) return;
    // Tests the pointer rather than IsNull(), so bytes that a SetNull left behind in the source
    // are taken over too.
    if (source.FPData == nullptr) {
        Clear(source.FDataType);
        return;
    }
    SetData(source.FPData, source.FDataSize, source.FDataType, copyDataFlag);
    // SetData has just marked the value as not null, so the source's flag must be copied after it.
    // In the other order a null source with leftover bytes would turn into a real value here.
    FIsNull = source.FIsNull;
}

bool TNEVVariant::CopyDataToAddress(void* buffer, int32_t maxSize) const {
    if (IsNull()) return false;
    // A string of at most one byte has no room for text beside its terminator and counts as empty,
    // hence as null.
    if (IsStringType(FDataType) && FDataSize <= 1) return false;
    if (maxSize != -1 && FDataSize > maxSize) NEVRaise(20056, "Buffer size exceeded");
    std::memcpy(buffer, FPData, static_cast<size_t>(FDataSize));
    return true;
}

// Asking for the current type returns at once, even for a null value, whose leftover bytes then
// stay. Otherwise a null value is cleared to the new type.
void TNEVVariant::Cast(TNEVBaseFieldType newDataType) {
    if (newDataType == FDataType) return;
    if (IsNull()) {
        Clear(newDataType);
        return;
    }
    int32_t size = 0;
    // The conversion finishes before TakeData touches any member, which is why an exception leaves
    // the old value intact.
    TNEVMemPtr converted = ConvertData(FPData, FDataSize, FDataType, newDataType, size);
    TakeData(std::move(converted), size, newDataType);
}

void TNEVVariant::SetDataType(TNEVBaseFieldType dataType) {
    // Null is handled here and not left to Cast, because Cast returns early on an equal type and
    // would keep the bytes.
    if (IsNull()) {
        Clear(dataType);
        return;
    }
    try {
        Cast(dataType);
    } catch (const ENEVException&) {
        Clear(dataType);
    }
}

// Works from FDataSize and does not look for a zero: 10 bytes of wide text give 10 / 2 - 1 = 4
// characters, 5 bytes of ANSI text give 5 - 1 = 4.
int32_t TNEVVariant::StrLen() const {
    if (IsNull() || !IsStringType(FDataType)) return -1;
    return IsWideStringType(FDataType) ? FDataSize / 2 - 1 : FDataSize - 1;
}

// ---------------------------------------------------------------------------
// Typed accessors

void TNEVVariant::SetFixed(TNEVBaseFieldType type, const void* value, int32_t size) {
    // 1. Owned bytes of the same type are overwritten in place.
    if (FDataType == type && FPData != nullptr && !FIsDataLinked && FDataSize == size) {
        // Linked bytes never reach this copy, since the condition requires an owned block. Writing
        // through a link would change the owner's memory.
        std::memcpy(FPData, value, static_cast<size_t>(size));
        FIsNull = false;
        return;
    }
    // 2. Anything else is released; an untyped value takes the setter's type.
    ReleaseData();
    // The type is adopted only when there is none yet. A bftDouble value given SetAsInteger(5)
    // stays bftDouble and takes the converted 5 in the branch below.
    if (FDataType == bftUnknown) FDataType = type;
    // 4. Stored as it is, or converted to the value's own type.
    if (FDataType == type) {
        TNEVMemPtr block = NewBlock(size);
        std::memcpy(block.get(), value, static_cast<size_t>(size));
        TakeData(std::move(block), size, type);
    } else {
        int32_t outSize = 0;
        // The old bytes are already gone at this point, so if the conversion raises, the value is
        // left null with its type unchanged.
        TNEVMemPtr converted = ConvertData(value, size, type, FDataType, outSize);
        TakeData(std::move(converted), outSize, FDataType);
    }
}

// Reads exactly `size` bytes into `value`, so `size` must match the C++ type behind `type`. Bytes
// of the same type but too short are not read directly; they go through ConvertData like a foreign
// type.
void TNEVVariant::GetFixed(TNEVBaseFieldType type, void* value, int32_t size) const {
    if (IsNull()) ValueIsNull();
    if (FDataType == type && FDataSize >= size) {
        std::memcpy(value, FPData, static_cast<size_t>(size));
        return;
    }
    int32_t outSize = 0;
    TNEVMemPtr converted = ConvertData(FPData, FDataSize, FDataType, type, outSize);
    // Both a missing result and one shorter than the caller's variable are refused, because the
    // copy below reads `size` bytes from it.
    if (converted == nullptr || outSize < size)
        NEVRaise(30761, "Cannot cast from '%s' to '%s'", BaseFieldTypeName(FDataType), BaseFieldTypeName(type));
    std::memcpy(value, converted.get(), static_cast<size_t>(size));
}

// Generates a getter and setter pair for one C++ type. The storage type passed along decides the
// conversion, so pairs may share a C++ type.
#define NEV_FIXED_ACCESSOR(Name, CType, Type)                   \
    CType TNEVVariant::As##Name() const {                       \
        CType v{};                                              \
        GetFixed(Type, &v, sizeof v);                           \
        return v;                                               \
    }                                                           \
    void TNEVVariant::SetAs##Name(CType value) { SetFixed(Type, &value, sizeof value); }

// NEVDate, NEVTime and Integer all use int32_t, and Double and Currency both use double; only the
// storage type in the last column keeps them apart.
NEV_FIXED_ACCESSOR(Shortint, int8_t, bftSignedInt8)
NEV_FIXED_ACCESSOR(Smallint, int16_t, bftSignedInt16)
NEV_FIXED_ACCESSOR(Integer, int32_t, bftSignedInt32)
NEV_FIXED_ACCESSOR(Int64, int64_t, bftSignedInt64)
NEV_FIXED_ACCESSOR(Byte, uint8_t, bftUnsignedInt8)
NEV_FIXED_ACCESSOR(Word, uint16_t, bftUnsignedInt16)
NEV_FIXED_ACCESSOR(Cardinal, uint32_t, bftUnsignedInt32)
NEV_FIXED_ACCESSOR(Single, float, bftSingle)
NEV_FIXED_ACCESSOR(Double, double, bftDouble)
NEV_FIXED_ACCESSOR(NEVDate, int32_t, bftDate)
NEV_FIXED_ACCESSOR(NEVTime, int32_t, bftTime)
NEV_FIXED_ACCESSOR(Currency, double, bftCurrency)
#undef NEV_FIXED_ACCESSOR

long double TNEVVariant::AsExtended() const {
    // The stored form is 10 bytes whatever the size of long double on the platform, so the value
    // goes through LoadExtended and StoreExtended instead of a plain memory copy.
    uint8_t bytes[10];
    GetFixed(bftExtended, bytes, 10);
    return LoadExtended(bytes);
}

void TNEVVariant::SetAsExtended(long double value) {
    uint8_t bytes[10];
    StoreExtended(bytes, value);
    SetFixed(bftExtended, bytes, 10);
}

TNEVDateTime TNEVVariant::AsNEVDateTime() const {
    TNEVDateTime v;
    GetFixed(bftDateTime, &v, sizeof v);
    return v;
}

void TNEVVariant::SetAsNEVDateTime(const TNEVDateTime& value) { SetFixed(bftDateTime, &value, sizeof value); }

double TNEVVariant::AsTDate() const { return NEVDateToDateTime(AsNEVDate()); }
void TNEVVariant::SetAsTDate(double value) { SetAsNEVDate(DateTimeToNEVDate(value)); }
double TNEVVariant::AsTTime() const { return NEVTimeToDateTime(AsNEVTime()); }
double TNEVVariant::AsTDateTime() const { return NEVDateTimeToDateTime(AsNEVDateTime()); }
void TNEVVariant::SetAsTDateTime(double value) { SetAsNEVDateTime(DateTimeToNEVDateTime(value)); }

bool TNEVVariant::AsBoolean() const {
    int16_t v = 0;
    GetFixed(bftLogical, &v, sizeof v);
    return v != 0;
}

void TNEVVariant::SetAsBoolean(bool value) {
    // True is stored as -1, all 16 bits set, while AsBoolean accepts any non-zero value as true.
    const int16_t v = value ? -1 : 0;
    SetFixed(bftLogical, &v, sizeof v);
}

std::string TNEVVariant::AsAnsiString() const {
    if (IsNull()) return {};
    if (FDataType == bftVarchar) {
        const char* p = reinterpret_cast<const char*>(FPData);
        // The search is bounded by FDataSize, so text without a terminator is not read past its
        // end. A 21-byte buffer that holds "Bob" and a zero gives 3 characters.
        const void* zero = std::memchr(p, 0, static_cast<size_t>(FDataSize));
        return std::string(p, zero != nullptr ? static_cast<const char*>(zero) - p : FDataSize);
    }
    // Blob text may contain zeros, so its length comes from the size and not from a search. The
    // last byte is left out: 5 stored bytes give 4 characters.
    if (FDataType == bftBlob) return std::string(reinterpret_cast<const char*>(FPData), static_cast<size_t>(FDataSize - 1));
    int32_t size = 0;
    TNEVMemPtr converted = ConvertData(FPData, FDataSize, FDataType, bftVarchar, size);
    if (converted == nullptr) return {};
    const char* p = reinterpret_cast<const char*>(converted.get());
    const void* zero = std::memchr(p, 0, static_cast<size_t>(size));
    return std::string(p, zero != nullptr ? static_cast<const char*>(zero) - p : size);
}

std::u16string TNEVVariant::AsWideString() const {
    if (IsNull()) return {};
    const uint8_t* p = FPData;
    int32_t size = FDataSize;
    // Declared outside the branch so that the converted block lives as long as `p` points into it.
    TNEVMemPtr converted;
    if (FDataType != bftWideVarchar) {
        converted = ConvertData(FPData, FDataSize, FDataType, bftWideVarchar, size);
        p = converted.get();
        if (p == nullptr) return {};
    }
    // Copying into a u16string avoids reading FPData as char16_t, which a linked record buffer may
    // not be aligned for. The text then ends at its first zero.
    std::u16string text(static_cast<size_t>(size) / 2, u'\0');
    std::memcpy(text.data(), p, text.size() * 2);
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos) text.resize(zero);
    return text;
}

void TNEVVariant::SetAsAnsiString(const std::string& value) {
    ReleaseData();
    if (FDataType == bftUnknown) FDataType = bftVarchar;
    FIsNull = true;
    if (value.empty()) return;  // the engine does not tell an empty string from null
    // The cap keeps length + 1, the size with terminator, within int32_t. Longer text is cut
    // there.
    const auto length = static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX - 2));
    if (FDataType == bftVarchar) {
        const int32_t size = GetDataSize(bftVarchar, length);
        TNEVMemPtr block = NewBlock(size);
        std::memcpy(block.get(), value.data(), static_cast<size_t>(length));
        block.get()[length] = 0;
        TakeData(std::move(block), size, bftVarchar);
    } else {
        int32_t size = 0;
        // The source size includes the terminator that c_str() guarantees. The value was made null
        // above, so a failing conversion leaves it null.
        TNEVMemPtr converted = ConvertData(value.c_str(), length + 1, bftVarchar, FDataType, size);
        TakeData(std::move(converted), size, FDataType);
    }
}

void TNEVVariant::SetAsWideString(const std::u16string& value) {
    ReleaseData();
    if (FDataType == bftUnknown) FDataType = bftWideVarchar;
    FIsNull = true;
    if (value.empty()) return;
    // The cap allows for two bytes per character plus the terminator: at most 1073741821
    // characters, and (1073741821 + 1) * 2 = 2147483644 still fits int32_t.
    const auto length = static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX / 2 - 2));
    const int32_t size = GetDataSize(bftWideVarchar, length);
    if (FDataType == bftWideVarchar) {
        TNEVMemPtr block = NewBlock(size);
        std::memcpy(block.get(), value.data(), static_cast<size_t>(length) * 2);
        std::memset(block.get() + static_cast<size_t>(length) * 2, 0, 2);
        TakeData(std::move(block), size, bftWideVarchar);
    } else {
        int32_t outSize = 0;
        TNEVMemPtr converted = ConvertData(value.c_str(), size, bftWideVarchar, FDataType, outSize);
        TakeData(std::move(converted), outSize, FDataType);
    }
}

// Every floating type leaves as varDouble, so an extended value is narrowed to double and a
// currency value is no longer marked as currency. Dates and times share varDate.
TNEVPlatformVariant TNEVVariant::AsVariant() const {
    TNEVPlatformVariant v;
    if (IsNull()) {
        v.VType = TNEVPlatformVariant::varNull;
        return v;
    }
    switch (FDataType) {
        case bftChar:
        case bftVarchar:
        case bftBlob: v.VType = TNEVPlatformVariant::varString, v.AnsiText = AsAnsiString(); break;
        case bftWideChar:
        case bftWideVarchar: v.VType = TNEVPlatformVariant::varUString, v.WideText = AsWideString(); break;
        case bftSignedInt8: v.VType = TNEVPlatformVariant::varShortInt, v.Integer = AsShortint(); break;
        case bftSignedInt16: v.VType = TNEVPlatformVariant::varSmallint, v.Integer = AsSmallint(); break;
        case bftSignedInt32: v.VType = TNEVPlatformVariant::varInteger, v.Integer = AsInteger(); break;
        case bftSignedInt64: v.VType = TNEVPlatformVariant::varInt64, v.Integer = AsInt64(); break;
        case bftUnsignedInt8: v.VType = TNEVPlatformVariant::varByte, v.Integer = AsByte(); break;
        case bftUnsignedInt16: v.VType = TNEVPlatformVariant::varWord, v.Integer = AsWord(); break;
        case bftUnsignedInt32: v.VType = TNEVPlatformVariant::varLongWord, v.Integer = AsCardinal(); break;
        case bftSingle:
        case bftDouble:
        case bftExtended:
        case bftCurrency: v.VType = TNEVPlatformVariant::varDouble, v.Float = AsDouble(); break;
        case bftDate: v.VType = TNEVPlatformVariant::varDate, v.Float = AsTDate(); break;
        case bftTime: v.VType = TNEVPlatformVariant::varDate, v.Float = AsTTime(); break;
        case bftDateTime: v.VType = TNEVPlatformVariant::varDate, v.Float = AsTDateTime(); break;
        case bftLogical: v.VType = TNEVPlatformVariant::varBoolean, v.Integer = AsBoolean() ? 1 : 0; break;
        default: NEVRaise(30114, "Unsupported Variant Type %s", BaseFieldTypeName(FDataType));
    }
    return v;
}

// VType only selects the setter. The value's own type still wins when it has one, so a varInteger
// given to a bftVarchar value is stored as text.
void TNEVVariant::SetAsVariant(const TNEVPlatformVariant& v) {
    using V = TNEVPlatformVariant;
    switch (v.VType) {
        case V::varEmpty:
        // Keeps the current type, so a typed field stays typed when it is set to null.
        case V::varNull: Clear(FDataType); break;
        case V::varSmallint: SetAsSmallint(static_cast<int16_t>(v.Integer)); break;
        case V::varInteger: SetAsInteger(static_cast<int32_t>(v.Integer)); break;
        case V::varSingle: SetAsSingle(static_cast<float>(v.Float)); break;
        case V::varDouble: SetAsDouble(v.Float); break;
        case V::varCurrency: SetAsCurrency(v.Float); break;
        case V::varDate: SetAsTDateTime(v.Float); break;
        case V::varOleStr:
        case V::varUString: SetAsWideString(v.WideText); break;
        case V::varBoolean: SetAsBoolean(v.Integer != 0); break;
        case V::varShortInt: SetAsShortint(static_cast<int8_t>(v.Integer)); break;
        case V::varByte: SetAsByte(static_cast<uint8_t>(v.Integer)); break;
        case V::varWord: SetAsWord(static_cast<uint16_t>(v.Integer)); break;
        case V::varLongWord: SetAsCardinal(static_cast<uint32_t>(v.Integer)); break;
        case V::varInt64: SetAsInt64(v.Integer); break;
        case V::varString: SetAsAnsiString(v.AnsiText); break;
        default: NEVRaise(30113, "Unsupported Variant Type %s", std::to_string(v.VType));
    }
}

// ---------------------------------------------------------------------------
// Comparison, reduction, stored form

TNEVCompareResult TNEVVariant::Compare(const TNEVVariant& value, const TNEVVariantCompare& how) const {
    // With PartialKey the limit is the length of the right operand: a search value "Smi" compares
    // 3 characters. A null or non-string right operand gives -1, the same as no limit.
    const TNEVCompareResult r =
        CompareData(FPData, value.FPData, FDataType, value.FDataType,
                    {.IsNull1 = IsNull(), .IsNull2 = value.IsNull(), .CaseInsensitive = how.CaseInsensitive},
                    how.PartialKey ? value.StrLen() : -1, kUserDefaultLocale, FDataSize, value.FDataSize);
    // Without this logic the three null results fold into an ordinary order, which sorting needs:
    // null is lower than any value and equal to another null.
    if (how.TrueFalseNullLogic) return r;
    switch (r) {
        case cmprLeftNull: return cmprLower;
        case cmprRightNull: return cmprGreater;
        case cmprBothNull: return cmprEqual;
        default: return r;
    }
}

void TNEVVariant::TryToReduceWideStringToAnsiString() {
    if (IsNull() || !IsWideStringType(FDataType)) return;
    const std::u16string text = AsWideString();
    if (!platform::IsAnsiRepresentable(text)) return;
    const std::string ansi = platform::Utf16ToAnsi(text);
    // The check above is backed by a full round trip, and any difference leaves the value wide.
    // Only text that comes back identical is replaced.
    if (platform::AnsiToUtf16(ansi) != text) return;
    SetData(ansi.c_str(), static_cast<int32_t>(ansi.size() + 1), bftVarchar, true);
}

void TNEVVariant::SaveToStream(TNEVStream& stream, int32_t nativeErrorCode) const {
    // A null value is these two bytes and nothing more, so LoadFromStream must stop after them as
    // well.
    const uint8_t head[2] = {FDataType, static_cast<uint8_t>(IsNull() ? 0xFF : 0x00)};
    stream.WriteBufferExact(head, 2, nativeErrorCode);
    if (IsNull()) return;
    // Written byte by byte, lowest first, so the form does not depend on the machine: 300 is
    // stored as 2C 01 00 00.
    const uint8_t size[4] = {static_cast<uint8_t>(FDataSize), static_cast<uint8_t>(FDataSize >> 8),
                             static_cast<uint8_t>(FDataSize >> 16), static_cast<uint8_t>(FDataSize >> 24)};
    stream.WriteBufferExact(size, 4, nativeErrorCode);
    stream.WriteBufferExact(FPData, FDataSize, nativeErrorCode);
}

void TNEVVariant::LoadFromStream(TNEVStream& stream, int32_t nativeErrorCode) {
    uint8_t head[2];
    stream.ReadBufferExact(head, 2, nativeErrorCode);
    // Checked before the cast and before Clear, so an unknown type number raises while the old
    // value is still in place.
    if (head[0] > kLastBaseFieldType) NEVRaise(nativeErrorCode, "Invalid data type = %d", head[0]);
    const auto type = static_cast<TNEVBaseFieldType>(head[0]);
    // From here on the old value is gone. If a later read raises, the result is a null of the
    // loaded type.
    Clear(type);
    if (head[1] != 0) return;
    uint8_t sizeBytes[4];
    stream.ReadBufferExact(sizeBytes, 4, nativeErrorCode);
    const int32_t size = static_cast<int32_t>(static_cast<uint32_t>(sizeBytes[0]) | static_cast<uint32_t>(sizeBytes[1]) << 8 |
                                              static_cast<uint32_t>(sizeBytes[2]) << 16 |
                                              static_cast<uint32_t>(sizeBytes[3]) << 24);
    // The size comes from the file: it must fit in what the stream holds
    // before a block is made for it.
    const int64_t position = stream.GetPosition();
    const int64_t left = stream.GetSize() - position;
    // A stored size of 2^31 or more turns negative in int32_t, which the first test catches. The
    // second compares with the bytes left after the size field.
    if (size < 0 || size > left)
        NEVRaise(nativeErrorCode, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                 position, stream.GetSize(), size, std::max<int64_t>(std::min<int64_t>(left, size), 0));
    if (size == 0) return;  // no bytes: null by the invariant
    TNEVMemPtr block = NewBlock(size);
    // Read into a local block first, so a failed read frees it and never leaves half-filled bytes
    // in the value.
    stream.ReadBufferExact(block.get(), size, nativeErrorCode);
    TakeData(std::move(block), size, type);
}
