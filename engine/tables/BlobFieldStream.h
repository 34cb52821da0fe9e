#pragma once
// TNEVBlobFieldStream: the stream through which a cursor reads or writes
// one BLOB field. It owns a temporary stream holding the value's stored
// bytes and the compressed BLOB stream over it, and passes every operation
// to the latter; opened for reading it refuses writes and size changes
// (they transfer nothing, and the exact operations raise).
//
// The stored bytes of the value are the temporary stream's content: for an
// uncompressed field the value itself, otherwise its compressed blocks.

#include <cstdint>
#include <memory>

#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVTemporaryStream.h"

class TNEVBlobFieldStream : public TNEVStream {
public:
    // Takes over `storage` holding the stored bytes (empty for a new value)
    // and opens the value described by `descriptor` over it.
    TNEVBlobFieldStream(std::unique_ptr<TNEVTemporaryStream> storage, const TNEVBLOBDescriptor& descriptor,
                        bool toCreate, bool readOnly);
    ~TNEVBlobFieldStream() override;

    int64_t Read(void* buffer, int64_t count) override { return FBlobStream->Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override { return FBlobStream->Seek(offset, origin); }
    int64_t GetSize() override { return FBlobStream->GetSize(); }
    void SetSize(int64_t newSize) override;

    bool ReadOnly() const { return FReadOnly; }
    // True once the value was written to or resized.
    bool ValueModified() const { return FBlobStream->Modified(); }
    // The stored bytes and their numbers, as the BLOB manager keeps them.
    TNEVTemporaryStream& Storage() { return *FStorage; }
    // The same storage, to outlive this stream (the value's stored bytes
    // kept where they were written; nothing writes to it after the close).
    std::shared_ptr<TNEVTemporaryStream> SharedStorage() const { return FStorage; }
    int64_t StoredSize();
    int32_t NumBlocks() const { return int32_t(FBlobStream->BLOBDescriptor().NumBlocks); }
    int64_t UncompressedSize() { return FBlobStream->GetSize(); }

private:
    std::shared_ptr<TNEVTemporaryStream> FStorage;
    std::unique_ptr<TNEVCompressedBLOBStream> FBlobStream;
    bool FReadOnly;
    bool FCompressed;
};
