/*
 * Checks the checksum, the buffer compressors and a stream that stores a value as a chain of
 * separately compressed blocks, each behind a 20-byte header, inside another stream. A writer
 * produces the blocks and a descriptor with size and block count; the descriptor is taken after
 * the last write and handed to a reader, which cannot open the value without it. Opening walks the
 * chain of headers, while the data of a block is checked when it is read. The later tests damage
 * stored bytes and expect an engine error, or a shortened value when repair is asked for.
 */
#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Compressible but not trivial: runs of a slowly changing pattern.
std::vector<uint8_t> Sample(size_t n) {
    // The bytes depend on the position alone, so each call gives the same data and a short sample
    // is the beginning of a longer one. The base value changes after 64 bytes.
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        if (i % 64 == 0) x = x * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>((x >> 16) + (i % 7));
    }
    return v;
}

// Returns 0 if nothing was thrown, so comparing with an error number also fails when the call
// succeeds. Other exception types pass through.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

// The remaining members keep their defaults. A block size of 0 leaves the choice to the stream.
TNEVBLOBDescriptor Descriptor(uint8_t algorithm, uint8_t mode, int32_t blockSize) {
    TNEVBLOBDescriptor d;
    d.CompressionAlgorithm = algorithm;
    d.CompressionMode = mode;
    d.BlockSize = blockSize;
    return d;
}

// Moves the position of the stream. An empty value skips the read, as the data pointer of an empty
// vector may be null.
std::vector<uint8_t> ReadBack(TNEVStream& s) {
    std::vector<uint8_t> out(static_cast<size_t>(s.GetSize()));
    s.SetPosition(0);
    if (!out.empty()) s.ReadBufferExact(out.data(), static_cast<int64_t>(out.size()), 1);
    return out;
}

TEST(NEVChecksum, StartsFromZeroWithoutFinalComplement) {
    // The common CRC-32 of "abc" is 0x352441C2. This variant gives another number, so a library
    // routine cannot simply take its place without making stored checksums fail.
    EXPECT_EQ(NEVCrc32("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(NEVCrc32("", 0), 0u);
    // Continuing a sum equals summing the whole.
    EXPECT_EQ(NEVCrc32("c", 1, NEVCrc32("ab", 2)), 0xCA6598D0u);
}

TEST(NEVCompression, MethodNames) {
    EXPECT_STREQ(NEVCompressionAlgorithmName(acaNone), "NONE");
    EXPECT_STREQ(NEVCompressionAlgorithmName(acaPPM), "PPM");
    EXPECT_EQ(NEVCompressionAlgorithmByName("zlib"), acaZLIB);
    EXPECT_EQ(NEVCompressionAlgorithmByName("Bzip"), acaBZIP);
    EXPECT_EQ(NEVCompressionAlgorithmByName("ppm"), acaPPM);
    // An unknown name gives acaNone and no error, so a caller cannot tell it from a chosen "none".
    EXPECT_EQ(NEVCompressionAlgorithmByName("lzma"), acaNone);
}

TEST(NEVCompression, DispatchParametersAndFailures) {
    const auto data = Sample(5000);
    std::vector<uint8_t> out;
    ASSERT_TRUE(NEVCompressBuffer(acaZLIB, 1, data.data(), data.size(), out));
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], 0x78);  // 32K window, deflate
    EXPECT_EQ(out[1], 0x01);  // level 1
    std::vector<uint8_t> back;
    // The expected size is passed along; the call further down passes 0 instead, and the function
    // has to find the size itself.
    ASSERT_TRUE(NEVDecompressBuffer(acaZLIB, out.data(), out.size(), data.size(), back));
    EXPECT_EQ(back, data);
    ASSERT_TRUE(NEVDecompressBuffer(acaZLIB, out.data(), out.size(), 0, back));  // size unknown
    // The same vector is used again, so the output must replace the old content and not be added
    // to it.
    EXPECT_EQ(back, data);

    ASSERT_TRUE(NEVCompressBuffer(acaBZIP, 9, data.data(), data.size(), out));
    // A bzip2 stream starts with "BZh" and the level as a digit, which shows that the mode reached
    // the library.
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "BZh9");
    ASSERT_TRUE(NEVDecompressBuffer(acaBZIP, out.data(), out.size(), data.size(), back));
    EXPECT_EQ(back, data);

    // Failures are reported by returning false, not by an exception. Bzip2 levels run from 1 to 9,
    // so 0 and 10 both fail; zlib does accept 0, so only 10 is tried there. No algorithm, empty
    // input and an unknown algorithm number fail too.
    EXPECT_FALSE(NEVCompressBuffer(acaBZIP, 0, data.data(), data.size(), out));
    EXPECT_FALSE(NEVCompressBuffer(acaBZIP, 10, data.data(), data.size(), out));
    EXPECT_FALSE(NEVCompressBuffer(acaZLIB, 10, data.data(), data.size(), out));
    EXPECT_FALSE(NEVCompressBuffer(acaNone, 1, data.data(), data.size(), out));
    EXPECT_FALSE(NEVCompressBuffer(acaZLIB, 1, data.data(), 0, out));
    EXPECT_FALSE(NEVCompressBuffer(7, 1, data.data(), data.size(), out));
    EXPECT_FALSE(NEVDecompressBuffer(acaZLIB, data.data(), 100, 100, back));  // not a zlib stream
    // The reason for a failure is kept aside as text, since the return value tells only that it
    // failed.
    EXPECT_FALSE(NEVLastCompressionError().empty());
}

TEST(NEVCompressedBLOBStream, RoundTripsEverySizeAtSeveralBlockSizes) {
    for (uint8_t algorithm : {acaZLIB, acaBZIP}) {
        for (int32_t blockSize : {1000, 4096, 102400}) {
            const int64_t bs = blockSize;
            // The sizes sit where block handling changes: empty, a single byte, exactly one block,
            // one byte more, and three blocks with a rest.
            for (int64_t size : {int64_t{0}, int64_t{1}, bs, bs + 1, 3 * bs + 17}) {
                // Writes the value in one go, then in pieces that do not line up with the blocks:
                // for 1000 the piece is 340, so the third write runs from 680 to 1020 across the
                // edge. Size 0 makes the first piece 0, which is harmless because the loop below
                // does not run then.
                for (int64_t piece : {size, bs / 3 + 7}) {
                    SCOPED_TRACE("algorithm " + std::to_string(algorithm) + " block " + std::to_string(blockSize) +
                                 " size " + std::to_string(size) + " piece " + std::to_string(piece));
                    const auto data = Sample(static_cast<size_t>(size));
                    TNEVMemoryStream stored;
                    TNEVBLOBDescriptor written;
                    {
                        TNEVCompressedBLOBStream w(&stored, false, true, Descriptor(algorithm, 1, blockSize));
                        for (int64_t at = 0; at < size; at += piece) {
                            const int64_t n = std::min(piece, size - at);
                            ASSERT_EQ(w.Write(data.data() + at, n), n);
                        }
                        // Taken after the last write, as size and block count grow with the
                        // writes.
                        written = w.BLOBDescriptor();
                    }
                    EXPECT_EQ(written.UncompressedSize, size);
                    // Rounds up: 3017 bytes in blocks of 1000 give 4016 / 1000 = 4, and an empty
                    // value has no block.
                    EXPECT_EQ(written.NumBlocks, (size + bs - 1) / bs);
                    TNEVCompressedBLOBStream r(&stored, false, false, written);
                    EXPECT_EQ(r.GetSize(), size);
                    EXPECT_EQ(ReadBack(r), data);
                }
            }
        }
    }
}

TEST(NEVCompressedBLOBStream, BlocksAndReadsAcrossThem) {
    const auto data = Sample(250000);
    TNEVMemoryStream stored;
    TNEVBLOBDescriptor d;
    {
        TNEVCompressedBLOBStream w(&stored, false, true, Descriptor(acaZLIB, 1, 102400));
        // 250000 bytes are two full blocks of 102400 and a rest of 45200.
        ASSERT_EQ(w.Write(data.data(), 250000), 250000);
        d = w.BLOBDescriptor();
        const auto& headers = w.Headers()->Items;
        ASSERT_EQ(headers.size(), 3u);
        EXPECT_EQ(headers[0].UncompressedSize, 102400);
        EXPECT_EQ(headers[1].UncompressedSize, 102400);
        EXPECT_EQ(headers[2].UncompressedSize, 45200);
        // Each header leads to the next, directly after its data.
        for (size_t i = 0; i + 1 < headers.size(); ++i) {
            // 20 is the length of a header, and the offset counts from the start of the header
            // itself.
            EXPECT_EQ(headers[i].OffsetToNextHeader, headers[i].CompressedSize + 20);
            EXPECT_EQ(w.Headers()->Positions[i + 1], w.Headers()->Positions[i] + headers[i].OffsetToNextHeader);
        }
        // The checksum covers the original bytes, not the compressed ones.
        EXPECT_EQ(headers[1].Crc32, NEVCrc32(data.data() + 102400, 102400));
        // The compressed size includes the headers, as it equals the whole stored stream.
        EXPECT_EQ(w.GetCompressedSize(), stored.GetSize());
        EXPECT_GT(w.GetCompressionRate(), 0.0);
    }
    // The stored bytes: the first header, then a zlib stream at level 1.
    stored.SetPosition(20);
    uint8_t magic[2];
    stored.ReadBufferExact(magic, 2, 1);
    EXPECT_EQ(magic[0], 0x78);
    EXPECT_EQ(magic[1], 0x01);

    TNEVCompressedBLOBStream r(&stored, false, false, d);
    // Five bytes before the edge at 102400, so the read takes five bytes from block 0 and five
    // from block 1.
    r.SetPosition(102395);
    uint8_t buf[10];
    ASSERT_EQ(r.Read(buf, 10), 10);
    // Neither opening nor moving the position decompresses anything; only the two blocks that the
    // read touched are counted.
    EXPECT_EQ(r.DecompressedBlockCount(), 2);  // blocks 0 and 1
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10), std::vector<uint8_t>(data.begin() + 102395, data.begin() + 102405));
    // Nothing at or past the end; the rest is cut at the end.
    r.SetPosition(249995);
    EXPECT_EQ(r.Read(buf, 10), 5);
    EXPECT_EQ(r.Read(buf, 10), 0);
    // Seek returns the new position counted from the start.
    EXPECT_EQ(r.Seek(-1, TNEVSeekOrigin::soEnd), 249999);
}

TEST(NEVCompressedBLOBStream, StoredBlockIsHeaderThenZlibStream) {
    TNEVMemoryStream stored;
    TNEVCompressedBLOBStream w(&stored, false, true, Descriptor(acaZLIB, 1, 100));
    ASSERT_EQ(w.Write("a", 1), 1);
    // The stored layout, byte for byte: numbers have their lowest byte first, and the header is 4
    // + 4 + 4 + 8 = 20 bytes long. The 9 bytes after it are two of zlib header, three of deflate
    // data and four of Adler-32. A change here makes values already stored unreadable.
    const std::vector<uint8_t> expected = {
        9,    0,    0,    0,                     // CompressedSize
        1,    0,    0,    0,                     // UncompressedSize
        0xCE, 0x51, 0xB5, 0x3A,                  // Crc32 of "a", started from 0
        29,   0,    0,    0, 0, 0, 0, 0,         // OffsetToNextHeader = 9 + 20
        0x78, 0x01, 0x4B, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62};  // zlib, level 1
    // The writer is still alive, so Write itself has stored the block and not the destructor.
    EXPECT_EQ(std::vector<uint8_t>(stored.Memory(), stored.Memory() + stored.GetSize()), expected);
    EXPECT_EQ(w.BLOBDescriptor().NumBlocks, 1);
    EXPECT_EQ(w.BLOBDescriptor().UncompressedSize, 1);
}

TEST(NEVCompressedBLOBStream, WritesOnlyAtOrPastTheEnd) {
    TNEVMemoryStream stored;
    TNEVCompressedBLOBStream s(&stored, false, true, Descriptor(acaZLIB, 1, 100));
    ASSERT_EQ(s.Write("abcdef", 6), 6);
    s.SetPosition(0);
    // Inside a compressed value Write stores nothing and returns 0 without throwing, so callers
    // have to look at the result.
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(s.GetSize(), 6);
    s.Seek(0, TNEVSeekOrigin::soEnd);
    EXPECT_EQ(s.Write("g", 1), 1);
    // Past the end: the gap is filled with zeros, across block boundaries.
    s.SetPosition(250);
    // The value held 7 bytes, so 7 to 249 become zeros. With blocks of 100 the new byte falls into
    // the third block.
    EXPECT_EQ(s.Write("z", 1), 1);
    EXPECT_EQ(s.GetSize(), 251);
    EXPECT_EQ(s.BlockCount(), 3);
    std::vector<uint8_t> expected(251, 0);
    std::memcpy(expected.data(), "abcdefg", 7);
    expected[250] = 'z';
    EXPECT_EQ(ReadBack(s), expected);
    // The partly filled last block was rewritten in place: the stored value
    // is exactly its blocks.
    int64_t stored_size = 0;
    // The last header carries an offset as well, which leads to the end of the stored data, so the
    // sum covers the last block too.
    for (const auto& h : s.Headers()->Items) stored_size += h.OffsetToNextHeader;
    EXPECT_EQ(stored.GetSize(), stored_size);
}

TEST(NEVCompressedBLOBStream, SizeChangesUpAndDown) {
    const auto data = Sample(1000);
    TNEVMemoryStream stored;
    TNEVCompressedBLOBStream s(&stored, false, true, Descriptor(acaBZIP, 1, 300));
    // Blocks of 300 split this into 300, 300, 300 and 100 bytes.
    ASSERT_EQ(s.Write(data.data(), 1000), 1000);
    // Keeps two whole blocks and the first 50 bytes of the third; the fourth disappears. The
    // position moves to the new end.
    s.SetSize(650);  // cuts block 2
    EXPECT_EQ(s.GetSize(), 650);
    EXPECT_EQ(s.GetPosition(), 650);
    EXPECT_EQ(s.BlockCount(), 3);
    EXPECT_EQ(s.BLOBDescriptor().NumBlocks, 3);
    EXPECT_EQ(ReadBack(s), std::vector<uint8_t>(data.begin(), data.begin() + 650));
    // 600 is exactly two blocks, so no empty third block may remain.
    s.SetSize(600);  // at a block boundary
    EXPECT_EQ(s.BlockCount(), 2);
    s.SetSize(700);  // zeros appended
    auto expected = std::vector<uint8_t>(data.begin(), data.begin() + 600);
    expected.resize(700, 0);
    EXPECT_EQ(ReadBack(s), expected);

    // The stored form reopens to the same value.
    TNEVCompressedBLOBStream r(&stored, false, false, s.BLOBDescriptor());
    EXPECT_EQ(ReadBack(r), expected);
    // An empty value leaves no bytes behind, not even a header.
    s.SetSize(0);
    EXPECT_EQ(s.BlockCount(), 0);
    EXPECT_EQ(stored.GetSize(), 0);
}

TEST(NEVCompressedBLOBStream, CompressionFailureIsReported) {
    TNEVMemoryStream stored;
    // The constructor accepts mode 0 although bzip2 does not; the error appears when Write
    // compresses the first block.
    TNEVCompressedBLOBStream s(&stored, false, true, Descriptor(acaBZIP, 0, 1000));
    try {
        s.Write("abc", 3);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 10085);
        // CompAlg is the number of acaBZIP, CompMode the refused mode and InSize the three bytes
        // of the write.
        EXPECT_STREQ(e.what(),
                     "Compress buffer failed. CompAlg = 2, CompMode = 0, InSize = 3, OutSize = 0 - Native error: 10085");
    }
}

TEST(NEVCompressedBLOBStream, NewValuesTakeTheModesBlockSize) {
    struct Case {
        uint8_t mode;
        int32_t blockSize;
    };
    // The modes are the edges of each step: 100 KB for 0, 512 KB at 1 and 3, 1 MB at 4 and 6, 1.5
    // MB at 7 and 9. The block size of 0 in the descriptor asks for this choice.
    for (const Case c : {Case{0, 102400}, Case{1, 524288}, Case{3, 524288}, Case{4, 1048576}, Case{6, 1048576},
                         Case{7, 1572864}, Case{9, 1572864}}) {
        TNEVMemoryStream stored;
        TNEVCompressedBLOBStream s(&stored, false, true, Descriptor(acaZLIB, c.mode, 0));
        EXPECT_EQ(s.BLOBDescriptor().BlockSize, c.blockSize) << int(c.mode);
    }
}

// A stored value with three blocks of 100 bytes, and its descriptor.
struct StoredValue {
    TNEVMemoryStream stored;
    TNEVBLOBDescriptor descriptor;
    // Member initializers run before the constructor body, so the data is ready when it is written
    // there.
    std::vector<uint8_t> data = Sample(300);
    StoredValue() {
        TNEVCompressedBLOBStream w(&stored, false, true, Descriptor(acaZLIB, 5, 100));
        w.Write(data.data(), 300);
        descriptor = w.BLOBDescriptor();
    }
    // Opens a reader to find the header, which works only while the chain is whole: ask for
    // positions before damaging the headers.
    int64_t HeaderPosition(int k) {
        TNEVCompressedBLOBStream r(&stored, false, false, descriptor);
        return r.Headers()->Positions[static_cast<size_t>(k)];
    }
};

TEST(NEVCompressedBLOBStream, DamagedValuesAreReportedOrRepaired) {
    {  // A cut stream: the last header is missing.
        StoredValue v;
        // Leaves 10 of the 20 bytes of the last header. The position is found before the cut is
        // made.
        v.stored.SetSize(v.HeaderPosition(2) + 10);
        EXPECT_EQ(CodeOf([&] { TNEVCompressedBLOBStream r(&v.stored, false, false, v.descriptor); }), 10082);
        // The second argument asks for repair: the broken tail is dropped, and the descriptor is
        // corrected to the two blocks that remain.
        TNEVCompressedBLOBStream repaired(&v.stored, true, false, v.descriptor);
        EXPECT_EQ(repaired.BlockCount(), 2);
        EXPECT_EQ(repaired.BLOBDescriptor().NumBlocks, 2);
        EXPECT_EQ(ReadBack(repaired), std::vector<uint8_t>(v.data.begin(), v.data.begin() + 200));
    }
    {  // A changed byte in the compressed data of block 1.
        StoredValue v;
        // Skips the 20 bytes of the header and 5 bytes of data. The headers stay intact, so
        // opening succeeds and block 0 can still be read.
        const int64_t at = v.HeaderPosition(1) + 20 + 5;
        v.stored.Memory()[at] ^= 0x5A;
        TNEVCompressedBLOBStream r(&v.stored, false, false, v.descriptor);
        uint8_t buf[10];
        EXPECT_EQ(r.Read(buf, 10), 10);  // block 0 is fine
        r.SetPosition(150);
        const int code = CodeOf([&] { r.Read(buf, 10); });
        // Which error comes depends on the changed byte: either decompression itself fails, or it
        // yields bytes that do not match the checksum, which is 10089 as in the next case.
        EXPECT_TRUE(code == 10087 || code == 10089) << code;
    }
    {  // A wrong checksum in a header.
        StoredValue v;
        // Offset 8 is the checksum, behind the two sizes of four bytes each.
        v.stored.Memory()[v.HeaderPosition(0) + 8] ^= 1;
        TNEVCompressedBLOBStream r(&v.stored, false, false, v.descriptor);
        uint8_t buf[1];
        EXPECT_EQ(CodeOf([&] { r.Read(buf, 1); }), 10089);
    }
    {  // A header that claims an empty block, or more bytes than the block
       // size: the chain is broken there.
        for (const uint8_t claimed : {uint8_t{0}, uint8_t{0x7F}}) {
            StoredValue v;
            // The uncompressed size lies at offset 4 with its lowest byte first. Setting its third
            // byte to 0x7F claims 8323072 bytes, against a block size of 100; 0 claims an empty
            // block.
            const int64_t at = v.HeaderPosition(1);
            std::memset(v.stored.Memory() + at + 4, 0, 4);
            v.stored.Memory()[at + 6] = claimed;
            EXPECT_EQ(CodeOf([&] { TNEVCompressedBLOBStream r(&v.stored, false, false, v.descriptor); }), 10083);
            TNEVCompressedBLOBStream repaired(&v.stored, true, false, v.descriptor);
            // Repair ends the value at the first broken header. Block 2 is dropped too, although
            // its own bytes were not touched.
            EXPECT_EQ(repaired.GetSize(), 100);
        }
    }
    {  // A header whose next header would overlap it.
        StoredValue v;
        // Offset 12 holds the distance to the next header. A distance of 0 would lead back to the
        // same header, and following it would never end.
        std::memset(v.stored.Memory() + v.HeaderPosition(0) + 12, 0, 8);
        EXPECT_EQ(CodeOf([&] { TNEVCompressedBLOBStream r(&v.stored, false, false, v.descriptor); }), 10083);
    }
}

TEST(NEVCompressedBLOBStream, RandomDamageGivesEngineErrorsOnly) {
    // Changed bytes and cut streams, read with and without repair: every
    // failure is an engine error, never a crash or an overrun (the suite
    // runs under the address sanitizer).
    StoredValue original;
    const int64_t size = original.stored.GetSize();
    // A fixed start value makes each run repeat the same damage, so a failing round can be
    // reproduced.
    uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    int failures = 0;
    for (int round = 0; round < 300; ++round) {
        TNEVMemoryStream damaged;
        damaged.WriteBufferExact(original.stored.Memory(), size, 1);
        // Changes one to four bytes, depending on the round; each fifth round also cuts the
        // stream, possibly down to nothing.
        for (int k = 0; k < 1 + round % 4; ++k) damaged.Memory()[next() % size] = static_cast<uint8_t>(next());
        if (round % 5 == 0) damaged.SetSize(next() % size);
        // Both passes share one stream, so the repairing pass works on whatever the resizing and
        // writing of the first left behind.
        for (bool repair : {false, true}) {
            try {
                TNEVCompressedBLOBStream r(&damaged, repair, false, original.descriptor);
                EXPECT_LE(r.GetSize(), 300);  // a damaged header never makes up a size
                // EXPECT_LE does not stop the test, so the clamp keeps a wrong size from causing a
                // huge or negative allocation.
                std::vector<uint8_t> out(static_cast<size_t>(std::clamp<int64_t>(r.GetSize(), 0, 300)));
                r.Read(out.data(), static_cast<int64_t>(out.size()));
                r.SetSize(r.GetSize() / 2);
                r.Seek(0, TNEVSeekOrigin::soEnd);
                r.Write("tail", 4);
            } catch (const ENEVException&) {
                // Other exception types are not caught and would fail the test.
                ++failures;
            }
        }
    }
    // Makes sure that the damage was noticed at least once; otherwise the loop would prove
    // nothing.
    EXPECT_GT(failures, 0);
}

TEST(NEVCompressedBLOBStream, UncompressedValuesLieAtTheirStartPosition) {
    TNEVMemoryStream stored;
    stored.WriteBufferExact("HEAD", 4, 1);
    TNEVBLOBDescriptor d = Descriptor(acaNone, 0, 0);
    // Without compression there are no blocks or headers: the bytes lie as they are, starting
    // behind "HEAD". Positions count from the start of the value, so position 1 is byte 5 of the
    // stored stream.
    d.StartPosition = 4;
    {
        TNEVCompressedBLOBStream w(&stored, false, true, d);
        EXPECT_EQ(w.Write("hello", 5), 5);
        w.SetPosition(1);
        EXPECT_EQ(w.Write("E", 1), 1);  // overwriting is fine without compression
        d = w.BLOBDescriptor();
        EXPECT_EQ(d.NumBlocks, 0);
        EXPECT_EQ(d.UncompressedSize, 5);
        EXPECT_EQ(w.GetCompressionRate(), 0.0);
    }
    {
        TNEVCompressedBLOBStream r(&stored, false, false, d);
        const auto back = ReadBack(r);
        EXPECT_EQ(std::string(back.begin(), back.end()), "hEllo");
        r.SetSize(2);
        // Four bytes of "HEAD" and the two that remain of the value.
        EXPECT_EQ(stored.GetSize(), 6);
    }
    // The stored stream now has 6 bytes, while the descriptor asks for 4 + 50 = 54, so opening
    // must fail before anything is read.
    d.UncompressedSize = 50;
    try {
        TNEVCompressedBLOBStream r(&stored, false, false, d);
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_STREQ(e.what(), "Stream size = 6 too small. Should be at least = 54 - Native error: 10081");
    }
    // A new value cannot start beyond the end of the stored stream either, as that would leave a
    // gap of undefined bytes.
    d.StartPosition = 100;
    EXPECT_EQ(CodeOf([&] { TNEVCompressedBLOBStream r(&stored, false, true, d); }), 10103);
}

}  // namespace
