// Damaged coded streams: the decoder must end in an error or a bounded
// output, never crash, hang or read past its input (run under ASan/UBSan).
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVPPMCompression.h"
#include "engine/foundation/PpmdModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kDir = std::string(BASELIFT_TEST_DATA) + "/ppmd-g/";

std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream f(kDir + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << "missing test file " << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

enum class TOutcome { Error, Wrong, Same };

// Decodes from a copy of exactly `size` bytes, so ASan sees any read past it.
TOutcome DecodeDamaged(TNEVPpmdModel& model, const std::vector<uint8_t>& stream, size_t size,
                       const std::vector<uint8_t>& original) {
    std::vector<uint8_t> exact(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
    try {
        const std::vector<uint8_t> out = model.Decode(exact.data(), exact.size(), original.size());
        EXPECT_LE(out.size(), original.size());
        return out == original ? TOutcome::Same : TOutcome::Wrong;
    } catch (const EPpmdError&) {
        return TOutcome::Error;
    }
}

struct TSample {
    const char* Input;
    const char* Coded;
    int Order;
    int MemoryMiB;
};
const TSample kSamples[] = {
    {"text64k.in", "text64k.o5m16.ppmd", 5, 16},
    {"mixed100k.in", "mixed100k.o16m2.ppmd", 16, 2},  // restarts on the way
};

// A valid stream is consumed exactly, so every cut is found.
TEST(PpmdDamageTest, EveryTruncationIsAnError) {
    for (const TSample& s : kSamples) {
        SCOPED_TRACE(s.Coded);
        const std::vector<uint8_t> input = ReadFile(s.Input);
        const std::vector<uint8_t> coded = ReadFile(s.Coded);
        TNEVPpmdModel model(s.Order, s.MemoryMiB);
        const size_t step = coded.size() / 29 + 1;
        for (size_t cut = 0; cut < coded.size(); cut += (cut < 8 || cut + 8 > coded.size()) ? 1 : step)
            EXPECT_EQ(DecodeDamaged(model, coded, cut, input), TOutcome::Error) << "cut at " << cut;
    }
}

// A flipped bit anywhere but in the flush bytes changes the decoded data or
// makes the stream undecodable.
TEST(PpmdDamageTest, BitFlipsAreErrorsOrBoundedWrongOutput) {
    for (const TSample& s : kSamples) {
        SCOPED_TRACE(s.Coded);
        const std::vector<uint8_t> input = ReadFile(s.Input);
        const std::vector<uint8_t> coded = ReadFile(s.Coded);
        TNEVPpmdModel model(s.Order, s.MemoryMiB);
        const size_t step = coded.size() / 23 + 1;
        for (size_t at = 0; at + 4 < coded.size(); at += step) {
            for (int bit : {0, 7}) {
                std::vector<uint8_t> damaged = coded;
                damaged[at] ^= static_cast<uint8_t>(1u << bit);
                const TOutcome outcome = DecodeDamaged(model, damaged, damaged.size(), input);
                EXPECT_NE(outcome, TOutcome::Same) << "flip at " << at << " bit " << bit;
            }
        }
    }
}

// Streams that were never coded: garbage of every length up to a few
// hundred bytes, with a generous output limit.
TEST(PpmdDamageTest, GarbageStreamsEndCleanly) {
    TNEVPpmdModel model(4, 7);
    uint32_t x = 0x2545F491u;
    const std::vector<uint8_t> none;
    for (size_t len = 0; len < 400; len += 7) {
        std::vector<uint8_t> garbage(len);
        for (uint8_t& b : garbage) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x >> 24);
        }
        try {
            const std::vector<uint8_t> out = model.Decode(garbage.data(), garbage.size(), 100000);
            EXPECT_LE(out.size(), 100000u);
        } catch (const EPpmdError&) {
        }
    }
}

// Through the engine wrapper every damage surfaces as the engine's error.
TEST(PpmdDamageTest, WrapperReportsDamageAsDecompressionError) {
    const std::vector<uint8_t> input = ReadFile("text64k.in");
    const std::vector<uint8_t> stored = PPMCompressBuf(input.data(), input.size(), 4);
    for (size_t cut : {size_t{4}, size_t{5}, stored.size() / 2, stored.size() - 1}) {
        std::vector<uint8_t> part(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut));
        try {
            PPMDecompressBuf(part.data(), part.size(), input.size());
            ADD_FAILURE() << "cut at " << cut << " accepted";
        } catch (const ENEVException& e) {
            // damaged data, or data that end before the stored size
            EXPECT_THAT(e.NativeError(), testing::AnyOf(30781, 30782)) << e.what();
        }
    }
    std::vector<uint8_t> flipped = stored;
    flipped[stored.size() / 3] ^= 0x10;
    try {
        const std::vector<uint8_t> out = PPMDecompressBuf(flipped.data(), flipped.size(), input.size());
        EXPECT_EQ(out.size(), input.size());
        EXPECT_NE(out, input);
    } catch (const ENEVException& e) {
        EXPECT_THAT(e.NativeError(), testing::AnyOf(30781, 30782)) << e.what();
    }
}

}  // namespace
