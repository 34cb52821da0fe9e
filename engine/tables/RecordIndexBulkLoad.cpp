#include "engine/tables/RecordIndexBulkLoad.h"

#include <algorithm>
#include <cstring>

#include "engine/indexes/BTreeBulkBuilder.h"
#include "engine/tables/RecordIndex.h"

namespace {

constexpr int32_t kRecordIdSize = 6;
static_assert(sizeof(TNEVPageItemID) == kRecordIdSize);

using TNEVIntegerKeyType = TNEVBTreeKeyRef::TNEVIntegerKeyType;

template <typename T>
int64_t DecodedValue(const uint8_t* value) {
    T decoded;
    std::memcpy(&decoded, value, sizeof decoded);
    return int64_t(decoded);
}

// The key of one integer part as one number in the tree's order: a null (a
// non-zero flag byte) below every value, the whole order negated for a
// descending part. Values have at most 32 bits, so the result lies within
// +-2^33.
int64_t IntegerKeyOrder(TNEVIntegerKeyType type, bool descending, const uint8_t* key) {
    int64_t order = -(int64_t(1) << 33);
    if (key[0] == 0) {
        switch (type) {
            case TNEVIntegerKeyType::Int8: order = DecodedValue<int8_t>(key + 1); break;
            case TNEVIntegerKeyType::UInt8: order = DecodedValue<uint8_t>(key + 1); break;
            case TNEVIntegerKeyType::Int16: order = DecodedValue<int16_t>(key + 1); break;
            case TNEVIntegerKeyType::UInt16: order = DecodedValue<uint16_t>(key + 1); break;
            case TNEVIntegerKeyType::Int32: order = DecodedValue<int32_t>(key + 1); break;
            case TNEVIntegerKeyType::UInt32: order = DecodedValue<uint32_t>(key + 1); break;
            case TNEVIntegerKeyType::None: break;
        }
    }
    return descending ? -order : order;
}

// A record id in the order of CompareReferences: page number (signed), then
// item; within +-2^47.
int64_t RecordIdOrder(const TNEVPageItemID& recordID) {
    return int64_t(recordID.PageNo) * 65536 + int64_t(recordID.PageItemNo);
}

}  // namespace

// Keys of one integer part sort by their prefix alone (key order, then
// record id, both made unsigned); others compare their entries.
TNEVRecordIndexBulkLoad::TNEVRecordIndexBulkLoad(TNEVBTreeRecordIndex& index, bool encrypt)
    : LIndex(index),
      FShortKeySize(index.KeyRef().ShortKeySize()),
      FFullKeySize(index.KeyRef().FullKeySize()),
      FHasCutParts(index.KeyRef().ShortKeySize() != index.KeyRef().FullKeySize()),
      FIntegerType(index.KeyRef().SingleIntegerType()),
      FSorter(FIntegerType != TNEVIntegerKeyType::None
                  ? TNEVBulkKeySorter::TNEVCompare()
                  : TNEVBulkKeySorter::TNEVCompare(
                        [this](const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) {
                            return Compare(a, aSize, b, bSize);
                        }),
              encrypt) {
    FEntry.resize(size_t(FShortKeySize + kRecordIdSize + FFullKeySize));
    FFullKey1.resize(size_t(std::max(FFullKeySize, 1)));
    FFullKey2.resize(size_t(std::max(FFullKeySize, 1)));
}

TNEVRecordIndexBulkLoad::~TNEVRecordIndexBulkLoad() = default;

void TNEVRecordIndexBulkLoad::Add(const uint8_t* recordBuffer, const TNEVPageItemID& recordID) {
    TNEVRecordKeyRef& keyRef = LIndex.KeyRef();
    uint8_t* entry = FEntry.data();
    keyRef.MakeShortKeyFromRecordBuffer(recordBuffer, entry);
    std::memcpy(entry + FShortKeySize, &recordID, kRecordIdSize);
    size_t size = size_t(FShortKeySize + kRecordIdSize);
    if (FHasCutParts && keyRef.NeedsFullKey(entry)) {
        uint8_t* full = entry + size;
        keyRef.MakeFullKeyFromRecordBuffer(recordBuffer, full);
        size_t used = size_t(FFullKeySize);
        while (used > 0 && full[used - 1] == 0) --used;
        size += used;
    }
    TNEVBulkKeySorter::TNEVOrderPrefix prefix;
    if (FIntegerType != TNEVIntegerKeyType::None) {
        prefix.High = uint64_t(IntegerKeyOrder(FIntegerType, keyRef.SingleIntegerDescending(), entry) +
                               (int64_t(1) << 34));
        prefix.Low = uint64_t(RecordIdOrder(recordID) + (int64_t(1) << 48));
    }
    FSorter.Add(entry, size, prefix);
}

void TNEVRecordIndexBulkLoad::FullKeyOf(const uint8_t* entry, size_t size, uint8_t* out) const {
    const size_t stored = size - size_t(FShortKeySize + kRecordIdSize);
    if (stored == 0 && !LIndex.KeyRef().NeedsFullKey(entry)) {
        LIndex.KeyRef().MakeFullKeyFromShortKey(entry, out);
        return;
    }
    std::memcpy(out, entry + FShortKeySize + kRecordIdSize, stored);
    std::memset(out + stored, 0, size_t(FFullKeySize) - stored);
}

int TNEVRecordIndexBulkLoad::Compare(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize) {
    TNEVRecordKeyRef& keyRef = LIndex.KeyRef();
    int result = 0;
    if (FHasCutParts) {
        // The full keys are made only when a tie of cut values asks for them.
        struct Pair {
            const TNEVRecordIndexBulkLoad* Load;
            const uint8_t *A, *B;
            size_t ASize, BSize;
            uint8_t *Full1, *Full2;
        } pair{this, a, b, aSize, bSize, FFullKey1.data(), FFullKey2.data()};
        result = keyRef.CompareShortKeysGivenFullKeys(
            a, b,
            [](void* context, const uint8_t*& full1, const uint8_t*& full2) {
                const Pair& p = *static_cast<const Pair*>(context);
                p.Load->FullKeyOf(p.A, p.ASize, p.Full1);
                p.Load->FullKeyOf(p.B, p.BSize, p.Full2);
                full1 = p.Full1;
                full2 = p.Full2;
            },
            &pair);
    } else {
        result = keyRef.CompareShortKeys(a, b, nullptr, nullptr, 0, false);
    }
    if (result != 0) return result;
    return TNEVBTreeKeyRef::CompareReferences(a + FShortKeySize, b + FShortKeySize, kRecordIdSize);
}

void TNEVRecordIndexBulkLoad::Build(int32_t sessionID, const std::function<void()>& betweenPages) {
    TNEVBTreeBulkBuilder builder(LIndex.PageManager(), LIndex.KeyRef(), sessionID, LIndex.IndexDef().RootPageNo(),
                                 FSorter.Count());
    builder.BetweenPages = betweenPages;
    FSorter.Rewind();
    const uint8_t* entry = nullptr;
    size_t size = 0;
    while (FSorter.Next(entry, size)) builder.Add(entry, entry + FShortKeySize);
    builder.Finish();
}
