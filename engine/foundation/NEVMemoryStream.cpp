/*
 * Keeps a byte stream in one manager block, tracking its length, its allocation and a position
 * separately. Write and SetSize both grow through Reserve, which over-allocates so that a run of
 * small writes seldom copies the content. Sums are done in 64 bits and checked against the 32-bit
 * ceiling before they are stored in the members.
 */
#include "engine/foundation/NEVMemoryStream.h"

#include "engine/foundation/NEVMemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int64_t kMaxSize = std::numeric_limits<int32_t>::max();
}

// The block is only reserved: the length stays 0, so its undefined bytes cannot be read.
TNEVMemoryStream::TNEVMemoryStream(int32_t initialAllocation) {
    if (initialAllocation > 0) {
        FBuffer = static_cast<uint8_t*>(NEVMemoryManager().GetMem(static_cast<uint64_t>(initialAllocation)));
        FAllocatedBufferSize = initialAllocation;
    }
}

// The length comes from the block's own header, so `buffer` must be an address the manager handed
// out. Allocation equals length, so the first write past the end reallocates.
TNEVMemoryStream::TNEVMemoryStream(OverBufferTag, void* buffer) : FBuffer(static_cast<uint8_t*>(buffer)) {
    const uint64_t size = NEVMemoryManager().GetMemoryBufferSize(buffer);
    FBufferSize = static_cast<int32_t>(std::min<uint64_t>(size, kMaxSize));
    FAllocatedBufferSize = FBufferSize;
}

std::unique_ptr<TNEVMemoryStream> TNEVMemoryStream::CreateOverBuffer(void* buffer) {
    return std::unique_ptr<TNEVMemoryStream>(new TNEVMemoryStream(OverBufferTag{}, buffer));
}

TNEVMemoryStream::~TNEVMemoryStream() {
    // The deleter swallows guard errors, and a null buffer is a no-op.
    TNEVMemDeleter{}(FBuffer);
}

int64_t TNEVMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPosition >= FBufferSize) return 0;
    // At position 8 of 10 bytes, a request for 5 returns 2.
    const int64_t n = std::min<int64_t>(count, FBufferSize - FPosition);
    std::memcpy(buffer, FBuffer + FPosition, static_cast<size_t>(n));
    FPosition += static_cast<int32_t>(n);
    return n;
}

void TNEVMemoryStream::Reserve(int64_t size) {
    if (size <= FAllocatedBufferSize) return;
    // Asking for 100 bytes allocates 200; asking for 1500000000 is capped at 2147483647.
    const int64_t allocation = std::min<int64_t>(size * 2, kMaxSize);
    // The tail is left undefined because Write fills the bytes it exposes and SetSize zeroes them.
    NEVMemoryManager().ReallocMem(FBuffer, false, static_cast<uint64_t>(allocation));
    FAllocatedBufferSize = static_cast<int32_t>(allocation);
}

int64_t TNEVMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t end = static_cast<int64_t>(FPosition) + count;
    if (end > kMaxSize) return 0;
    Reserve(end);
    std::memcpy(FBuffer + FPosition, buffer, static_cast<size_t>(count));
    FPosition = static_cast<int32_t>(end);
    // Overwriting inside the content leaves the length alone; only passing the end extends it.
    if (FPosition > FBufferSize) FBufferSize = FPosition;
    FModified = true;
    return count;
}

int64_t TNEVMemoryStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TNEVSeekOrigin::soCurrent) base = FPosition;
    if (origin == TNEVSeekOrigin::soEnd) base = FBufferSize;
    // Clipped to 0..size without overflowing on extreme offsets.
    int64_t target = base;
    // With size 100 and base 30, offset -50 gives 0 and offset 90 gives 100, since 90 exceeds the
    // 70 bytes left. Comparing before adding is what avoids the overflow.
    if (offset < 0) target = offset < -base ? 0 : base + offset;
    else target = offset > FBufferSize - base ? FBufferSize : base + offset;
    FPosition = static_cast<int32_t>(target);
    return FPosition;
}

void TNEVMemoryStream::SetSize(int64_t newSize) {
    newSize = std::clamp<int64_t>(newSize, 0, kMaxSize);
    if (newSize == 0) {
        NEVMemoryManager().FreeAndNillMem(FBuffer);
        FAllocatedBufferSize = 0;
    } else {
        Reserve(newSize);
        // The allocation may hold stale bytes: after shrinking from 100 to 40, growing to 60 must
        // clear bytes 40 to 59.
        if (newSize > FBufferSize) std::memset(FBuffer + FBufferSize, 0, static_cast<size_t>(newSize - FBufferSize));
    }
    FBufferSize = static_cast<int32_t>(newSize);
    // Shrinking can leave the position past the new end, so it is pulled back.
    if (FPosition > FBufferSize) FPosition = FBufferSize;
}
