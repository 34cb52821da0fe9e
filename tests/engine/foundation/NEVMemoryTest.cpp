/*
 * Checks the memory manager through the blocks it hands out: their header and guards, the running
 * total of allocated bytes, the size limit and the codes raised on misuse. Most tests use a
 * manager of their own, so totals start at zero and a limit set in one test cannot disturb
 * another. Only the last one looks at the shared manager behind NEVAllocBuffer.
 */
#include "engine/foundation/NEVMemory.h"

#include "engine/foundation/NEVExcept.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Returns 0 when nothing is thrown, so expecting a code also fails if the call succeeds.
// Exceptions of other types pass through.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

TEST(NEVMemory, BlocksCarryTheirSizeAndAreCounted) {
    TNEVMemoryManager mm;
    void* p = mm.GetMem(100);
    EXPECT_EQ(mm.GetMemoryBufferSize(p), 100u);
    EXPECT_EQ(mm.TotalMemAllocated(), 100u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The guarded layout: size, method 0, head guard right before the bytes.
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Nine bytes precede the data: size at -9 to -6, method at -5, guard at -4 to -1. The fields
    // lie at odd offsets, so they are copied out instead of being read through a cast pointer.
    uint32_t size = 0, head = 0, tail = 0;
    std::memcpy(&size, b - 9, 4);
    std::memcpy(&head, b - 4, 4);
    std::memcpy(&tail, b + 100, 4);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(b[-5], 0);
    EXPECT_EQ(head, 0xACCACCACu);
    EXPECT_EQ(tail, 0xACCEACCEu);
    mm.FreeAndNillMem(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mm.TotalMemAllocated(), 0u);
    EXPECT_EQ(mm.GetMemoryBufferSize(nullptr), 0u);
}

TEST(NEVMemory, ZeroBytesAndTheLimitAreRefused) {
    TNEVMemoryManager mm;
    EXPECT_EQ(CodeOf([&] { mm.GetMem(0); }), 30286);
    mm.SetMaxMemorySize(1000);
    // The limit is inclusive: 1000 bytes of 1000 are granted, and one byte more is refused.
    void* p = mm.GetMem(1000);
    try {
        mm.GetMem(1);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30004);
        EXPECT_STREQ(e.what(), "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
    }
    // With a limit set, the result is the limit itself; the 1000 bytes still held are not
    // subtracted.
    EXPECT_EQ(mm.GetFreeMemorySize(), 1000u);
    mm.FreeMem(p);
    void* q = mm.GetMem(1);  // room again
    mm.FreeMem(q);
}

TEST(NEVMemory, OverrunIsReportedAfterTheBlockIsFreed) {
    TNEVMemoryManager mm;
    auto* p = static_cast<uint8_t*>(mm.GetMem(16));
    p[16] = 0;  // one byte past the end, into the tail guard
    try {
        mm.FreeAndNillMem(p);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 30137);
        EXPECT_STREQ(e.what(), "Memory overrun detected - Native error: 30137");
    }
    // The block is already gone when the exception arrives, so a caller that catches it must not
    // free it again.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mm.TotalMemAllocated(), 0u);
}

TEST(NEVMemory, ForeignPointersAreRejected) {
    TNEVMemoryManager mm;
    // Starting 16 bytes into the array keeps the nine header bytes before the pointer inside it;
    // they are zeros and so hold no head guard.
    alignas(16) uint8_t foreign[64] = {};
    void* p = foreign + 16;
    EXPECT_EQ(CodeOf([&] { mm.FreeAndNillMem(p); }), 30001);
    // Unlike after an overrun, a rejected pointer keeps its value, as nothing was freed.
    EXPECT_EQ(p, static_cast<void*>(foreign + 16));
    EXPECT_EQ(CodeOf([&] { mm.ReallocMem(p, false, 8); }), 30002);
    EXPECT_EQ(CodeOf([&] { mm.GetMemoryBufferSize(p); }), 30005);
}

TEST(NEVMemory, AllocZeroesAndReallocKeepsAndClears) {
    TNEVMemoryManager mm;
    auto* p = static_cast<uint8_t*>(mm.GetMem(8));
    std::memset(p, 0xAB, 8);
    mm.ReallocMemAndClearTail(p, 16);
    EXPECT_EQ(mm.GetMemoryBufferSize(p), 16u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0xAB);
    for (int i = 8; i < 16; ++i) EXPECT_EQ(p[i], 0);
    mm.ReallocMem(p, false, 4);
    EXPECT_EQ(mm.GetMemoryBufferSize(p), 4u);
    EXPECT_EQ(p[3], 0xAB);
    EXPECT_EQ(mm.TotalMemAllocated(), 4u);
    mm.SetMaxMemorySize(10);
    // Going from 4 to 100 bytes would pass the limit of 10. The code differs from the 30004 that
    // GetMem raises for the same reason.
    EXPECT_EQ(CodeOf([&] { mm.ReallocMem(p, false, 100); }), 30014);
    EXPECT_EQ(mm.GetMemoryBufferSize(p), 4u);  // the old block is kept
    mm.FreeMem(p);

    auto* z = static_cast<uint8_t*>(mm.AllocMem(5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(z[i], 0);
    mm.FreeMem(z);
}

TEST(NEVMemory, FreeMemoryIsMeasured) {
    TNEVMemoryManager mm;
    const uint64_t measured = mm.GetFreeMemorySize();
    EXPECT_GT(measured, 0u);
    EXPECT_EQ(mm.FreeSystemMemorySize(), measured);
    // Other code in the process may hold blocks from the shared manager, so the check is relative
    // to this figure and not to zero.
    const uint64_t before = NEVMemoryManager().TotalMemAllocated();
    {
        TNEVMemPtr buffer = NEVAllocBuffer(32);
        EXPECT_EQ(NEVMemoryManager().TotalMemAllocated(), before + 32);
    }
    EXPECT_EQ(NEVMemoryManager().TotalMemAllocated(), before);
}

}  // namespace
