#pragma once
// TNEVCompressedBLOBStream: the uncompressed view of one BLOB value whose
// stored bytes lie in another stream (not owned), from StartPosition on.
//
// Stored form of a value:
//   algorithm 0  the value's bytes unchanged; NumBlocks stays 0
//   1 to 3       NumBlocks blocks, each a 20-byte header followed by its
//                compressed data, the next header directly after; every
//                block but the last holds exactly BlockSize bytes when
//                decompressed
//
// Block header (packed, little-endian, 20 bytes):
//   offset size field
//   0      4    CompressedSize      bytes of compressed data after the header
//   4      4    UncompressedSize    bytes of the block when decompressed
//   8      4    Crc32               engine checksum of the uncompressed block
//   12     8    OffsetToNextHeader  always CompressedSize + 20
//
// The value occupies the tail of the underlying stream: new blocks are
// appended right after the last one, and rewriting or cutting the last block
// sets the underlying stream's end after it.
//
// Writing is possible only at or past the end of a compressed value; a write
// inside it writes nothing and returns 0. A partly filled last block is
// decompressed, filled up and recompressed in place.

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVStream.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TNEVBLOBDescriptor {
    int32_t BlockSize = 0;         // uncompressed bytes per block
    int64_t NumBlocks = 0;
    int64_t UncompressedSize = 0;
    int64_t StartPosition = 0;     // offset of the value's first byte in the underlying stream
    uint8_t CompressionAlgorithm = acaNone;
    uint8_t CompressionMode = 0;
    uint8_t Reserved[2] = {0, 0};
};

struct TNEVCompressedStreamBlockHeader {
    static constexpr int32_t kSize = 20;

    int32_t CompressedSize = 0;
    int32_t UncompressedSize = 0;
    uint32_t Crc32 = 0;
    int64_t OffsetToNextHeader = 0;

    void Encode(uint8_t (&bytes)[kSize]) const;
    static TNEVCompressedStreamBlockHeader Decode(const uint8_t (&bytes)[kSize]);
};

// The headers of one value's blocks and where each header lies in the
// underlying stream.
class TNEVCompressedStreamBlockHeadersArray {
public:
    // Growth settings of the item list (a step that doubles up to MaxAllocBy).
    static constexpr int32_t AllocBy = 10;
    static constexpr int32_t DeAllocBy = 10;
    static constexpr int32_t MaxAllocBy = 10000;

    int32_t ItemCount() const { return static_cast<int32_t>(Items.size()); }
    void Add(const TNEVCompressedStreamBlockHeader& header, int64_t position);
    void Truncate(int32_t count);
    void Clear() { Truncate(0); }

    std::vector<TNEVCompressedStreamBlockHeader> Items;
    std::vector<int64_t> Positions;

private:
    void Grow();
    int32_t FAllocStep = AllocBy;
};

class TNEVCompressedBLOBStream : public TNEVStream {
public:
    // Opens the value described by `blobDescriptor` in `stream`. With
    // `toCreate` a new, empty value is started (a block size of 0 takes the
    // mode's default); with `toRepair` a value whose stored blocks end early
    // keeps the blocks that are there.
    TNEVCompressedBLOBStream(TNEVStream* stream, bool toRepair, bool toCreate,
                             const TNEVBLOBDescriptor& blobDescriptor);
    ~TNEVCompressedBLOBStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override { return FUncompressedSize; }
    void SetSize(int64_t newSize) override;

    // The underlying stream's size.
    int64_t GetCompressedSize();
    // (1 - compressed / uncompressed) x 100; 0 for an empty or uncompressed value.
    double GetCompressionRate();

    // The descriptor, with NumBlocks and UncompressedSize brought up to date.
    const TNEVBLOBDescriptor& BLOBDescriptor() const { return FBLOBDescriptor; }
    int32_t BlockCount() const { return FHeaders ? FHeaders->ItemCount() : 0; }
    const TNEVCompressedStreamBlockHeadersArray* Headers() const { return FHeaders.get(); }
    // Blocks decompressed since the stream was opened (a diagnostic figure).
    int64_t DecompressedBlockCount() const { return FDecompressedBlockCount; }

    // The block size a new value gets for a compression mode when its
    // descriptor gives none.
    static int32_t DefaultBlockSizeForMode(uint8_t compressionMode);

private:
    bool IsCompressed() const { return FCompressionAlgorithm != acaNone; }
    void LoadHeaders();
    // The uncompressed bytes of block k (the last one is kept).
    const std::vector<uint8_t>& DecompressBlock(int32_t k);
    // Compresses `size` bytes into a header and its data (10085 on failure).
    void CompressBlock(const uint8_t* data, int64_t size, TNEVCompressedStreamBlockHeader& header,
                       std::vector<uint8_t>& compressed);
    // Writes header and data at `position` of the underlying stream.
    void WriteBlockAt(int64_t position, const TNEVCompressedStreamBlockHeader& header,
                      const std::vector<uint8_t>& compressed, int32_t seekCode, int32_t headerCode,
                      int32_t dataCode, bool exactTexts);
    // Appends bytes at the end of a compressed value.
    void AppendCompressed(const uint8_t* data, int64_t count);
    void AppendZeros(int64_t count);
    void TruncateCompressed(int64_t newSize);
    // The offset just after the last block (StartPosition when there is none).
    int64_t EndOfBlocks() const;
    void UpdateDescriptor();
    void ForgetCachedBlock() { FCachedBlock = -1; }

    bool FRepair;
    std::unique_ptr<TNEVCompressedStreamBlockHeadersArray> FHeaders;
    int64_t FUncompressedSize = 0;
    int64_t FCompressedSize = 0;
    int64_t FStartPosition = 0;
    int32_t FCurrentHeader = 0;
    int64_t FPosition = 0;
    uint8_t FCompressionMode = 0;
    uint8_t FCompressionAlgorithm = acaNone;
    double FCompressionRate = 0;
    TNEVStream* FCompressedStream;
    TNEVBLOBDescriptor FBLOBDescriptor;

    int32_t FBLOBBlockSize = 0;  // uncompressed bytes per block
    int32_t FCachedBlock = -1;
    std::vector<uint8_t> FCachedData;
    int64_t FDecompressedBlockCount = 0;
};
