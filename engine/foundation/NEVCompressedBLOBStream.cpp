/*
 * Presents a value kept in another stream as an ordinary byte stream, either passing its bytes
 * through unchanged or storing them as separately compressed, checksummed blocks. Opening a
 * compressed value walks its chain of headers into memory; a read then divides the position by the
 * block size to find a block, decompresses it into a one-block cache and copies from there.
 * Appending refills the partly filled last block, then adds new ones, while the in-memory header
 * list follows the stored bytes. The block size must be settled before the headers are loaded, and
 * the cache must be dropped when a stored block changes.
 */
#include "engine/foundation/NEVCompressedBLOBStream.h"

#include "engine/foundation/NEVExcept.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kHeaderSize = TNEVCompressedStreamBlockHeader::kSize;

// Shifting the value out byte by byte gives the same stored order on any host: 0x1234 in 4 bytes
// becomes 34 12 00 00.
void PutLE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    // The byte is widened before the shift because it would otherwise be promoted to int only, and
    // the 8-byte field needs shifts of up to 56 bits.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Block header and header array

void TNEVCompressedStreamBlockHeader::Encode(uint8_t (&bytes)[kSize]) const {
    // The fields are packed one by one instead of copying the struct, since compilers usually pad
    // before the 64-bit member, which would make it 24 bytes instead of 20.
    PutLE(bytes + 0, static_cast<uint32_t>(CompressedSize), 4);
    PutLE(bytes + 4, static_cast<uint32_t>(UncompressedSize), 4);
    PutLE(bytes + 8, Crc32, 4);
    PutLE(bytes + 12, static_cast<uint64_t>(OffsetToNextHeader), 8);
}

TNEVCompressedStreamBlockHeader TNEVCompressedStreamBlockHeader::Decode(const uint8_t (&bytes)[kSize]) {
    TNEVCompressedStreamBlockHeader h;
    // The sizes go back to signed types, so a damaged size such as FF FF FF FF comes out as -1,
    // which the range tests in LoadHeaders reject.
    h.CompressedSize = static_cast<int32_t>(GetLE(bytes + 0, 4));
    h.UncompressedSize = static_cast<int32_t>(GetLE(bytes + 4, 4));
    h.Crc32 = static_cast<uint32_t>(GetLE(bytes + 8, 4));
    h.OffsetToNextHeader = static_cast<int64_t>(GetLE(bytes + 12, 8));
    return h;
}

// Reserves only when the list is full. Starting empty, it asks for room for 10 entries, then 30,
// then 70, as the step doubles from 10 up to its cap. Positions follows the capacity of Items
// because the two lists are parallel and share one index.
void TNEVCompressedStreamBlockHeadersArray::Grow() {
    if (Items.size() < Items.capacity()) return;
    Items.reserve(Items.size() + static_cast<size_t>(FAllocStep));
    Positions.reserve(Items.capacity());
    FAllocStep = std::min(FAllocStep * 2, MaxAllocBy);
}

void TNEVCompressedStreamBlockHeadersArray::Add(const TNEVCompressedStreamBlockHeader& header, int64_t position) {
    Grow();
    Items.push_back(header);
    Positions.push_back(position);
}

// A negative count empties the list. Memory is given back only when more than 40 entries
// (DeAllocBy * 4) are spare, so small cuts do not cause a reallocation.
void TNEVCompressedStreamBlockHeadersArray::Truncate(int32_t count) {
    const size_t n = static_cast<size_t>(std::max(count, 0));
    if (n < Items.size()) {
        Items.resize(n);
        Positions.resize(n);
    }
    if (Items.capacity() - Items.size() > static_cast<size_t>(DeAllocBy) * 4) {
        Items.shrink_to_fit();
        Positions.shrink_to_fit();
    }
}

// ---------------------------------------------------------------------------
// Opening

int32_t TNEVCompressedBLOBStream::DefaultBlockSizeForMode(uint8_t compressionMode) {
    // Higher modes get larger blocks, from 100 KB over 512 KB and 1 MB to 1.5 MB. A larger block
    // gives the compressor more to work with, but one small read or append then has to decompress
    // more.
    if (compressionMode == 0) return 102400;
    if (compressionMode <= 3) return 524288;
    if (compressionMode <= 6) return 1048576;
    return 1572864;
}

// The stream is kept as a bare pointer and must outlive this object. The descriptor is copied, so
// the caller has to fetch later changes through BLOBDescriptor(); its own struct is not updated.
TNEVCompressedBLOBStream::TNEVCompressedBLOBStream(TNEVStream* stream, bool toRepair, bool toCreate,
                                                   const TNEVBLOBDescriptor& blobDescriptor)
    : FRepair(toRepair), FCompressedStream(stream), FBLOBDescriptor(blobDescriptor) {
    if (FCompressedStream == nullptr) NEVRaise(10103, "Cannot set stream position to %d. Position = %d, Size = %d",
                                               blobDescriptor.StartPosition, 0, 0);
    FCompressionAlgorithm = FBLOBDescriptor.CompressionAlgorithm;
    FCompressionMode = FBLOBDescriptor.CompressionMode;
    FStartPosition = FBLOBDescriptor.StartPosition;
    FCompressedStream->SeekExact(FStartPosition, 10103);
    FBLOBBlockSize = FBLOBDescriptor.BlockSize;

    if (IsCompressed()) {
        FHeaders = std::make_unique<TNEVCompressedStreamBlockHeadersArray>();
        // Block positions are computed by dividing by the block size, so a
        // compressed value always has one, new or stored.
        if (FBLOBBlockSize <= 0) FBLOBBlockSize = DefaultBlockSizeForMode(FCompressionMode);
        FBLOBDescriptor.BlockSize = FBLOBBlockSize;
        // Dropping the block count makes LoadHeaders walk nothing, so the value starts empty even
        // when the descriptor passed in still carries the count of an earlier value.
        if (toCreate) FBLOBDescriptor.NumBlocks = 0;
        LoadHeaders();
    } else {
        FBLOBDescriptor.NumBlocks = 0;
        if (toCreate) {
            FUncompressedSize = 0;
        } else {
            FUncompressedSize = std::max<int64_t>(FBLOBDescriptor.UncompressedSize, 0);
            // Without block headers only the descriptor tells the length, so it is checked against
            // the bytes present. With start 100, size 500 and a stream of 400 bytes, 300 are
            // available: repair keeps those 300, otherwise 10081 reports that 600 are needed.
            const int64_t available = FCompressedStream->GetSize() - FStartPosition;
            if (available < FUncompressedSize) {
                if (!FRepair)
                    NEVRaise(10081, "Stream size = %d too small. Should be at least = %d",
                             FCompressedStream->GetSize(), FStartPosition + FUncompressedSize);
                FUncompressedSize = std::max<int64_t>(available, 0);
            }
        }
    }
    if (FBLOBBlockSize > 0) FBlockSize = FBLOBBlockSize;
    UpdateDescriptor();
}

TNEVCompressedBLOBStream::~TNEVCompressedBLOBStream() = default;

// The headers must be walked from the first one, because the place of each depends on the
// compressed sizes before it. The uncompressed size is summed up again here, so for a compressed
// value the figure in the descriptor is not used.
void TNEVCompressedBLOBStream::LoadHeaders() {
    FHeaders->Clear();
    FUncompressedSize = 0;
    FCompressedSize = 0;
    const int64_t streamSize = FCompressedStream->GetSize();
    int64_t position = FStartPosition;
    for (int64_t i = 0; i < FBLOBDescriptor.NumBlocks; ++i) {
        // Fewer than 20 bytes left cannot hold a header. Repair ends the walk here and keeps the
        // blocks found so far.
        if (streamSize - position < kHeaderSize) {
            if (FRepair) break;
            NEVRaise(10082, "Stream size = %d too small. Should be at least = %d", streamSize, position + kHeaderSize);
        }
        FCompressedStream->SeekExact(position, 10083);
        uint8_t bytes[kHeaderSize];
        FCompressedStream->ReadBufferExact(bytes, kHeaderSize, 10082);
        const TNEVCompressedStreamBlockHeader header = TNEVCompressedStreamBlockHeader::Decode(bytes);
        // A header is damaged when its next header overlaps it (the format
        // keeps it CompressedSize + 20 bytes on; following it would walk the
        // same bytes again and again) or when its block does not hold 1 to
        // BlockSize bytes (the value's size would be made up).
        const int64_t next = position + header.OffsetToNextHeader;
        if (header.OffsetToNextHeader < kHeaderSize || header.CompressedSize < 0 || header.UncompressedSize <= 0 ||
            header.UncompressedSize > FBLOBBlockSize) {
            if (FRepair) break;
            NEVRaise(10083, "Cannot set stream position to %d. Position = %d, Size = %d", next, position, streamSize);
        }
        FUncompressedSize += header.UncompressedSize;
        FCompressedSize += header.CompressedSize;
        FHeaders->Add(header, position);
        // The seek is made only when another header is expected; after the last block, `next` is
        // merely the end of the value.
        if (i + 1 < FBLOBDescriptor.NumBlocks) FCompressedStream->SeekExact(next, 10083);
        position = next;
    }
    // Repair may have ended the walk early, so the count is set to the headers really loaded and
    // matches the list again.
    FBLOBDescriptor.NumBlocks = FHeaders->ItemCount();
}

// Called after changes of size or position to bring the derived fields into line. For a compressed
// value FCompressedSize includes the headers: two blocks with 100 and 50 bytes of data give 120 +
// 70 = 190.
void TNEVCompressedBLOBStream::UpdateDescriptor() {
    FBLOBDescriptor.NumBlocks = IsCompressed() ? FHeaders->ItemCount() : 0;
    FCompressedSize = IsCompressed() ? EndOfBlocks() - FStartPosition : FUncompressedSize;
    FBLOBDescriptor.UncompressedSize = FUncompressedSize;
    FCurrentHeader = FBLOBBlockSize > 0 ? static_cast<int32_t>(FPosition / FBLOBBlockSize) : 0;
}

int64_t TNEVCompressedBLOBStream::EndOfBlocks() const {
    const int32_t n = FHeaders->ItemCount();
    if (n == 0) return FStartPosition;
    return FHeaders->Positions[n - 1] + kHeaderSize + FHeaders->Items[n - 1].CompressedSize;
}

// ---------------------------------------------------------------------------
// Blocks

const std::vector<uint8_t>& TNEVCompressedBLOBStream::DecompressBlock(int32_t k) {
    // Keeping one block means that many small reads in sequence decompress it once. The returned
    // reference points into the cache and holds only until another block is loaded, so callers
    // that change the bytes take a copy.
    if (k == FCachedBlock) return FCachedData;
    ForgetCachedBlock();
    const TNEVCompressedStreamBlockHeader& header = FHeaders->Items[static_cast<size_t>(k)];
    const int64_t dataPosition = FHeaders->Positions[static_cast<size_t>(k)] + kHeaderSize;
    // The compressed bytes must be in the stream before a buffer is made for them.
    const int64_t streamSize = FCompressedStream->GetSize();
    if (header.CompressedSize > streamSize - dataPosition)
        NEVRaise(10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                 dataPosition, streamSize, header.CompressedSize, std::max<int64_t>(streamSize - dataPosition, 0));
    FCompressedStream->SeekExact(dataPosition, 10086);
    std::vector<uint8_t> compressed(static_cast<size_t>(header.CompressedSize));
    FCompressedStream->ReadBufferExact(compressed.data(), header.CompressedSize, 10086);

    // A block holds 1 to BlockSize bytes; a header that says otherwise is
    // damaged and must not decide how much memory is taken.
    const bool plausible = header.UncompressedSize > 0 && header.UncompressedSize <= FBLOBBlockSize;
    std::vector<uint8_t> data;
    if (!plausible ||
        !NEVDecompressBuffer(FCompressionAlgorithm, compressed.data(), compressed.size(),
                             static_cast<size_t>(header.UncompressedSize), data))
        NEVRaise(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d", FCompressionAlgorithm,
                 header.CompressedSize, header.UncompressedSize);
    ++FDecompressedBlockCount;
    if (static_cast<int64_t>(data.size()) != header.UncompressedSize)
        NEVRaise(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d", data.size(),
                 header.UncompressedSize);
    const uint32_t crc = NEVCrc32(data.data(), data.size());
    if (crc != header.Crc32)
        NEVRaise(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d", crc, header.Crc32);
    // The cache is filled only after the size and the checksum have both matched, so a damaged
    // block is never kept and raises again on the next read.
    FCachedData = std::move(data);
    FCachedBlock = k;
    return FCachedData;
}

void TNEVCompressedBLOBStream::CompressBlock(const uint8_t* data, int64_t size,
                                             TNEVCompressedStreamBlockHeader& header,
                                             std::vector<uint8_t>& compressed) {
    // Fills the whole header along with the data: 1000 bytes compressed to 300 give an
    // OffsetToNextHeader of 320. The checksum is taken over the uncompressed bytes, so
    // DecompressBlock can verify the final result and not just the stored form.
    if (!NEVCompressBuffer(FCompressionAlgorithm, FCompressionMode, data, static_cast<size_t>(size), compressed))
        NEVRaise(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                 FCompressionAlgorithm, FCompressionMode, size, compressed.size());
    header.UncompressedSize = static_cast<int32_t>(size);
    header.Crc32 = NEVCrc32(data, static_cast<size_t>(size));
    header.CompressedSize = static_cast<int32_t>(compressed.size());
    header.OffsetToNextHeader = header.CompressedSize + kHeaderSize;
}

void TNEVCompressedBLOBStream::WriteBlockAt(int64_t position, const TNEVCompressedStreamBlockHeader& header,
                                            const std::vector<uint8_t>& compressed, int32_t seekCode,
                                            int32_t headerCode, int32_t dataCode, bool exactTexts) {
    // The two branches differ in how a failed write is reported: appending passes true and leaves
    // it to WriteBufferExact with the given code, while cutting passes false and compares the
    // written counts here, raising a fixed text. The header goes first in both, with the data
    // directly behind it.
    FCompressedStream->SeekExact(position, seekCode);
    uint8_t bytes[kHeaderSize];
    header.Encode(bytes);
    if (exactTexts) {
        FCompressedStream->WriteBufferExact(bytes, kHeaderSize, headerCode);
        FCompressedStream->WriteBufferExact(compressed.data(), static_cast<int64_t>(compressed.size()), dataCode);
        return;
    }
    if (FCompressedStream->Write(bytes, kHeaderSize) != kHeaderSize) NEVRaise(headerCode, "Error writing to stream");
    const auto n = static_cast<int64_t>(compressed.size());
    if (FCompressedStream->Write(compressed.data(), n) != n) NEVRaise(dataCode, "Error writing to stream");
}

void TNEVCompressedBLOBStream::AppendCompressed(const uint8_t* data, int64_t count) {
    // With a block size of 100 and a value of 250 bytes, appending 180 puts 50 into the third
    // block and then adds blocks of 100 and 30, five in all. FPosition is left alone; moving it is
    // up to the caller.
    int64_t done = 0;
    TNEVCompressedStreamBlockHeader header;
    std::vector<uint8_t> compressed;

    // Fill up a partly filled last block and rewrite it in its place.
    const int64_t filled = FUncompressedSize % FBLOBBlockSize;
    if (filled > 0 && FHeaders->ItemCount() > 0) {
        const int32_t last = FHeaders->ItemCount() - 1;
        // This has to be a copy: the block is extended below, and the cache it came from is
        // forgotten because its stored form is about to change.
        std::vector<uint8_t> block = DecompressBlock(last);
        const int64_t take = std::min<int64_t>(FBLOBBlockSize - static_cast<int64_t>(block.size()), count);
        block.insert(block.end(), data, data + take);
        ForgetCachedBlock();
        CompressBlock(block.data(), static_cast<int64_t>(block.size()), header, compressed);
        const int64_t position = FHeaders->Positions[static_cast<size_t>(last)];
        WriteBlockAt(position, header, compressed, 10099, 10100, 10101, true);
        // The list must hold the new compressed length before the loop below asks EndOfBlocks
        // where the next block goes.
        FHeaders->Items[static_cast<size_t>(last)] = header;
        // The rewritten block may be shorter than before: the value ends after it.
        const int64_t end = position + header.OffsetToNextHeader;
        if (FCompressedStream->GetSize() > end) FCompressedStream->SetSize(end);
        FUncompressedSize += take;
        done = take;
        UpdateDescriptor();
    }
    // The rest in whole blocks (the last one shorter), appended.
    while (done < count) {
        const int64_t n = std::min<int64_t>(FBLOBBlockSize, count - done);
        CompressBlock(data + done, n, header, compressed);
        // Asked anew in each round, since the block added in the previous round moved the end.
        const int64_t position = EndOfBlocks();
        WriteBlockAt(position, header, compressed, 10099, 10100, 10101, true);
        FHeaders->Add(header, position);
        FUncompressedSize += n;
        done += n;
        UpdateDescriptor();
    }
    FModified = true;
}

void TNEVCompressedBLOBStream::AppendZeros(int64_t count) {
    // Fills the gap when a value grows or is written past its end. The buffer never exceeds one
    // block, so growing a value by a large amount does not allocate that amount.
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::min<int64_t>(FBLOBBlockSize, count)), 0);
    while (count > 0) {
        // One block's worth at a time, so no chunk spans more than two blocks.
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(zeros.size()), count);
        const int64_t before = FUncompressedSize;
        AppendCompressed(zeros.data(), n);
        if (FUncompressedSize - before != n)
            NEVRaise(10097, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                     before, FUncompressedSize, n, FUncompressedSize - before);
        count -= n;
    }
}

void TNEVCompressedBLOBStream::TruncateCompressed(int64_t newSize) {
    // `keep` counts the blocks that stay whole and `cut` the bytes left of the next one. With a
    // block size of 100, a new size of 250 gives 2 and 50: the third block is shortened to 50
    // bytes and recompressed. A new size of 200 gives 2 and 0, and the stream simply ends where
    // the third block began.
    const int32_t keep = static_cast<int32_t>(newSize / FBLOBBlockSize);
    const int64_t cut = newSize % FBLOBBlockSize;
    if (keep >= FHeaders->ItemCount()) {
        // Only a repaired value, whose blocks hold less than their sizes
        // say, can end before the block the new size falls in: nothing to cut.
        FUncompressedSize = newSize;
        return;
    }
    if (cut == 0) {
        // The end is read before the list is truncated, because it is the position of the first
        // entry to be dropped.
        const int64_t end = keep < FHeaders->ItemCount() ? FHeaders->Positions[static_cast<size_t>(keep)] : EndOfBlocks();
        FHeaders->Truncate(keep);
        FCompressedStream->SetSize(end);
        if (FCompressedStream->GetSize() != end)
            NEVRaise(10093, "Invalid stream size = %d. Should be = %d", FCompressedStream->GetSize(), end);
    } else {
        std::vector<uint8_t> block = DecompressBlock(keep);
        block.resize(static_cast<size_t>(cut));
        ForgetCachedBlock();
        TNEVCompressedStreamBlockHeader header;
        std::vector<uint8_t> compressed;
        CompressBlock(block.data(), cut, header, compressed);
        const int64_t position = FHeaders->Positions[static_cast<size_t>(keep)];
        // Removes the old block and all that follows, so nothing is left behind when the
        // recompressed block is shorter. The block had to be decompressed before this point, as
        // its stored bytes are gone afterwards.
        FCompressedStream->SetSize(position);
        if (FCompressedStream->GetSize() != position)
            NEVRaise(30702, "Invalid stream size = %d. Should be = %d", FCompressedStream->GetSize(), position);
        WriteBlockAt(position, header, compressed, 10094, 10095, 10096, false);
        FHeaders->Truncate(keep + 1);
        FHeaders->Items[static_cast<size_t>(keep)] = header;
    }
    // The cached block may be one that was just removed. A later append can reuse its number, and
    // a read would then return the old bytes.
    ForgetCachedBlock();
    FUncompressedSize = newSize;
}

// ---------------------------------------------------------------------------
// Stream operations

int64_t TNEVCompressedBLOBStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPosition >= FUncompressedSize) return 0;
    // A read reaching past the end is shortened to what is left, so callers must use the returned
    // count.
    count = std::min(count, FUncompressedSize - FPosition);
    auto* out = static_cast<uint8_t*>(buffer);
    if (!IsCompressed()) {
        FCompressedStream->SeekExact(FStartPosition + FPosition, 10086);
        const int64_t n = FCompressedStream->Read(out, count);
        FPosition += std::max<int64_t>(n, 0);
        UpdateDescriptor();
        return std::max<int64_t>(n, 0);
    }
    int64_t done = 0;
    while (done < count) {
        // A read may span blocks. With a block size of 100, reading 100 bytes at 250 takes 50 from
        // block 2 at offset 50 and 50 from block 3 at offset 0.
        const int64_t k = FPosition / FBLOBBlockSize;
        if (k >= FHeaders->ItemCount()) break;
        const int64_t offset = FPosition % FBLOBBlockSize;
        const std::vector<uint8_t>& block = DecompressBlock(static_cast<int32_t>(k));
        // A block too short for the offset would yield no bytes and the loop would never advance,
        // so it raises instead.
        if (offset >= static_cast<int64_t>(block.size()))
            NEVRaise(10090, "Cannot read from stream. ReadSize = %d", count - done);
        const int64_t n = std::min<int64_t>(count - done, static_cast<int64_t>(block.size()) - offset);
        std::memcpy(out + done, block.data() + offset, static_cast<size_t>(n));
        done += n;
        FPosition += n;
    }
    UpdateDescriptor();
    return done;
}

int64_t TNEVCompressedBLOBStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* data = static_cast<const uint8_t*>(buffer);
    if (!IsCompressed()) {
        const int64_t target = FStartPosition + FPosition;
        // A position past the end first extends the underlying stream, so that the seek has a
        // place to go to.
        if (FCompressedStream->GetSize() < target) FCompressedStream->SetSize(target);
        FCompressedStream->SeekExact(target, 10099);
        const int64_t n = std::max<int64_t>(FCompressedStream->Write(data, count), 0);
        FPosition += n;
        // The value is the tail of the underlying stream, so its length is all that follows the
        // start, whether the write overwrote bytes or added some.
        FUncompressedSize = FCompressedStream->GetSize() - FStartPosition;
        if (n > 0) FModified = true;
        UpdateDescriptor();
        return n;
    }
    // New bytes inside a block would change its compressed length and shift the blocks behind it.
    // To replace the end of a value, cut it with SetSize first and then write.
    if (FPosition < FUncompressedSize) return 0;  // only at or past the end
    // A gap is stored as zeros: with 100 bytes present and the position at 120, 20 zeros precede
    // the data.
    if (FPosition > FUncompressedSize) AppendZeros(FPosition - FUncompressedSize);
    AppendCompressed(data, count);
    FPosition += count;
    UpdateDescriptor();
    return count;
}

int64_t TNEVCompressedBLOBStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TNEVSeekOrigin::soCurrent) base = FPosition;
    if (origin == TNEVSeekOrigin::soEnd) base = FUncompressedSize;
    // A target before the start becomes 0, while one past the end is kept as it is; nothing is
    // stored there until a write.
    FPosition = std::max<int64_t>(base + offset, 0);
    UpdateDescriptor();
    return FPosition;
}

void TNEVCompressedBLOBStream::SetSize(int64_t newSize) {
    newSize = std::max<int64_t>(newSize, 0);
    if (!IsCompressed()) {
        FCompressedStream->SetSize(FStartPosition + newSize);
        FUncompressedSize = newSize;
    } else if (newSize > FUncompressedSize) {
        AppendZeros(newSize - FUncompressedSize);
    } else if (newSize < FUncompressedSize) {
        TruncateCompressed(newSize);
    }
    // Cutting pulls a position beyond the new end back to it; growing does not move it.
    FPosition = std::min(FPosition, FUncompressedSize);
    FModified = true;
    UpdateDescriptor();
}

int64_t TNEVCompressedBLOBStream::GetCompressedSize() { return FCompressedStream->GetSize(); }

double TNEVCompressedBLOBStream::GetCompressionRate() {
    // The test for an empty value also prevents a division by zero. The rate is negative when the
    // stored form is larger: 1200 bytes for a value of 1000 give -20.
    if (!IsCompressed() || FUncompressedSize == 0) {
        FCompressionRate = 0;
    } else {
        FCompressionRate =
            (1.0 - static_cast<double>(GetCompressedSize()) / static_cast<double>(FUncompressedSize)) * 100.0;
    }
    return FCompressionRate;
}
