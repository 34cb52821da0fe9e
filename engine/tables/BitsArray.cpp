/*
 * Keeps a resizable bit array in 64-bit words, bit b being bit b % 64 of word b / 64, with a
 * running count of set bits. Two rules hold between calls: FNonZeroBitCount equals the number of
 * set bits, and bits past FBitCount in the last word are clear. The searches and counts work on
 * whole words and depend on both, so code that changes words or the size must restore them.
 */
#include "engine/tables/BitsArray.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace {
constexpr int64_t kWordBits = 64;
// Rounds up: 0 bits need 0 words, 64 need 1, 65 need 2.
int64_t WordsFor(int64_t bitCount) { return (bitCount + kWordBits - 1) / kWordBits; }
}  // namespace

void TNEVBitsArray::ClearTail() {
    // Bits at or past FBitCount in the last word must stay clear.
    const int64_t used = FBitCount % kWordBits;
    // With 70 bits, used is 6 and the mask keeps the low 6 bits. A remainder of 0 means the last
    // word is full, and the mask would wipe it.
    if (used != 0 && !FWords.empty()) FWords.back() &= (uint64_t(1) << used) - 1;
}

void TNEVBitsArray::SetBitCount(int64_t bitCount, bool value) {
    if (bitCount < 0) throw std::out_of_range("TNEVBitsArray: negative bit count");
    const int64_t oldCount = FBitCount;
    if (bitCount < oldCount) {
        FNonZeroBitCount = CountSetBitsBelow(bitCount);  // before the words go
        FWords.resize(size_t(WordsFor(bitCount)));
        FBitCount = bitCount;
        ClearTail();
        return;
    }
    const size_t words = size_t(WordsFor(bitCount));
    // At least doubles the capacity, so growing bit by bit does not reallocate each time.
    if (words > FWords.capacity()) FWords.reserve(std::max(words, FWords.capacity() * 2));
    // The fill value reaches only added words. Growing from 60 to 70 set bits adds word 1 as all
    // ones, the loop below sets bits 60 to 63, and ClearTail trims word 1 to 6 bits.
    FWords.resize(words, value ? ~uint64_t(0) : 0);
    FBitCount = bitCount;
    if (value) {
        // Set the new bits of the word that held the old end, then count.
        for (int64_t b = oldCount; b < bitCount && b % kWordBits != 0; ++b)
            FWords[size_t(b / kWordBits)] |= uint64_t(1) << (b % kWordBits);
        FNonZeroBitCount += bitCount - oldCount;
    }
    ClearTail();
}

bool TNEVBitsArray::GetBit(int64_t bitNo) const {
    if (bitNo < 0 || bitNo >= FBitCount) return false;
    return (FWords[size_t(bitNo / kWordBits)] >> (bitNo % kWordBits)) & 1;
}

void TNEVBitsArray::SetBit(int64_t bitNo, bool value) {
    if (bitNo < 0 || bitNo >= FBitCount) throw std::out_of_range("TNEVBitsArray: bit number out of range");
    uint64_t& word = FWords[size_t(bitNo / kWordBits)];
    const uint64_t mask = uint64_t(1) << (bitNo % kWordBits);
    // An unchanged bit must not move the count.
    if (bool(word & mask) == value) return;
    if (value) {
        word |= mask;
        ++FNonZeroBitCount;
    } else {
        word &= ~mask;
        --FNonZeroBitCount;
    }
}

void TNEVBitsArray::SetAll(bool value) {
    for (uint64_t& word : FWords) word = value ? ~uint64_t(0) : 0;
    ClearTail();
    FNonZeroBitCount = value ? FBitCount : 0;
}

void TNEVBitsArray::Clear() {
    FWords.clear();
    FBitCount = 0;
    FNonZeroBitCount = 0;
}

// n counts from 0. With bits 1, 2 and 4 set, n = 1 drops bit 1 and returns 2.
int64_t TNEVBitsArray::FindNthSetBit(int64_t n) const {
    if (n < 0 || n >= FNonZeroBitCount) return -1;
    for (size_t w = 0; w < FWords.size(); ++w) {
        uint64_t word = FWords[w];
        const int64_t inWord = std::popcount(word);
        if (n >= inWord) {
            n -= inWord;
            continue;
        }
        for (; n > 0; --n) word &= word - 1;  // drop the lowest set bits
        return int64_t(w) * kWordBits + std::countr_zero(word);
    }
    return -1;
}

int64_t TNEVBitsArray::CountSetBitsBelow(int64_t bitNo) const {
    if (bitNo <= 0) return 0;
    if (bitNo >= FBitCount) return FNonZeroBitCount;
    int64_t count = 0;
    const size_t fullWords = size_t(bitNo / kWordBits);
    for (size_t w = 0; w < fullWords; ++w) count += std::popcount(FWords[w]);
    const int64_t rest = bitNo % kWordBits;
    if (rest != 0) count += std::popcount(FWords[fullWords] & ((uint64_t(1) << rest) - 1));
    return count;
}

int64_t TNEVBitsArray::FindNextSetBit(int64_t bitNo) const {
    int64_t start = bitNo < 0 ? 0 : bitNo + 1;
    if (start >= FBitCount) return -1;
    size_t w = size_t(start / kWordBits);
    // Masks off bits up to and including bitNo: for 65 the search starts at 66, clearing the low
    // two bits of word 1.
    uint64_t word = FWords[w] & (~uint64_t(0) << (start % kWordBits));
    while (true) {
        if (word != 0) return int64_t(w) * kWordBits + std::countr_zero(word);
        if (++w >= FWords.size()) return -1;
        word = FWords[w];
    }
}

int64_t TNEVBitsArray::FindPriorSetBit(int64_t bitNo) const {
    int64_t start = bitNo >= FBitCount ? FBitCount - 1 : bitNo - 1;
    if (start < 0) return -1;
    int64_t w = start / kWordBits;
    const int64_t top = start % kWordBits;
    // top = 63 is handled apart because shifting a 64-bit value by 64 is undefined.
    uint64_t word = FWords[size_t(w)] & (top == 63 ? ~uint64_t(0) : (uint64_t(1) << (top + 1)) - 1);
    while (true) {
        if (word != 0) return w * kWordBits + 63 - std::countl_zero(word);
        if (--w < 0) return -1;
        word = FWords[size_t(w)];
    }
}
