#include "engine/tables/RecordIndexBulkLoad.h"

#include <algorithm>
#include <cstring>

#include "engine/indexes/BTreeBulkBuilder.h"
#include "engine/tables/RecordIndex.h"

namespace {

constexpr int32_t kRecordIdSize = 6;
static_assert(sizeof(TNEVPageItemID) == kRecordIdSize);

}  // namespace

TNEVRecordIndexBulkLoad::TNEVRecordIndexBulkLoad(TNEVBTreeRecordIndex& index, bool encrypt)
    : LIndex(index),
      FShortKeySize(index.KeyRef().ShortKeySize()),
      FFullKeySize(index.KeyRef().FullKeySize()),
      FHasCutParts(index.KeyRef().ShortKeySize() != index.KeyRef().FullKeySize()),
      FSorter([this](const uint8_t* a, size_t aSize, const uint8_t* b,
                     size_t bSize) { return Compare(a, aSize, b, bSize); },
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
    FSorter.Add(entry, size);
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
