#pragma once
// TNEVMemoryStream: a growable stream over one block of the engine's memory
// manager.
//
// Invariants: 0 <= FPosition <= FBufferSize <= FAllocatedBufferSize; the
// block at FBuffer (when not null) is FAllocatedBufferSize bytes. Growing
// past the allocation reallocates to twice the size asked for; setting the
// size to 0 frees the block; bytes added by SetSize are zero. The position never leaves 0..size: a seek
// outside is clipped, and a write at the end grows the stream. Sizes are
// 32-bit; a write that would pass 2^31 - 1 bytes writes nothing.

#include "engine/foundation/NEVStream.h"

#include <cstdint>
#include <memory>

class TNEVMemoryStream : public TNEVStream {
public:
    // An empty stream; with `initialAllocation` > 0 a block of that size is
    // allocated up front.
    explicit TNEVMemoryStream(int32_t initialAllocation = 0);
    // Takes over `buffer`, a block of the engine's memory manager; the
    // stream's length is the block's size.
    static std::unique_ptr<TNEVMemoryStream> CreateOverBuffer(void* buffer);
    ~TNEVMemoryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override { return FBufferSize; }
    void SetSize(int64_t newSize) override;

    // The content (FBufferSize bytes; null when empty).
    uint8_t* Memory() const { return FBuffer; }
    int32_t AllocatedBufferSize() const { return FAllocatedBufferSize; }

private:
    struct OverBufferTag {};
    TNEVMemoryStream(OverBufferTag, void* buffer);
    // Makes room for `size` bytes (reallocating to twice the size).
    void Reserve(int64_t size);

    uint8_t* FBuffer = nullptr;
    int32_t FBufferSize = 0;
    int32_t FAllocatedBufferSize = 0;
    int32_t FPosition = 0;
};
