#include "engine/foundation/NEVPPMCompression.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/PpmdModel.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <exception>

namespace {

// Native error codes, one per raise site.
constexpr int32_t kErrCompress = 10505;        // "PPM Compression error": input too large or missing
constexpr int32_t kErrCompressModel = 30779;   // the same text: the coder failed
constexpr int32_t kErrDecompress = 10506;      // "PPM Decompression error": input shorter than its word
constexpr int32_t kErrDecompressWord = 30780;  // the same text: not variant G, or order too small
constexpr int32_t kErrDecompressData = 30781;  // the same text: the coded data are damaged
constexpr int32_t kErrDecompressSize = 30782;  // the same text: fewer bytes than the stored size
constexpr int32_t kErrOutSizeNotSet = 10507;   // "PPM DecpmpressBuf: OutSize must be set"

constexpr const char* kCompressError = "PPM Compression error";
constexpr const char* kDecompressError = "PPM Decompression error";
constexpr const char* kOutSizeNotSet = "PPM DecpmpressBuf: OutSize must be set";

struct TPPMModeParams {
    int Order;
    int MemoryMiB;
};

// Engine mode 1..9 -> model order and model memory.
constexpr TPPMModeParams kModes[9] = {{2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 22}, {8, 25}, {10, 40}, {13, 100}, {16, 100}};

constexpr uint32_t kVariantG = 'G' - 'A';  // 6, in bits 12..15 of the parameter word
constexpr size_t kWordSize = 4;
// Larger inputs would overflow the buffer size rule on 32-bit sizes; the
// engine's blocks are far smaller.
constexpr size_t kMaxInput = size_t{1} << 31;

// The coder's model memory (up to 256 MiB) exists once per use; the lock
// also keeps the process to one such model at a time.
std::mutex& PPMLock() {
    static std::mutex lock;
    return lock;
}

uint32_t ParameterWord(const TPPMModeParams& p) {
    return static_cast<uint32_t>(p.Order - 1) | (static_cast<uint32_t>(p.MemoryMiB - 1) << 4) | (kVariantG << 12);
}

}  // namespace

std::vector<uint8_t> PPMCompressBuf(const uint8_t* in, size_t inSize, int mode) {
    const TPPMModeParams params = kModes[std::clamp(mode, 1, 9) - 1];
    if (inSize > kMaxInput || (in == nullptr && inSize != 0)) throw ENEVException(kErrCompress, kCompressError);
    // The stored value (parameter word and coded data) must fit the output
    // buffer of input + input / 20 + 50 bytes; data that would expand past
    // it is not stored with this method.
    const size_t bufferSize = inSize + inSize / 20 + 50;
    std::vector<uint8_t> coded;
    try {
        std::lock_guard<std::mutex> guard(PPMLock());
        TNEVPpmdModel model(params.Order, params.MemoryMiB);
        coded = model.Encode(in, inSize, bufferSize - kWordSize);
    } catch (const std::exception&) {  // damaged model state, output limit, memory
        throw ENEVException(kErrCompressModel, kCompressError);
    }
    std::vector<uint8_t> out(kWordSize + coded.size());
    const uint32_t word = ParameterWord(params);
    for (size_t i = 0; i < kWordSize; ++i) out[i] = static_cast<uint8_t>(word >> (8 * i));
    std::memcpy(out.data() + kWordSize, coded.data(), coded.size());
    return out;
}

std::vector<uint8_t> PPMDecompressBuf(const uint8_t* in, size_t inSize, size_t outSize) {
    if (outSize == 0) throw ENEVException(kErrOutSizeNotSet, kOutSizeNotSet);
    if (in == nullptr || inSize < kWordSize) throw ENEVException(kErrDecompress, kDecompressError);
    const uint32_t word = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    const int order = static_cast<int>(word & 0xF) + 1;
    const int memoryMiB = static_cast<int>((word >> 4) & 0xFF) + 1;
    if (((word >> 12) & 0xF) != kVariantG || order < TNEVPpmdModel::kMinOrder)
        throw ENEVException(kErrDecompressWord, kDecompressError);
    std::vector<uint8_t> out;
    try {
        std::lock_guard<std::mutex> guard(PPMLock());
        TNEVPpmdModel model(order, memoryMiB);
        out = model.Decode(in + kWordSize, inSize - kWordSize, outSize);
    } catch (const std::exception&) {  // damaged stream, output limit, memory
        throw ENEVException(kErrDecompressData, kDecompressError);
    }
    if (out.size() != outSize) throw ENEVException(kErrDecompressSize, kDecompressError);
    return out;
}
