#include "engine/foundation/NEVCompression.h"

#include "engine/foundation/NEVPPMCompression.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <limits>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr const char* kAlgorithmNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};

thread_local std::string tLastError;

bool Fail(std::string text) {
    tLastError = std::move(text);
    return false;
}

// zlib and bzip2 count in 32-bit units.
constexpr size_t kMaxLibrarySize = std::numeric_limits<unsigned int>::max() / 2;

bool ZlibCompress(int level, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out) {
    z_stream zs{};
    int rc = deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return Fail("zlib: cannot start compression (level " + std::to_string(level) + ")");
    out.resize(deflateBound(&zs, static_cast<uLong>(inSize)));
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return Fail("zlib: compression failed");
    out.resize(produced);
    return true;
}

bool ZlibDecompress(const uint8_t* in, size_t inSize, size_t expectedSize, std::vector<uint8_t>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Fail("zlib: cannot start decompression");
    // With a known size one spare byte shows a stream that runs longer; a
    // damaged stream cannot make us allocate more than the caller expects.
    out.resize(expectedSize != 0 ? expectedSize + 1 : inSize * 4 + 64);
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    int rc = Z_OK;
    for (;;) {
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(std::min(out.size() - zs.total_out, kMaxLibrarySize));
        rc = inflate(&zs, Z_FINISH);
        if (rc == Z_STREAM_END) break;
        // Out of room: grow only when the size is not known.
        const bool outOfRoom = (rc == Z_BUF_ERROR || rc == Z_OK) && zs.avail_out == 0;
        if (!outOfRoom || expectedSize != 0 || out.size() >= kMaxLibrarySize) break;
        out.resize(std::min(out.size() * 2, kMaxLibrarySize));
    }
    const size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return Fail("zlib: damaged or incomplete data");
    out.resize(produced);
    return true;
}

bool BzipCompress(int blockSize, const uint8_t* in, size_t inSize, std::vector<uint8_t>& out) {
    if (blockSize < 1 || blockSize > 9) return Fail("bzip2: block size " + std::to_string(blockSize) + " is not 1..9");
    // bzip2's documented bound: 1% more than the input plus 600 bytes.
    out.resize(inSize + inSize / 100 + 601);
    unsigned int outSize = static_cast<unsigned int>(out.size());
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &outSize,
                                            const_cast<char*>(reinterpret_cast<const char*>(in)),
                                            static_cast<unsigned int>(inSize), blockSize, 0, 0);
    if (rc != BZ_OK) return Fail("bzip2: compression failed (" + std::to_string(rc) + ")");
    out.resize(outSize);
    return true;
}

bool BzipDecompress(const uint8_t* in, size_t inSize, size_t expectedSize, std::vector<uint8_t>& out) {
    size_t room = expectedSize != 0 ? expectedSize + 1 : inSize * 4 + 64;
    for (;;) {
        out.resize(room);
        unsigned int outSize = static_cast<unsigned int>(room);
        const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &outSize,
                                                  const_cast<char*>(reinterpret_cast<const char*>(in)),
                                                  static_cast<unsigned int>(inSize), 0, 0);
        if (rc == BZ_OK) {
            out.resize(outSize);
            return true;
        }
        if (rc != BZ_OUTBUFF_FULL || expectedSize != 0 || room >= kMaxLibrarySize)
            return Fail("bzip2: damaged or incomplete data (" + std::to_string(rc) + ")");
        room = std::min(room * 2 + 1, kMaxLibrarySize);
    }
}

}  // namespace

uint32_t NEVCrc32(const void* data, size_t size, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

const char* NEVCompressionAlgorithmName(uint8_t algorithm) {
    return algorithm < 4 ? kAlgorithmNames[algorithm] : "";
}

TNEVCompressionAlgorithm NEVCompressionAlgorithmByName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (uint8_t i = 0; i < 4; ++i)
        if (upper == kAlgorithmNames[i]) return static_cast<TNEVCompressionAlgorithm>(i);
    return acaNone;
}

bool NEVCompressBuffer(uint8_t algorithm, int mode, const void* in, size_t inSize, std::vector<uint8_t>& out) {
    out.clear();
    if (algorithm == acaNone) return Fail("no compression algorithm");
    if (inSize == 0) return Fail("empty input");
    if (inSize > kMaxLibrarySize) return Fail("input too large");
    const auto* bytes = static_cast<const uint8_t*>(in);
    try {
        bool ok = false;
        switch (algorithm) {
            case acaZLIB: ok = ZlibCompress(mode, bytes, inSize, out); break;
            case acaBZIP: ok = BzipCompress(mode, bytes, inSize, out); break;
            case acaPPM: out = PPMCompressBuf(bytes, inSize, mode); ok = true; break;
            default: return Fail("unknown compression algorithm " + std::to_string(algorithm));
        }
        if (!ok) return false;
    } catch (const std::exception& e) {
        out.clear();
        return Fail(e.what());
    } catch (...) {
        out.clear();
        return Fail("unknown failure");
    }
    if (out.empty()) return Fail("empty result");
    return true;
}

bool NEVDecompressBuffer(uint8_t algorithm, const void* in, size_t inSize, size_t expectedSize,
                         std::vector<uint8_t>& out) {
    out.clear();
    if (algorithm == acaNone) return Fail("no compression algorithm");
    if (inSize == 0) return Fail("empty input");
    if (inSize > kMaxLibrarySize || expectedSize > kMaxLibrarySize) return Fail("input too large");
    const auto* bytes = static_cast<const uint8_t*>(in);
    try {
        bool ok = false;
        switch (algorithm) {
            case acaZLIB: ok = ZlibDecompress(bytes, inSize, expectedSize, out); break;
            case acaBZIP: ok = BzipDecompress(bytes, inSize, expectedSize, out); break;
            case acaPPM: out = PPMDecompressBuf(bytes, inSize, expectedSize); ok = true; break;
            default: return Fail("unknown compression algorithm " + std::to_string(algorithm));
        }
        if (!ok) return false;
    } catch (const std::exception& e) {
        out.clear();
        return Fail(e.what());
    } catch (...) {
        out.clear();
        return Fail("unknown failure");
    }
    if (out.empty()) return Fail("empty result");
    return true;
}

const std::string& NEVLastCompressionError() { return tLastError; }
