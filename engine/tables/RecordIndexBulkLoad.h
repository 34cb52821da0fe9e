#pragma once
// TNEVRecordIndexBulkLoad: the entries of one table index gathered while
// records are appended, and the index's tree built from them at the end
// (TNEVBTreeBulkBuilder), instead of one insert a record.
//
// A gathered entry is
//
//   ShortKeySize bytes   the short key, as the tree stores it
//   6 bytes              the record id (the leaf reference)
//   0 .. FullKeySize     the full key, up to its last non-zero byte (the rest
//                        is zero), only when a cut part of the short key is
//                        filled by its value
//
// and entries sort as the tree orders them (CompareShortKeys with full keys
// allowed, then the record id), the full keys coming from the entries
// themselves instead of from the records: the sort reads no record. A key
// of one integer part sorts by the sorter's prefix alone: its value as a
// number, then the record id. The
// sort keeps at most a few MiB in memory (TNEVBulkKeySorter); with
// `encrypt` what it spills is encrypted.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/indexes/BTreeKeyRef.h"
#include "engine/indexes/BulkKeySorter.h"
#include "engine/storage/DiskFormat.h"

class TNEVBTreeRecordIndex;

class TNEVRecordIndexBulkLoad {
public:
    TNEVRecordIndexBulkLoad(TNEVBTreeRecordIndex& index, bool encrypt);
    ~TNEVRecordIndexBulkLoad();

    void Add(const uint8_t* recordBuffer, const TNEVPageItemID& recordID);
    int64_t Count() const { return FSorter.Count(); }
    // Builds the index's tree, which must still be empty; `betweenPages` as
    // TNEVBTreeBulkBuilder::BetweenPages.
    void Build(int32_t sessionID, const std::function<void()>& betweenPages);

private:
    int Compare(const uint8_t* a, size_t aSize, const uint8_t* b, size_t bSize);
    // The full key of an entry into `out`.
    void FullKeyOf(const uint8_t* entry, size_t size, uint8_t* out) const;

    TNEVBTreeRecordIndex& LIndex;
    int32_t FShortKeySize;
    int32_t FFullKeySize;
    bool FHasCutParts;
    TNEVBTreeKeyRef::TNEVIntegerKeyType FIntegerType;
    TNEVBulkKeySorter FSorter;
    std::vector<uint8_t> FEntry, FFullKey1, FFullKey2;
};
