// The engine's PPM compression: mode table, parameter word, variant check,
// error texts, and the coder's output limit.
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVPPMCompression.h"
#include "engine/foundation/PpmdModel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <functional>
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

std::string MessageOf(const std::function<void()>& f, int32_t* code = nullptr) {
    try {
        f();
    } catch (const ENEVException& e) {
        if (code != nullptr) *code = e.NativeError();
        return e.what();
    }
    return "";
}

std::vector<uint8_t> WithWord(uint32_t word, const std::vector<uint8_t>& coded) {
    std::vector<uint8_t> v(4 + coded.size());
    for (size_t i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(word >> (8 * i));
    std::copy(coded.begin(), coded.end(), v.begin() + 4);
    return v;
}

// Each mode's stored value is its parameter word followed by exactly the
// reference stream of that (order, memory) pair; out-of-range modes clamp.
TEST(PpmdWrapperTest, ModesMapToTheTableAndTheReferenceStreams) {
    struct TCase {
        int Mode;
        const char* Pair;
        uint32_t Word;
    };
    const TCase cases[] = {
        {-7, "o2m2", 0x6011},  {0, "o2m2", 0x6011},    {1, "o2m2", 0x6011},    {2, "o3m3", 0x6022},
        {3, "o4m7", 0x6063},   {4, "o5m16", 0x60F4},   {5, "o7m22", 0x6156},   {6, "o8m25", 0x6187},
        {7, "o10m40", 0x6279}, {8, "o13m100", 0x663C}, {9, "o16m100", 0x663F}, {12, "o16m100", 0x663F},
    };
    const std::vector<uint8_t> text = ReadFile("text64k.in");
    for (const TCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.Mode));
        const std::vector<uint8_t> stored = PPMCompressBuf(text.data(), text.size(), c.Mode);
        EXPECT_EQ(stored, WithWord(c.Word, ReadFile(std::string("text64k.") + c.Pair + ".ppmd")));
        EXPECT_EQ(PPMDecompressBuf(stored.data(), stored.size(), text.size()), text);
    }
}

// The decoder takes order and memory from the word, whatever the mode
// table says: a stream of a pair outside the table decodes too.
TEST(PpmdWrapperTest, DecoderTakesItsParametersFromTheWord) {
    const std::vector<uint8_t> input = ReadFile("mixed100k.in");
    const std::vector<uint8_t> stored = WithWord((8 - 1) | ((1 - 1) << 4) | 0x6000, ReadFile("mixed100k.o8m1.ppmd"));
    EXPECT_EQ(PPMDecompressBuf(stored.data(), stored.size(), input.size()), input);
}

TEST(PpmdWrapperTest, FailuresRaiseTheEngineTexts) {
    const std::vector<uint8_t> abc = {'a', 'b', 'c'};
    const std::vector<uint8_t> stored = PPMCompressBuf(abc.data(), abc.size(), 1);
    int32_t code = 0;

    EXPECT_EQ(MessageOf([&] { PPMDecompressBuf(stored.data(), stored.size(), 0); }, &code),
              "PPM DecpmpressBuf: OutSize must be set - Native error: 10507");
    EXPECT_EQ(code, 10507);

    // One text for every damage, and a code for each place that finds it.
    auto damaged = [](int32_t site) { return "PPM Decompression error - Native error: " + std::to_string(site); };
    auto decompress = [&](std::vector<uint8_t> v, size_t outSize) {
        return MessageOf([&] { PPMDecompressBuf(v.data(), v.size(), outSize); }, &code);
    };
    std::vector<uint8_t> variantH = stored;
    variantH[1] = static_cast<uint8_t>((variantH[1] & 0x0F) | 0x70);  // 'H' - 'A'
    EXPECT_EQ(decompress(variantH, 3), damaged(30780));
    EXPECT_EQ(code, 30780);
    std::vector<uint8_t> orderOne = stored;
    orderOne[0] &= 0xF0;
    EXPECT_EQ(decompress(orderOne, 3), damaged(30780));
    EXPECT_EQ(decompress({0x11, 0x60, 0x00}, 3), damaged(10506));  // no room for the word
    EXPECT_EQ(decompress(stored, 2), damaged(30781));              // decodes to more than expected
    EXPECT_EQ(decompress(stored, 4), damaged(30782));              // decodes to less
    EXPECT_EQ(decompress(stored, 3), "");
}

// The coder stops at its output limit; the wrapper sets that limit to the
// buffer of input + input / 20 + 50 bytes less the parameter word.
TEST(PpmdWrapperTest, EncoderHonoursItsOutputLimit) {
    const std::vector<uint8_t> input = ReadFile("random64k.in");
    const std::vector<uint8_t> coded = ReadFile("random64k.o2m2.ppmd");
    TNEVPpmdModel model(2, 2);
    EXPECT_EQ(model.Encode(input.data(), input.size(), coded.size()), coded);
    EXPECT_THROW(model.Encode(input.data(), input.size(), coded.size() - 1), EPpmdError);
    // Random data stays well inside the engine's buffer.
    EXPECT_LE(coded.size() + 4, input.size() + input.size() / 20 + 50);
    EXPECT_EQ(PPMCompressBuf(input.data(), input.size(), 1), WithWord(0x6011, coded));
}

}  // namespace
