#pragma once
// TNEVBitsArray: a growable array of bits that keeps its count of set bits,
// for the record bitmap of a cursor (one bit per record bit number).
//
// Bits live in 64-bit words; bit b is bit (b mod 64) of word (b div 64).
// Invariants: the words hold exactly FBitCount meaningful bits, every bit at
// or past FBitCount is clear, and FNonZeroBitCount is the number of set bits.
// Growing appends clear bits; the storage grows by doubling, so growing one
// bit at a time stays linear overall.
//
// Queries by rank (the n-th set bit, the set bits below a bit) and the walks
// to the next or prior set bit skip whole zero words, so they are linear in
// the number of words at worst.

#include <cstdint>
#include <vector>

class TNEVBitsArray {
public:
    int64_t BitCount() const { return FBitCount; }
    int64_t NonZeroBitCount() const { return FNonZeroBitCount; }

    // Grows or shrinks to `bitCount` bits; new bits are clear (or set when
    // `value` is true).
    void SetBitCount(int64_t bitCount, bool value = false);
    // A bit outside 0 .. BitCount - 1 reads as clear.
    bool GetBit(int64_t bitNo) const;
    // Writing a bit outside 0 .. BitCount - 1 is a caller's fault
    // (std::out_of_range); callers grow the array first.
    void SetBit(int64_t bitNo, bool value);

    // Sets or clears every bit of the array.
    void SetAll(bool value);
    // Zero bits.
    void Clear();

    // The bit number of the n-th set bit (n from 0), or -1 when fewer are set.
    int64_t FindNthSetBit(int64_t n) const;
    // The number of set bits below `bitNo` (bits 0 .. bitNo - 1).
    int64_t CountSetBitsBelow(int64_t bitNo) const;
    // The first set bit after `bitNo` (-1 starts at bit 0), or -1 when none.
    int64_t FindNextSetBit(int64_t bitNo) const;
    // The last set bit before `bitNo` (BitCount or more starts at the last
    // bit), or -1 when none.
    int64_t FindPriorSetBit(int64_t bitNo) const;

private:
    void ClearTail();

    std::vector<uint64_t> FWords;
    int64_t FBitCount = 0;
    int64_t FNonZeroBitCount = 0;
};
