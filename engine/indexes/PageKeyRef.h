#pragma once
// TNEVPageKeyRef: the key of the page indexes. One 4-byte part without null
// flag, the page number, compared as a signed integer; the reference is a
// 16-bit value (a record count or a byte count).

#include "engine/indexes/RecordKeyRef.h"

class TNEVPageKeyRef : public TNEVRecordKeyRef {
public:
    TNEVPageKeyRef();

    int CompareShortKeys(const uint8_t* key1, const uint8_t* key2, const uint8_t* reference2,
                         const uint8_t* reference1, int32_t sessionID, bool mayUseFullKeys) override;
    int CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
};
