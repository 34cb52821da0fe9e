/*
 * Describes a key of one signed 4-byte number and orders two such keys by value.
 */
#include "engine/indexes/PageKeyRef.h"

#include <cstring>

TNEVPageKeyRef::TNEVPageKeyRef() {
    SetPartCount(1);
    TNEVKeyPart& part = Parts[0];
    part.ShortSize = 4;
    part.FullSize = 4;
    part.DataType = bftSignedInt32;
    FShortKeySize = 4;
    FFullKeySize = 4;
    FReferenceSize = 2;
    FCompareFieldCount = 1;
}

int TNEVPageKeyRef::CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t*, const uint8_t*, int32_t,
                                     bool) {
    // The short key already holds the whole number, so a tie is final and the references are not
    // needed.
    return CompareFullKeys(key1, key2);
}

int TNEVPageKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
    int32_t a, b;
    std::memcpy(&a, key1, 4);
    std::memcpy(&b, key2, 4);
    // Comparing instead of subtracting avoids overflow between distant values.
    return a < b ? -1 : (a > b ? 1 : 0);
}
