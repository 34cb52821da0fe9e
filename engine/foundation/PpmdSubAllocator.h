#pragma once
// The PPMd variant G sub-allocator: one heap of 12-byte units in which the
// model keeps its contexts and state arrays.
//
// Everything in the heap is addressed by a 32-bit byte offset from the heap's
// base (0 means "none"), never by a machine pointer, so a context is exactly
// 12 bytes and a state exactly 6 bytes on every build. The coded stream
// depends on this: the moment the heap runs out, and with it the model
// restart, follows from these sizes.
//
// Heap layout after Init() (offsets grow to the right):
//
//   0     12                      12 + 196608                     end
//   | nul | reserve (LastBreath)  | LoUnit ->  ...free...  <- HiUnit |
//
//   - unit 0 is never handed out, so offset 0 can mean "none";
//   - the first 128*128 units are a reserve, released as 128 free blocks of
//     128 units the first time the heap runs out;
//   - contexts (one unit) are taken from the top, downwards (HiUnit), as
//     long as HiUnit != LoUnit;
//   - state arrays come from the free list of their size class, else from
//     the bottom, upwards (LoUnit); when both fail, a free block of a larger
//     class is split.
//
// There are 38 size classes of 1,2,3,4 / 6,8,10,12 / 15,18,21,24 /
// 28,32,...,128 units. A free block keeps the offset of the next free block
// of its class in its first 4 bytes; nothing else of a block is touched by
// the allocator, and blocks are never merged.

#include <cstdint>
#include <cstring>
#include <memory>

constexpr uint32_t kPpmdUnitSize = 12;
constexpr int kPpmdSizeClasses = 38;
constexpr uint32_t kPpmdMaxUnits = 128;  // largest block: 256 states

class TNEVPpmdSubAllocator {
public:
    // Reserves the heap of `heapBytes` bytes (floor(heapBytes / 12) units)
    // in one allocation. Throws std::bad_alloc when that fails.
    explicit TNEVPpmdSubAllocator(uint32_t heapBytes);

    // Empties the heap: no block in use, the reserve held back.
    void Init();

    // Each returns the offset of the block, or 0 when the heap is exhausted.
    uint32_t AllocContext();
    uint32_t AllocUnits(uint32_t units);
    // Moves a block of `oldUnits` to one of `oldUnits + 1` units when the
    // size class changes; 0 on exhaustion (the old block then stays).
    uint32_t ExpandUnits(uint32_t block, uint32_t oldUnits);
    // Moves a block of `oldUnits` to one of `newUnits` (< oldUnits); never fails.
    uint32_t ShrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
    void FreeUnits(uint32_t block, uint32_t units);

    uint8_t* Base() { return FHeap.get(); }
    // Fills the whole heap with one byte (tests: output must not depend on it).
    void Fill(uint8_t byte);

private:
    void Push(uint32_t block, int sizeClass);
    uint32_t Pop(int sizeClass);
    void Split(uint32_t block, int oldClass, int newClass);

    std::unique_ptr<uint8_t[]> FHeap;
    uint32_t FHeapEnd;     // one past the last whole unit
    uint32_t FLoUnit = 0;
    uint32_t FHiUnit = 0;
    uint32_t FLastBreath = 0;  // offset of the unreleased reserve, 0 once released
    uint32_t FFreeList[kPpmdSizeClasses] = {};
};
