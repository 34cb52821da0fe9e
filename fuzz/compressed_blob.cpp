// The compressed BLOB stream reading a stored value from arbitrary bytes.
//
// Input: algorithm (1 byte, taken mod 4), mode (1), block count (2, LE),
// uncompressed size (4, LE), block size (4, LE), then the stored value. The
// whole value is read in a few chunk sizes and from a few positions. Every
// input must end in a read or an ENEVException.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"

namespace {
uint32_t Le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 12;
    if (size < kHead) return 0;
    TNEVBLOBDescriptor d;
    d.CompressionAlgorithm = static_cast<uint8_t>(data[0] % 4);
    d.CompressionMode = data[1];
    d.NumBlocks = Le(data + 2, 2);
    d.UncompressedSize = Le(data + 4, 4);
    d.BlockSize = static_cast<int32_t>(Le(data + 8, 4));
    d.StartPosition = 0;
    try {
        TNEVMemoryStream stored;
        stored.Write(data + kHead, static_cast<int64_t>(size - kHead));
        stored.Seek(0, TNEVSeekOrigin::soBeginning);
        for (bool repair : {false, true}) {
            TNEVCompressedBLOBStream blob(&stored, repair, false, d);
            std::vector<uint8_t> chunk(4096);
            for (int64_t start : {int64_t{0}, blob.GetSize() / 2, blob.GetSize() - 1}) {
                if (start < 0) continue;
                blob.Seek(start, TNEVSeekOrigin::soBeginning);
                while (blob.Read(chunk.data(), static_cast<int64_t>(chunk.size())) > 0) {
                }
            }
        }
    } catch (const ENEVException&) {
    }
    return 0;
}
