/*
 * Gives one BLOB field a stream over temporary storage that it owns, and silently ignores writes
 * and resizes when opened read-only.
 */
#include "engine/tables/BlobFieldStream.h"

TNEVBlobFieldStream::TNEVBlobFieldStream(std::unique_ptr<TNEVTemporaryStream> storage,
                                         const TNEVBLOBDescriptor& descriptor, bool toCreate, bool readOnly)
    : FStorage(std::move(storage)), FReadOnly(readOnly), FCompressed(descriptor.CompressionAlgorithm != acaNone) {
    // The BLOB stream works through a bare pointer to the storage. FStorage is declared before
    // FBlobStream, so it is destroyed after it; keep that order.
    FBlobStream = std::make_unique<TNEVCompressedBLOBStream>(FStorage.get(), false, toCreate, descriptor);
    FBlockSize = FBlobStream->BlockSize();
}

TNEVBlobFieldStream::~TNEVBlobFieldStream() = default;

int64_t TNEVBlobFieldStream::Write(const void* buffer, int64_t count) {
    if (FReadOnly) return 0;
    return FBlobStream->Write(buffer, count);
}

void TNEVBlobFieldStream::SetSize(int64_t newSize) {
    if (FReadOnly) return;
    FBlobStream->SetSize(newSize);
}

int64_t TNEVBlobFieldStream::StoredSize() {
    // An uncompressed value is its bytes; a compressed one ends with its last block.
    return FCompressed ? FBlobStream->GetCompressedSize() : FBlobStream->GetSize();
}
