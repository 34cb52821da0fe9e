// The variant G coder against reference vectors made by an independent
// implementation: every input must code to exactly the reference bytes, and
// every reference stream must decode to its input, consuming all of it.
#include "engine/foundation/PpmdModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The trailing slash matters because file names are appended to this string directly.
const std::string kDir = std::string(BASELIFT_TEST_DATA) + "/ppmd-g/";

// Uses EXPECT rather than ASSERT because a gtest ASSERT can't return from a function with a
// result. A missing file therefore records a failure and yields an empty vector, and the caller
// carries on. Binary mode keeps newline bytes from being translated on platforms that do so.
std::vector<uint8_t> ReadFile(const std::string& name) {
    std::ifstream f(kDir + name, std::ios::binary);
    EXPECT_TRUE(f.good()) << "missing test file " << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct TVector {
    std::string Input;
    int Order;
    int MemoryMiB;
    std::string Coded;
    int Restarts;
};

// Takes columns 0, 1, 2, 7 and 8 of each tab-separated row. A manifest that can't be opened gives
// no rows, which the caller's row count check turns into a failure.
std::vector<TVector> ReadManifest() {
    std::ifstream f(kDir + "manifest.tsv");
    std::vector<TVector> rows;
    std::string line;
    std::getline(f, line);  // header
    while (std::getline(f, line)) {
        std::istringstream cols(line);
        std::vector<std::string> c;
        std::string col;
        while (std::getline(cols, col, '\t')) c.push_back(col);
        // Column 8 is the last one read, so a row needs at least nine. Shorter lines, blank ones
        // included, are dropped.
        if (c.size() < 9) continue;
        rows.push_back({c[0], std::stoi(c[1]), std::stoi(c[2]), c[7], std::stoi(c[8])});
    }
    return rows;
}

TEST(PpmdVectorTest, EveryVectorEncodesExactlyAndDecodesToItsInput) {
    const std::vector<TVector> rows = ReadManifest();
    // Without this exact count, an empty or shortened manifest would let the loop below pass while
    // testing little or nothing.
    ASSERT_EQ(rows.size(), 66u);
    int restartingVectors = 0;
    for (const TVector& v : rows) {
        SCOPED_TRACE(v.Coded);
        const std::vector<uint8_t> input = ReadFile(v.Input);
        const std::vector<uint8_t> coded = ReadFile(v.Coded);
        TNEVPpmdModel model(v.Order, v.MemoryMiB);

        // SIZE_MAX lifts the output limit, so the comparison covers the whole stream.
        EXPECT_EQ(model.Encode(input.data(), input.size(), SIZE_MAX), coded);
        EXPECT_EQ(model.Restarts(), v.Restarts);

        size_t consumed = 0;
        EXPECT_EQ(model.Decode(coded.data(), coded.size(), input.size(), &consumed), input);
        EXPECT_EQ(consumed, coded.size());
        // The same count is expected after encoding and after decoding on one object, so the
        // counter must cover a single stream and not add up over both.
        EXPECT_EQ(model.Restarts(), v.Restarts);
        if (v.Restarts > 0) ++restartingVectors;
    }
    // The small-memory pairs must really exercise the restart.
    EXPECT_GE(restartingVectors, 4);
}

// The stream depends on the heap's layout, not on what it held before.
TEST(PpmdVectorTest, OutputDoesNotDependOnHeapContent) {
    const std::vector<uint8_t> input = ReadFile("mixed100k.in");
    for (const char* name : {"mixed100k.o8m1.ppmd", "mixed100k.o16m2.ppmd"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> coded = ReadFile(name);
        // Index 11 is the first digit of the order: "mixed100k.o" takes indexes 0 to 10. An '8'
        // selects order 8 with 1 MiB, the '1' of "o16m2" selects order 16 with 2 MiB.
        TNEVPpmdModel model(name[11] == '8' ? 8 : 16, name[11] == '8' ? 1 : 2);
        for (uint8_t fill : {0x00, 0xAB, 0xFF}) {
            model.FillHeap(fill);
            EXPECT_EQ(model.Encode(input.data(), input.size(), SIZE_MAX), coded);
            // Filled again because the encoder has just used the heap, and the decoder must also
            // start from the chosen byte.
            model.FillHeap(fill);
            EXPECT_EQ(model.Decode(coded.data(), coded.size(), input.size()), input);
        }
    }
}

// One model object codes any number of streams, each from a fresh start.
TEST(PpmdVectorTest, ModelIsReusableAcrossStreams) {
    TNEVPpmdModel model(5, 16);
    const std::vector<uint8_t> text = ReadFile("text64k.in");
    const std::vector<uint8_t> abc = ReadFile("abc.in");
    EXPECT_EQ(model.Encode(text.data(), text.size(), SIZE_MAX), ReadFile("text64k.o5m16.ppmd"));
    // A short input straight after a long one would show any state left over from the first
    // stream.
    EXPECT_EQ(model.Encode(abc.data(), abc.size(), SIZE_MAX), ReadFile("abc.o5m16.ppmd"));
    const std::vector<uint8_t> coded = ReadFile("text64k.o5m16.ppmd");
    EXPECT_EQ(model.Decode(coded.data(), coded.size(), text.size()), text);
}

TEST(PpmdVectorTest, EmptyInputCodesOnlyTheEndOfData) {
    TNEVPpmdModel model(2, 2);
    const std::vector<uint8_t> coded = model.Encode(nullptr, 0, SIZE_MAX);
    EXPECT_GE(coded.size(), 4u);
    size_t consumed = 0;
    // Even with no bytes to return, the decoder must read through the end of data, so the consumed
    // count has to reach the full stream size.
    EXPECT_TRUE(model.Decode(coded.data(), coded.size(), 0, &consumed).empty());
    EXPECT_EQ(consumed, coded.size());
}

}  // namespace
