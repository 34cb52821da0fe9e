#pragma once
// BLOB values compared in pieces, so that the comparison holds a few
// hundred KiB whatever the values' size, and the digest each value leaves
// for pairing records whose keys are equal (RecordPairing.h).
//
// As the value rules have it, an empty BLOB equals null: a reader of size 0
// and no reader at all give the same digest.

#include <cstddef>
#include <cstdint>
#include <string>

#include "job/BlobValueReader.h"

namespace baselift::verify {

// What is kept of one BLOB: its size, its first kKeptBytes bytes (the whole
// value when it is no longer) and a 64-bit hash of all its bytes.
struct BlobDigest {
    static constexpr size_t kKeptBytes = 64 * 1024;

    int64_t size = 0;  // 0: null or empty
    uint64_t hash = 0;
    Bytes head;

    bool Whole() const { return int64_t(head.size()) == size; }
    bool operator==(const BlobDigest&) const = default;
};

// Where two BLOBs part: equal, or the first offset at which they differ
// (the shorter one's size when one begins with the other) with up to 16
// bytes of each from a little before it, as a report shows them.
struct BlobComparison {
    bool equal = true;
    int64_t firstDifference = 0;
    int64_t fromA = 0, fromB = 0;  // where each side's shown bytes start
    Bytes shownA, shownB;
};

// Reads both values to their ends (a reader may be null: no value) and
// compares them; fills each one's digest on the way.
BlobComparison CompareBlobs(BlobValueReader* a, BlobValueReader* b, BlobDigest& digestA, BlobDigest& digestB);

// The digest of one value, read to its end.
BlobDigest DigestBlob(BlobValueReader* value);

// The comparison of two digests: exact where both values are whole in
// them, otherwise by size, hash and first bytes (the bytes shown then come
// from the kept ones).
BlobComparison CompareDigests(const BlobDigest& a, const BlobDigest& b);

// A BLOB for one line of a report, as ShowValue shows a whole one: its
// size and the bytes `shown` that start at offset `from`.
std::string ShowBlobPart(int64_t size, int64_t from, const Bytes& shown);

}  // namespace baselift::verify
