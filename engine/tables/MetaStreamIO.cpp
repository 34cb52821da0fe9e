/*
 * Reads and writes the primitive items of the metadata stream: integers, booleans and short
 * strings. Integers are assembled byte by byte, least significant first, so the stored form does
 * not depend on the machine's byte order. Each call passes its error code down to the exact-length
 * stream operation.
 */
#include "engine/tables/MetaStreamIO.h"

#include <cstring>

uint8_t NEVReadUInt8(TNEVStream& stream, int32_t errorCode) {
    uint8_t value = 0;
    stream.ReadBufferExact(&value, 1, errorCode);
    return value;
}

int32_t NEVReadInt32(TNEVStream& stream, int32_t errorCode) {
    uint8_t bytes[4];
    stream.ReadBufferExact(bytes, 4, errorCode);
    // Each byte is widened to unsigned before shifting, so a high top byte cannot overflow a
    // signed int. Bytes 2C 01 00 00 give 44 + 256 = 300.
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

int64_t NEVReadInt64(TNEVStream& stream, int32_t errorCode) {
    uint8_t bytes[8];
    stream.ReadBufferExact(bytes, 8, errorCode);
    uint64_t value = 0;
    // Starts at the last byte because it is the most significant one.
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
    return int64_t(value);
}

bool NEVReadBool(TNEVStream& stream, int32_t errorCode) { return NEVReadUInt8(stream, errorCode) != 0; }

std::string NEVReadChars(TNEVStream& stream, int32_t length, int32_t errorCode) {
    // A zero or negative length yields an empty string and leaves the stream position alone.
    std::string text(size_t(length > 0 ? length : 0), '\0');
    if (!text.empty()) stream.ReadBufferExact(text.data(), int64_t(text.size()), errorCode);
    return text;
}

void NEVWriteUInt8(TNEVStream& stream, uint8_t value, int32_t errorCode) {
    stream.WriteBufferExact(&value, 1, errorCode);
}

void NEVWriteInt32(TNEVStream& stream, int32_t value, int32_t errorCode) {
    const uint32_t v = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    stream.WriteBufferExact(bytes, 4, errorCode);
}

void NEVWriteInt64(TNEVStream& stream, int64_t value, int32_t errorCode) {
    uint8_t bytes[8];
    uint64_t v = uint64_t(value);
    for (uint8_t& byte : bytes) {
        byte = uint8_t(v);
        v >>= 8;
    }
    stream.WriteBufferExact(bytes, 8, errorCode);
}

void NEVWriteBool(TNEVStream& stream, bool value, int32_t errorCode) {
    // True is stored as 0xFF, while NEVReadBool accepts every nonzero byte as true.
    NEVWriteUInt8(stream, value ? 0xFF : 0x00, errorCode);
}

void NEVWriteChars(TNEVStream& stream, const std::string& text, int32_t errorCode) {
    if (!text.empty()) stream.WriteBufferExact(text.data(), int64_t(text.size()), errorCode);
}

std::string NEVReadShortString(TNEVStream& stream, int32_t errorCode) {
    const uint8_t length = NEVReadUInt8(stream, errorCode);
    return NEVReadChars(stream, length, errorCode);
}

void NEVWriteShortString(TNEVStream& stream, const std::string& text, int32_t errorCode) {
    // The length byte must describe the text actually written. Without the cut, 300 characters
    // would store 300 - 256 = 44 as the length and the reader would lose its place.
    const std::string cut = NEVShortString(text);
    NEVWriteUInt8(stream, uint8_t(cut.size()), errorCode);
    NEVWriteChars(stream, cut, errorCode);
}

std::string NEVShortString(std::string text) {
    if (text.size() > 255) text.resize(255);
    return text;
}
