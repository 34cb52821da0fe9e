/*
 * Hands out heap blocks with a header in front and a guard word on each side, and counts their
 * user bytes against an optional limit. Blocks are made in GetMem and released in FreeAndNillMem;
 * zeroing, reallocation and the owning pointers build on these two. The header is found at a fixed
 * distance before the user address, so callers must pass back exactly the address they received.
 * MMLock covers the counter and the limit, not the blocks: two threads must not free or reallocate
 * the same block at once.
 */
#include "engine/foundation/NEVMemory.h"

#include "engine/foundation/NEVExcept.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Heap allocation = 7 bytes of alignment padding + the 13-byte guarded block.
constexpr size_t kPadding = 7;
constexpr size_t kHeaderSize = 9;  // user size (4) + method (1) + head guard (4)
// A request of 100 bytes thus takes 120 from malloc: 16 in front, 100 user bytes and 4 for the
// tail guard.
constexpr size_t kUserOffset = kPadding + kHeaderSize;  // 16
constexpr uint8_t kMethodHeap = 0;

struct BlockHeader {
    uint32_t userSize;
    uint8_t method;
    uint32_t headGuard;
};

// The stored header is packed into 9 bytes and begins at an odd address, while BlockHeader has
// padding; copying field by field bridges the two layouts and avoids unaligned access.
BlockHeader ReadHeader(const void* user) {
    const uint8_t* h = static_cast<const uint8_t*>(user) - kHeaderSize;
    BlockHeader header{};
    std::memcpy(&header.userSize, h, 4);
    std::memcpy(&header.method, h + 4, 1);
    std::memcpy(&header.headGuard, h + 5, 4);
    return header;
}

bool TailGuardIntact(const void* user, uint32_t userSize) {
    uint32_t tail = 0;
    std::memcpy(&tail, static_cast<const uint8_t*>(user) + userSize, 4);
    return tail == TNEVMemoryManager::kTailGuard;
}

void* HeapStart(void* user) { return static_cast<uint8_t*>(user) - kUserOffset; }

}  // namespace

TNEVMemoryManager::TNEVMemoryManager(uint64_t maxMemorySize) : FMaxMemorySize(maxMemorySize) {}

void* TNEVMemoryManager::GetMem(uint64_t bufferSize) {
    if (bufferSize == 0) NEVRaise(30286, "Cannot allocate 0 bytes");
    // The block records its size in 32 bits.
    if (bufferSize > std::numeric_limits<uint32_t>::max())
        NEVRaiseKind(platform::ErrorKind::OutOfMemory, 30759, "GetMem error: %s",
                     "block size exceeds 4294967295 bytes");
    {
        // Checked and counted in one step, so threads together stay within the limit.
        std::lock_guard<std::mutex> guard(MMLock);
        // Only user bytes count, and reaching the limit exactly is allowed: with a limit of 100
        // and 60 in use, 40 more succeeds and 41 raises 30004.
        if (FMaxMemorySize != 0 && FTotalMemAllocated + bufferSize > FMaxMemorySize)
            NEVRaiseKind(platform::ErrorKind::OutOfMemory, 30004, "Memory limit exceeded (Limit = %d bytes)",
                         FMaxMemorySize);
        FTotalMemAllocated += bufferSize;
    }
    void* raw = std::malloc(static_cast<size_t>(bufferSize) + kUserOffset + 4);
    if (raw == nullptr) {
        std::lock_guard<std::mutex> guard(MMLock);
        // The bytes were counted before malloc ran; without taking them back, each refusal would
        // use up part of the limit for good.
        FTotalMemAllocated -= bufferSize;
        NEVRaiseKind(platform::ErrorKind::OutOfMemory, 30015, "GetMem error: %s", "Out of memory");
    }

    uint8_t* user = static_cast<uint8_t*>(raw) + kUserOffset;
    const uint32_t size32 = static_cast<uint32_t>(bufferSize);
    uint8_t* h = user - kHeaderSize;
    std::memcpy(h, &size32, 4);
    std::memcpy(h + 4, &kMethodHeap, 1);
    std::memcpy(h + 5, &kHeadGuard, 4);
    std::memcpy(user + size32, &kTailGuard, 4);
    return user;
}

void* TNEVMemoryManager::AllocMem(uint64_t bufferSize) {
    void* p = GetMem(bufferSize);
    std::memset(p, 0, static_cast<size_t>(bufferSize));
    return p;
}

void TNEVMemoryManager::FreeAndNillMem(void*& p) {
    if (p == nullptr) return;
    const BlockHeader header = ReadHeader(p);
    // This test must come first, because the tail guard is located through the size in the same
    // header.
    if (header.headGuard != kHeadGuard) NEVRaise(30001, "Invalid pointer");
    bool overrun = false;
    try {
        // An overrun is only noted here and raised at the end, so that the block is still freed
        // and `p` cleared.
        overrun = !TailGuardIntact(p, header.userSize);
        {
            std::lock_guard<std::mutex> guard(MMLock);
            // The cap keeps the unsigned counter from wrapping below zero.
            FTotalMemAllocated -= std::min<uint64_t>(header.userSize, FTotalMemAllocated);
        }
        // Spoil the head guard so that a second free of the same address is
        // caught as an invalid pointer while the heap has not reused it.
        const uint32_t dead = 0;
        std::memcpy(static_cast<uint8_t*>(p) - 4, &dead, 4);
        std::free(HeapStart(p));
        p = nullptr;
    } catch (const ENEVException&) {
        throw;
    } catch (const std::exception& e) {
        NEVRaise(30138, "FreeAndNillMem error: %s", e.what());
    }
    if (overrun) NEVRaise(30137, "Memory overrun detected");
}

void TNEVMemoryManager::FreeMem(void* p) { FreeAndNillMem(p); }

// Moves to a new block even when shrinking. Old and new exist together and both count: with a
// limit of 100, growing a 60-byte block to 70 fails because the total would be 130. If GetMem
// raises, the old block and `p` stay as they were. Size 0 is an error, not a way to free.
void TNEVMemoryManager::ReallocMem(void*& p, bool clearTail, uint64_t bufferSize) {
    uint64_t oldSize = 0;
    if (p != nullptr) {
        const BlockHeader header = ReadHeader(p);
        if (header.headGuard != kHeadGuard) NEVRaise(30002, "Invalid pointer");
        oldSize = header.userSize;
    }
    try {
        void* fresh = GetMem(bufferSize);
        const uint64_t keep = std::min(oldSize, bufferSize);
        if (keep != 0) std::memcpy(fresh, p, static_cast<size_t>(keep));
        if (clearTail && bufferSize > oldSize)
            std::memset(static_cast<uint8_t*>(fresh) + oldSize, 0, static_cast<size_t>(bufferSize - oldSize));
        void* old = p;
        p = fresh;
        FreeMem(old);
    } catch (const std::exception& e) {
        // The inner message keeps its own code, so size 0 reads "ReallocMem error: Cannot allocate
        // 0 bytes - Native error: 30286 - Native error: 30014".
        NEVRaise(30014, "ReallocMem error: %s", e.what());
    }
}

uint64_t TNEVMemoryManager::GetMemoryBufferSize(const void* p) const {
    if (p == nullptr) return 0;
    const BlockHeader header = ReadHeader(p);
    if (header.headGuard != kHeadGuard) NEVRaise(30005, "Invalid pointer");
    return header.userSize;
}

uint64_t TNEVMemoryManager::GetFreeMemorySize() {
    uint64_t freeSize = platform::AvailablePhysicalMemory();
    std::lock_guard<std::mutex> guard(MMLock);
    // The cap is the whole limit, not the part of it still unallocated.
    if (FMaxMemorySize != 0) freeSize = std::min(freeSize, FMaxMemorySize);
    FFreeSystemMemorySize = freeSize;
    return freeSize;
}

void TNEVMemoryManager::SetMaxMemorySize(uint64_t maxMemorySize) {
    std::lock_guard<std::mutex> guard(MMLock);
    FMaxMemorySize = maxMemorySize;
}

uint64_t TNEVMemoryManager::TotalMemAllocated() const {
    std::lock_guard<std::mutex> guard(MMLock);
    return FTotalMemAllocated;
}

uint64_t TNEVMemoryManager::FreeSystemMemorySize() const {
    std::lock_guard<std::mutex> guard(MMLock);
    return FFreeSystemMemorySize;
}

TNEVMemoryManager& NEVMemoryManager() {
    // A local static is initialised once, even when several threads make the first call together.
    static TNEVMemoryManager manager;
    return manager;
}

void TNEVMemDeleter::operator()(void* p) const noexcept {
    try {
        NEVMemoryManager().FreeMem(p);
    } catch (...) {
        // Tail overrun: the block is freed already. Broken head guard: not
        // ours to free. Neither can be reported from a destructor.
    }
}

// Size 0 raises 30286 here as well, so the returned pointer is never null.
TNEVMemPtr NEVAllocBuffer(uint64_t size) { return TNEVMemPtr(static_cast<uint8_t*>(NEVMemoryManager().AllocMem(size))); }

TNEVMemPtr NEVAllocUninitializedBuffer(uint64_t size) {
    return TNEVMemPtr(static_cast<uint8_t*>(NEVMemoryManager().GetMem(size)));
}
