#pragma once
// Reading and writing the items of a table's metadata stream: little-endian
// integers, booleans stored as 0x00 / 0xFF (any non-zero byte reads as true),
// and the short-string forms (a length byte then that many ANSI bytes).
//
// Every item goes through the exact stream operations, so a stream that ends
// early raises "Cannot read from stream. ..." with the native error code the
// caller gives for that item.

#include <cstdint>
#include <string>

#include "engine/foundation/NEVStream.h"

uint8_t NEVReadUInt8(TNEVStream& stream, int32_t errorCode);
int32_t NEVReadInt32(TNEVStream& stream, int32_t errorCode);
int64_t NEVReadInt64(TNEVStream& stream, int32_t errorCode);
bool NEVReadBool(TNEVStream& stream, int32_t errorCode);
// `length` bytes as a string.
std::string NEVReadChars(TNEVStream& stream, int32_t length, int32_t errorCode);

void NEVWriteUInt8(TNEVStream& stream, uint8_t value, int32_t errorCode);
void NEVWriteInt32(TNEVStream& stream, int32_t value, int32_t errorCode);
void NEVWriteInt64(TNEVStream& stream, int64_t value, int32_t errorCode);
void NEVWriteBool(TNEVStream& stream, bool value, int32_t errorCode);
void NEVWriteChars(TNEVStream& stream, const std::string& text, int32_t errorCode);

// Short string: 8-bit length n, then n bytes (n <= 255).
std::string NEVReadShortString(TNEVStream& stream, int32_t errorCode);
void NEVWriteShortString(TNEVStream& stream, const std::string& text, int32_t errorCode);

// A short string cut to its 255 characters.
std::string NEVShortString(std::string text);
