/*
 * Hands out blocks of 12-byte units from one heap, using a free list per size class and a gap
 * between two fronts. Tables built at compile time round each request up to a class, and releases
 * and resizes look up the same tables, so callers must pass the unit count a block currently
 * stands for. AllocUnits tries the class list, then the gap, then the reserve and larger blocks.
 * Resizing copies the data before the old block is freed.
 */
#include "engine/foundation/PpmdSubAllocator.h"

#include <algorithm>
#include <array>

namespace {

// Size classes: 4 classes stepping by 1 unit, 4 by 2, 4 by 3, then 26 by 4
// up to 128 units.
constexpr std::array<uint8_t, kPpmdSizeClasses> MakeIndexToUnits() {
    std::array<uint8_t, kPpmdSizeClasses> t{};
    int i = 0;
    unsigned units = 0;
    for (unsigned step = 1; step <= 4; ++step) {
        const int count = step < 4 ? 4 : kPpmdSizeClasses - 12;
        for (int k = 0; k < count; ++k) t[i++] = static_cast<uint8_t>(units += step);
    }
    return t;
}
constexpr std::array<uint8_t, kPpmdSizeClasses> kIndexToUnits = MakeIndexToUnits();
static_assert(kIndexToUnits[0] == 1 && kIndexToUnits[4] == 6 && kIndexToUnits[8] == 15 &&
              kIndexToUnits[12] == 28 && kIndexToUnits[kPpmdSizeClasses - 1] == kPpmdMaxUnits);

// The smallest class that holds n units, for n = 1..128.
constexpr std::array<uint8_t, kPpmdMaxUnits> MakeUnitsToIndex() {
    std::array<uint8_t, kPpmdMaxUnits> t{};
    uint8_t i = 0;
    for (unsigned n = 1; n <= kPpmdMaxUnits; ++n) {
        // One step per n is enough because class sizes rise by at least 1: 5 units exceed class 3
        // (4 units) and move to class 4 (6 units), where 6 units stay.
        if (kIndexToUnits[i] < n) ++i;
        t[n - 1] = i;
    }
    return t;
}
constexpr std::array<uint8_t, kPpmdMaxUnits> kUnitsToIndex = MakeUnitsToIndex();

constexpr uint32_t kReserveBlocks = 128;  // the reserve: 128 blocks of 128 units

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t ClassBytes(int sizeClass) { return kPpmdUnitSize * kIndexToUnits[sizeClass]; }
// Needs units in 1..128; 0 or 129 would index outside the table.
inline int UnitsToClass(uint32_t units) { return kUnitsToIndex[units - 1]; }

}  // namespace

TNEVPpmdSubAllocator::TNEVPpmdSubAllocator(uint32_t heapBytes)
    : FHeapEnd(kPpmdUnitSize + kPpmdUnitSize * (heapBytes / kPpmdUnitSize)) {
    // Unit 0 is the "none" offset; the reserve must fit below the top.
    FHeapEnd = std::max(FHeapEnd, kPpmdUnitSize * (1 + kReserveBlocks * kPpmdMaxUnits + kPpmdMaxUnits));
    FHeap.reset(new uint8_t[FHeapEnd]);
    Init();
}

void TNEVPpmdSubAllocator::Fill(uint8_t byte) { std::memset(FHeap.get(), byte, FHeapEnd); }

void TNEVPpmdSubAllocator::Init() {
    // Only the list heads and the fronts are reset. The heap bytes stay as they are, and every
    // offset handed out before becomes invalid.
    std::memset(FFreeList, 0, sizeof(FFreeList));
    FLastBreath = kPpmdUnitSize;
    FLoUnit = FLastBreath + kReserveBlocks * kPpmdMaxUnits * kPpmdUnitSize;
    FHiUnit = FHeapEnd;
}

void TNEVPpmdSubAllocator::Push(uint32_t block, int sizeClass) {
    // The link overwrites the first 4 bytes of the block, so its content must be copied out before
    // this call.
    Store32(FHeap.get() + block, FFreeList[sizeClass]);
    FFreeList[sizeClass] = block;
}

// The list must not be empty: its head would be 0 and the link would be read from unit 0.
uint32_t TNEVPpmdSubAllocator::Pop(int sizeClass) {
    const uint32_t block = FFreeList[sizeClass];
    FFreeList[sizeClass] = Load32(FHeap.get() + block);
    return block;
}

// Cuts a block of class oldClass down to class newClass and files the rest
// as at most two free blocks.
void TNEVPpmdSubAllocator::Split(uint32_t block, int oldClass, int newClass) {
    uint32_t rest = block + ClassBytes(newClass);
    // Cutting 128 units to 1 leaves 127, which has no class: 124 units are filed first, then the
    // last 3. Classes lie at most 4 apart, so the remainder is 1 to 3 units and has an exact
    // class.
    uint32_t restUnits = kIndexToUnits[oldClass] - kIndexToUnits[newClass];
    const int restClass = UnitsToClass(restUnits);
    if (kIndexToUnits[restClass] != restUnits) {
        // No class of exactly that size: file the next smaller class first.
        Push(rest, restClass - 1);
        rest += ClassBytes(restClass - 1);
        restUnits -= kIndexToUnits[restClass - 1];
    }
    Push(rest, UnitsToClass(restUnits));
}

uint32_t TNEVPpmdSubAllocator::AllocContext() {
    // Contexts take the gap before looking at freed single units, so those are reused only once
    // the two fronts meet.
    if (FHiUnit != FLoUnit) return FHiUnit -= kPpmdUnitSize;
    return AllocUnits(1);
}

uint32_t TNEVPpmdSubAllocator::AllocUnits(uint32_t units) {
    const int sizeClass = UnitsToClass(units);
    if (FFreeList[sizeClass] != 0) return Pop(sizeClass);
    const uint32_t bytes = ClassBytes(sizeClass);
    if (FHiUnit - FLoUnit >= bytes) {
        const uint32_t block = FLoUnit;
        FLoUnit += bytes;
        return block;
    }
    if (FLastBreath != 0) {
        // First exhaustion: release the reserve into the largest class.
        for (uint32_t i = 0; i < kReserveBlocks; ++i)
            Push(FLastBreath + i * kPpmdMaxUnits * kPpmdUnitSize, kPpmdSizeClasses - 1);
        FLastBreath = 0;
    }
    // Only larger classes are tried from here on, as the format requires.
    for (int larger = sizeClass + 1; larger < kPpmdSizeClasses; ++larger) {
        if (FFreeList[larger] != 0) {
            const uint32_t block = Pop(larger);
            Split(block, larger, sizeClass);
            return block;
        }
    }
    return 0;
}

uint32_t TNEVPpmdSubAllocator::ExpandUnits(uint32_t block, uint32_t oldUnits) {
    const int oldClass = UnitsToClass(oldUnits);
    // oldUnits must be at most 127. Growing from 5 to 6 units stays in the 6-unit class and keeps
    // the block; growing from 4 to 5 moves it.
    if (oldClass == UnitsToClass(oldUnits + 1)) return block;
    const uint32_t moved = AllocUnits(oldUnits + 1);
    if (moved != 0) {
        std::memcpy(FHeap.get() + moved, FHeap.get() + block, ClassBytes(oldClass));
        Push(block, oldClass);
    }
    return moved;
}

uint32_t TNEVPpmdSubAllocator::ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
    const int oldClass = UnitsToClass(oldUnits);
    const int newClass = UnitsToClass(newUnits);
    if (oldClass == newClass) return block;
    // A free block of the exact class is used before the old one is cut, which keeps the larger
    // block whole for later requests.
    if (FFreeList[newClass] != 0) {
        const uint32_t moved = Pop(newClass);
        std::memcpy(FHeap.get() + moved, FHeap.get() + block, ClassBytes(newClass));
        Push(block, oldClass);
        return moved;
    }
    Split(block, oldClass, newClass);
    return block;
}

void TNEVPpmdSubAllocator::FreeUnits(uint32_t block, uint32_t units) { Push(block, UnitsToClass(units)); }
