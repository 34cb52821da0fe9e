#pragma once
// TNEVDiskBLOBCache: the value of one BLOB field of one record buffer while
// it is read or written. It holds the stored bytes (the content of the
// value's compressed BLOB stream) with the two numbers that travel with
// them. An entry exists from the first read or write of the field until the
// value is written at post or the buffer's BLOB fields are cleared.
//
// A record buffer names its entry by a 32-bit handle in the last 4 bytes of
// the field's 10-byte memory slot (0: none); the BLOB manager resolves the
// handle through its own list only, so a stale or foreign handle names
// nothing.

#include <cstdint>
#include <memory>

#include "engine/foundation/NEVMemory.h"
#include "engine/foundation/NEVStream.h"

struct TNEVDiskBLOBCache {
    int32_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    bool Modified = false;   // set and not yet written
    TNEVMemPtr BlobData;     // the stored bytes; nullptr when StoredSize is 0 or StoredStream holds them
    int64_t StoredSize = 0;  // length of BlobData
    // A value written through a stream that moved to a temporary file: its
    // stored bytes stay there, the first StoredSize bytes of this stream,
    // and are read from it in pieces when the value is written (BlobData
    // is then null), so that a large value is not held in memory whole.
    // Whoever needs BlobData loads it first (the manager's LoadedBlobCache).
    std::shared_ptr<TNEVStream> StoredStream;
};

// The numbers of a value handed out or taken over without decompressing.
struct TNEVPartialTemporaryBLOBDescriptor {
    int32_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    int64_t CompressedSize = 0;
};
