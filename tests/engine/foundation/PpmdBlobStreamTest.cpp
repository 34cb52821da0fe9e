// Compressed BLOB values with the PPM method (algorithm 3).
#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The sizes tested below are chosen around this limit, and the expected block counts are derived
// from it.
constexpr int32_t kBlockSize = 102400;

// Text, shifted by one on every repetition, so no block repeats another.
std::vector<uint8_t> Value(size_t n) {
    std::ifstream f(std::string(BASELIFT_TEST_DATA) + "/ppmd-g/text64k.in", std::ios::binary);
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(seed.empty());
    std::vector<uint8_t> v(n);
    // The sum is cut to a byte, so it wraps at 256. In the second repetition i / seed.size() is 1,
    // and each seed byte is stored one higher.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed[i % seed.size()] + i / seed.size());
    return v;
}

TNEVBLOBDescriptor PpmDescriptor(uint8_t mode) {
    TNEVBLOBDescriptor d;
    d.CompressionAlgorithm = acaPPM;
    d.CompressionMode = mode;
    d.BlockSize = kBlockSize;
    return d;
}

// Writes the value in two pieces (the second refills the first's partial
// block) and returns the stored bytes and the descriptor.
std::vector<uint8_t> Store(const std::vector<uint8_t>& value, uint8_t mode, TNEVBLOBDescriptor& written) {
    TNEVMemoryStream stored;
    {
        // The writer has its own scope so that its destructor has run before the stored bytes are
        // copied out. The descriptor must be taken while the writer still exists.
        TNEVCompressedBLOBStream w(&stored, false, true, PpmDescriptor(mode));
        // A value of up to 70000 bytes goes out whole in the first call, and the second then
        // writes 0 bytes and must return 0. For 102401 bytes the pieces are 70000 and 32401, so
        // the second fills the first block and starts another with one byte.
        const int64_t first = std::min<int64_t>(static_cast<int64_t>(value.size()), 70000);
        EXPECT_EQ(w.Write(value.data(), first), first);
        const int64_t rest = static_cast<int64_t>(value.size()) - first;
        EXPECT_EQ(w.Write(value.data() + first, rest), rest);
        written = w.BLOBDescriptor();
    }
    return std::vector<uint8_t>(stored.Memory(), stored.Memory() + stored.GetSize());
}

// Reads the whole value back, taking the length from the stream built on d. Damage surfaces as an
// exception from here, which the damage test relies on.
std::vector<uint8_t> Load(const std::vector<uint8_t>& bytes, const TNEVBLOBDescriptor& d) {
    TNEVMemoryStream stored;
    if (!bytes.empty()) stored.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    TNEVCompressedBLOBStream r(&stored, false, false, d);
    std::vector<uint8_t> out(static_cast<size_t>(r.GetSize()));
    if (!out.empty()) r.ReadBufferExact(out.data(), static_cast<int64_t>(out.size()), 1);
    return out;
}

TEST(PpmdBlobStreamTest, RoundTripsAtEveryModeAndOutOfRangeModesClamp) {
    // The sizes cover no block, a minimal block, exactly one full block, one byte more than that,
    // and five blocks with the last one partly filled.
    for (size_t size : {size_t{0}, size_t{1}, size_t{102400}, size_t{102401}, size_t{500000}}) {
        const std::vector<uint8_t> value = Value(size);
        // Ten slots let the mode serve as the index; slot 0 stays empty.
        std::vector<std::vector<uint8_t>> storedByMode(10);
        for (uint8_t mode = 1; mode <= 9; ++mode) {
            SCOPED_TRACE("size " + std::to_string(size) + " mode " + std::to_string(mode));
            TNEVBLOBDescriptor d;
            storedByMode[mode] = Store(value, mode, d);
            EXPECT_EQ(d.UncompressedSize, static_cast<int64_t>(size));
            // Division rounded up: 102401 bytes give (102401 + 102399) / 102400 = 2 blocks, and an
            // empty value gives 0.
            EXPECT_EQ(d.NumBlocks, static_cast<int64_t>((size + kBlockSize - 1) / kBlockSize));
            // An empty value has no block to inspect. Otherwise the variant sits in the top four
            // bits of byte 21.
            if (size > 0) {
                // Each block carries the parameter word of its mode: variant 6.
                EXPECT_EQ(storedByMode[mode][20 + 1] >> 4, 6);
            }
            EXPECT_EQ(Load(storedByMode[mode], d), value);
        }
        // Mode 0 codes as mode 1, mode 12 as mode 9: the same stored bytes.
        for (auto [mode, as] : {std::pair<uint8_t, int>{0, 1}, {12, 9}}) {
            SCOPED_TRACE("size " + std::to_string(size) + " mode " + std::to_string(mode));
            TNEVBLOBDescriptor d;
            const std::vector<uint8_t> stored = Store(value, mode, d);
            EXPECT_EQ(stored, storedByMode[as]);
            EXPECT_EQ(Load(stored, d), value);
        }
    }
}

// A damaged block is refused when read: by the decoder or by the checksum.
TEST(PpmdBlobStreamTest, DamagedBlocksAreRefused) {
    // 150000 bytes split into a full block of 102400 and a second one of 47600, so damage near the
    // end falls in a different block from damage at the start.
    const std::vector<uint8_t> value = Value(150000);
    TNEVBLOBDescriptor d;
    const std::vector<uint8_t> stored = Store(value, 5, d);
    ASSERT_EQ(d.NumBlocks, 2);
    for (size_t at : {size_t{24}, size_t{25}, size_t{300}, stored.size() / 2, stored.size() - 6}) {
        SCOPED_TRACE("byte " + std::to_string(at));
        std::vector<uint8_t> damaged = stored;
        // XOR with a nonzero mask changes the byte whatever it held, so no position can pass by
        // chance.
        damaged[at] ^= 0x24;
        try {
            // The whole value has to be read, since a damaged later block is noticed only when it
            // is reached.
            Load(damaged, d);
            ADD_FAILURE() << "damage accepted";
        } catch (const ENEVException& e) {
            // Which check trips first depends on the position of the damage, so any of the three
            // codes is accepted.
            EXPECT_TRUE(e.NativeError() == 10087 || e.NativeError() == 10088 || e.NativeError() == 10089)
                << e.what();
        }
    }
}

}  // namespace
