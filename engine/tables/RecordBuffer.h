#pragma once
// The null bitmap at the start of every record buffer (memory and disk
// form): ceil(FieldCount / 8) bytes; bit (i mod 8) of byte (i div 8),
// least significant first, belongs to field i; a set bit means null.
// A fresh memory record buffer has every bitmap byte 0xFF (the unused high
// bits of the last byte included) and every data byte 0.

#include <cstdint>

inline bool NEVIsFieldNull(const uint8_t* recordBuffer, int32_t fieldNo) {
    return (recordBuffer[fieldNo / 8] >> (fieldNo % 8)) & 1;
}

inline void NEVSetFieldNull(uint8_t* recordBuffer, int32_t fieldNo, bool isNull) {
    const uint8_t mask = uint8_t(1u << (fieldNo % 8));
    recordBuffer[fieldNo / 8] = isNull ? uint8_t(recordBuffer[fieldNo / 8] | mask)
                                       : uint8_t(recordBuffer[fieldNo / 8] & ~mask);
}
