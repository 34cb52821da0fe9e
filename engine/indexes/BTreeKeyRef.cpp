/*
 * Sizes the part list and the key buffers of a key, and gives references an order that can
 * separate entries with equal keys.
 */
#include "engine/indexes/BTreeKeyRef.h"

#include <algorithm>
#include <cstring>

void TNEVBTreeKeyRef::SetPartCount(int32_t value) { Parts.resize(size_t(std::max(value, 0))); }

// At least one byte is requested even while the key size is 0.
TNEVMemPtr TNEVBTreeKeyRef::AllocShortKeyBuffer() const { return NEVAllocBuffer(uint64_t(std::max(FShortKeySize, 1))); }

TNEVMemPtr TNEVBTreeKeyRef::AllocFullKeyBuffer() const { return NEVAllocBuffer(uint64_t(std::max(FFullKeySize, 1))); }

int TNEVBTreeKeyRef::CompareReferences(const uint8_t* reference1, const uint8_t* reference2, int32_t size) {
    // Record ids are compared as numbers: on a little-endian machine page 256 starts with byte 0
    // and page 1 with byte 1, so a byte-wise order would put 256 first.
    if (size == 6) {
        int32_t page1, page2;
        uint16_t item1, item2;
        std::memcpy(&page1, reference1, 4);
        std::memcpy(&page2, reference2, 4);
        if (page1 != page2) return page1 < page2 ? -1 : 1;
        std::memcpy(&item1, reference1 + 4, 2);
        std::memcpy(&item2, reference2 + 4, 2);
        if (item1 != item2) return item1 < item2 ? -1 : 1;
        return 0;
    }
    for (int32_t i = 0; i < size; ++i)
        if (reference1[i] != reference2[i]) return reference1[i] < reference2[i] ? -1 : 1;
    return 0;
}
