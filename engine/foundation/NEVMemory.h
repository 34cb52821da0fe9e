#pragma once
// TNEVMemoryManager: the engine's allocator of page, record, stream and
// value buffers, with guard words around every block and an optional limit.
//
// Guarded block (the caller receives the address of the user bytes):
//
//   offset  size  field
//   -9      4     user size (32-bit)
//   -5      1     allocation method (always 0: the ordinary heap)
//   -4      4     head guard 0xACCACCAC
//    0      n     user bytes
//    n      4     tail guard 0xACCEACCE
//
// The guarded block is user size + 13 bytes. It is placed 7 bytes into its
// heap allocation so that the user bytes are 16-byte aligned, as the heap's
// own blocks are; nothing else reads those 7 bytes.
//
// Guard words are checked when a block is freed, reallocated or measured:
// a wrong head guard means a foreign or already-freed pointer; a wrong tail
// guard means the owner wrote past the end of its block. The manager reports
// these and does not try to repair the heap.
//
// Thread safety: every operation may be called from any thread; the
// allocated-bytes counter is kept under MMLock.

#include <cstdint>
#include <memory>
#include <mutex>

class TNEVMemoryManager {
public:
    explicit TNEVMemoryManager(uint64_t maxMemorySize = 0);
    TNEVMemoryManager(const TNEVMemoryManager&) = delete;
    TNEVMemoryManager& operator=(const TNEVMemoryManager&) = delete;

    // A block of `bufferSize` bytes, content undefined. Raises 30286 for
    // size 0, 30004 past the limit, 30015 when the heap refuses.
    void* GetMem(uint64_t bufferSize);
    // GetMem, then the user bytes are zeroed.
    void* AllocMem(uint64_t bufferSize);

    // Frees the block and sets `p` to nullptr. Raises 30001 for a wrong
    // head guard (nothing freed), 30137 after freeing a block whose tail
    // guard was overwritten. A null `p` is a no-op.
    void FreeAndNillMem(void*& p);
    template <typename T>
    void FreeAndNillMem(T*& p) {
        void* v = p;
        p = nullptr;
        try {
            FreeAndNillMem(v);
        } catch (...) {
            p = static_cast<T*>(v);  // still set only when nothing was freed (30001)
            throw;
        }
    }
    // FreeAndNillMem on a copy of the address.
    void FreeMem(void* p);

    // Replaces the block by one of `bufferSize` bytes holding the smaller of
    // the two sizes' bytes; with `clearTail` the bytes beyond the old size
    // are zeroed. A null `p` gets a new block. Raises 30002 for a wrong head
    // guard; any other failure (limit, heap) as 30014 "ReallocMem error: %s".
    void ReallocMem(void*& p, bool clearTail, uint64_t bufferSize);
    template <typename T>
    void ReallocMem(T*& p, bool clearTail, uint64_t bufferSize) {
        void* v = p;
        ReallocMem(v, clearTail, bufferSize);
        p = static_cast<T*>(v);
    }
    template <typename T>
    void ReallocMemAndClearTail(T*& p, uint64_t bufferSize) {
        ReallocMem(p, true, bufferSize);
    }

    // The user size of a block; 0 for nullptr; 30005 for a wrong head guard.
    uint64_t GetMemoryBufferSize(const void* p) const;

    // Available physical memory, capped by the limit when one is set.
    uint64_t GetFreeMemorySize();

    void SetMaxMemorySize(uint64_t maxMemorySize);
    uint64_t TotalMemAllocated() const;
    uint64_t FreeSystemMemorySize() const;

    static constexpr uint32_t kHeadGuard = 0xACCACCAC;
    static constexpr uint32_t kTailGuard = 0xACCEACCE;
    static constexpr uint64_t kBlockOverhead = 13;

private:
    uint64_t FMaxMemorySize;
    uint64_t FTotalMemAllocated = 0;
    uint64_t FFreeSystemMemorySize = 0;
    mutable std::mutex MMLock;
};

// The engine's one memory manager (no limit), created on first use.
TNEVMemoryManager& NEVMemoryManager();

// Owning pointer to a block of the global manager. The deleter cannot
// report a guard failure (a destructor must not throw); a tail overrun is
// still freed, and a block with a broken head guard is left alone. Owners
// that want the overrun reported free the block with FreeMem themselves.
struct TNEVMemDeleter {
    void operator()(void* p) const noexcept;
};
using TNEVMemPtr = std::unique_ptr<uint8_t, TNEVMemDeleter>;

// A zeroed block of `size` bytes of the global manager, owned.
TNEVMemPtr NEVAllocBuffer(uint64_t size);
// The same block left as the heap gives it: for a buffer its owner fills
// whole before reading it (a BLOB's stored bytes), where zeroing would
// only touch every page of a large value once more.
TNEVMemPtr NEVAllocUninitializedBuffer(uint64_t size);
