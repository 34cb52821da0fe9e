/*
 * Compresses and expands buffers through zlib, bzip2 or the PPM coder, and computes the engine's
 * CRC. Both buffer entry points clear the output, refuse bad arguments, then run one coder inside
 * RunCoder, which turns exceptions and empty results into a false return. Failures store their
 * text in a per-thread string that a later success leaves in place, so the text has meaning only
 * right after a false return.
 */
#include "engine/foundation/NEVCompression.h"

#include "engine/foundation/NEVPPMCompression.h"
#include "platform/NameFolding.h"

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
        // One step per bit, lowest first: a set bit that is shifted out folds the polynomial in.
        // Entry 1 becomes 0xEDB88320 in the first step and ends at 0x77073096.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}
// Built at compile time, so a checksum taken during static initialization already finds it filled.
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Indexed by the algorithm code: the order must follow TNEVCompressionAlgorithm, and the 4 in both
// lookups is this array's length.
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
    // Positive window bits select the zlib wrapper that inflateInit expects; a negative value
    // would write raw deflate data.
    int rc = deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return Fail("zlib: cannot start compression (level " + std::to_string(level) + ")");
    // deflateBound is the worst case for these settings, so one Z_FINISH call can end the stream
    // and any code but Z_STREAM_END is an error.
    out.resize(deflateBound(&zs, static_cast<uLong>(inSize)));
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    // Runs before the result is checked, so the failure path releases zlib's state too.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return Fail("zlib: compression failed");
    out.resize(produced);
    return true;
}

// The output of a decompression grows with what the data really produces,
// never to a size read from a file before the data backs it: a header that
// claims gigabytes for a few compressed bytes fails when those bytes run out,
// having allocated only what they expanded to. With a known size the room
// stops at one byte more, which shows a stream that runs longer.
struct OutputRoom {
    size_t limit;  // most bytes the output may reach
    // A 1000-byte input with an expected size of 5000 starts at 5001 bytes; with an unknown size
    // it starts at 65536.
    size_t Initial(size_t inSize) const { return std::min(limit, std::max<size_t>(inSize * 4, size_t{1} << 16)); }
    // At the limit this no longer grows, so the loops must test the limit before they call it or
    // they would never end.
    size_t Grow(size_t now) const { return std::min(limit, now * 2); }
};

// NEVDecompressBuffer has bounded expectedSize by kMaxLibrarySize, so the added byte cannot
// overflow.
OutputRoom RoomFor(size_t expectedSize) { return {expectedSize != 0 ? expectedSize + 1 : kMaxLibrarySize}; }

bool ZlibDecompress(const uint8_t* in, size_t inSize, size_t expectedSize, std::vector<uint8_t>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Fail("zlib: cannot start decompression");
    const OutputRoom room = RoomFor(expectedSize);
    out.resize(room.Initial(inSize));
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(inSize);
    int rc = Z_OK;
    for (;;) {
        // The resize below may move the buffer, so the pointer is derived again in each round.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        rc = inflate(&zs, Z_FINISH);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with room left means that the input ran out before the stream's end, which
        // more room would not cure.
        const bool outOfRoom = (rc == Z_BUF_ERROR || rc == Z_OK) && zs.avail_out == 0;
        if (!outOfRoom || out.size() >= room.limit) break;
        out.resize(room.Grow(out.size()));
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
    // The streaming interface, so that the output can grow as above; normal
    // (not small-memory) mode, as the buffer-to-buffer call would use.
    bz_stream bs{};
    if (BZ2_bzDecompressInit(&bs, 0, 0) != BZ_OK) return Fail("bzip2: cannot start decompression");
    const OutputRoom room = RoomFor(expectedSize);
    out.resize(room.Initial(inSize));
    bs.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    bs.avail_in = static_cast<unsigned int>(inSize);
    size_t produced = 0;
    int rc = BZ_OK;
    for (;;) {
        bs.next_out = reinterpret_cast<char*>(out.data() + produced);
        bs.avail_out = static_cast<unsigned int>(out.size() - produced);
        rc = BZ2_bzDecompress(&bs);
        // bzip2 splits its own total into two 32-bit halves, so the count is taken from the room
        // left.
        produced = out.size() - bs.avail_out;
        if (rc == BZ_STREAM_END) break;
        if (rc != BZ_OK) break;
        // bzip2 answers BZ_OK both for a full output and for used-up input. Without this test,
        // truncated data would enlarge the output up to the limit before failing.
        if (bs.avail_out != 0) {  // input used up before the stream's end
            rc = BZ_UNEXPECTED_EOF;
            break;
        }
        // rc is still BZ_OK here, so a stream that outgrows the limit is reported below as a
        // failure with code 0.
        if (out.size() >= room.limit) break;
        out.resize(room.Grow(out.size()));
    }
    BZ2_bzDecompressEnd(&bs);
    if (rc != BZ_STREAM_END) return Fail("bzip2: damaged or incomplete data (" + std::to_string(rc) + ")");
    out.resize(produced);
    return true;
}

}  // namespace

uint32_t NEVCrc32(const void* data, size_t size, uint32_t crc) {
    const auto* p = static_cast<const uint8_t*>(data);
    // There is no final complement, so a sum can continue: the result for "ab" passed in as crc
    // with "c" gives the sum of "abc".
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

const char* NEVCompressionAlgorithmName(uint8_t algorithm) {
    return algorithm < 4 ? kAlgorithmNames[algorithm] : "";
}

TNEVCompressionAlgorithm NEVCompressionAlgorithmByName(std::string_view name) {
    const std::string upper = platform::AsciiUpper(name);
    for (uint8_t i = 0; i < 4; ++i)
        if (upper == kAlgorithmNames[i]) return static_cast<TNEVCompressionAlgorithm>(i);
    return acaNone;
}

namespace {

// Runs one coder call: any exception inside it is a failure with its text
// kept, and success also needs a non-empty result.
template <typename Coder>
bool RunCoder(std::vector<uint8_t>& out, Coder&& coder) {
    try {
        // The coder has stored its own text through Fail. Partial bytes may remain in `out`, so
        // its content means nothing after a false return.
        if (!coder()) return false;
    } catch (const std::exception& e) {
        out.clear();
        return Fail(e.what());
    } catch (...) {
        out.clear();
        return Fail("unknown failure");
    }
    // A stream that expands to nothing counts as a failure, in line with the refusal of empty
    // input when compressing.
    if (out.empty()) return Fail("empty result");
    return true;
}

}  // namespace

bool NEVCompressBuffer(uint8_t algorithm, int mode, const void* in, size_t inSize, std::vector<uint8_t>& out) {
    // `in` must not point into `out`, which is cleared here before the input is read.
    out.clear();
    if (algorithm == acaNone) return Fail("no compression algorithm");
    if (inSize == 0) return Fail("empty input");
    if (inSize > kMaxLibrarySize) return Fail("input too large");
    const auto* bytes = static_cast<const uint8_t*>(in);
    return RunCoder(out, [&] {
        switch (algorithm) {
            case acaZLIB: return ZlibCompress(mode, bytes, inSize, out);
            case acaBZIP: return BzipCompress(mode, bytes, inSize, out);
            // The lambda returns true regardless; trouble in this coder can show only as an
            // exception or an empty buffer, and RunCoder handles both.
            case acaPPM: out = PPMCompressBuf(bytes, inSize, mode); return true;
            default: return Fail("unknown compression algorithm " + std::to_string(algorithm));
        }
    });
}

bool NEVDecompressBuffer(uint8_t algorithm, const void* in, size_t inSize, size_t expectedSize,
                         std::vector<uint8_t>& out) {
    out.clear();
    if (algorithm == acaNone) return Fail("no compression algorithm");
    if (inSize == 0) return Fail("empty input");
    if (inSize > kMaxLibrarySize || expectedSize > kMaxLibrarySize) return Fail("input too large");
    const auto* bytes = static_cast<const uint8_t*>(in);
    return RunCoder(out, [&] {
        switch (algorithm) {
            case acaZLIB: return ZlibDecompress(bytes, inSize, expectedSize, out);
            case acaBZIP: return BzipDecompress(bytes, inSize, expectedSize, out);
            case acaPPM: out = PPMDecompressBuf(bytes, inSize, expectedSize); return true;
            default: return Fail("unknown compression algorithm " + std::to_string(algorithm));
        }
    });
}

// The reference follows this thread's string, so copy the text if it must outlive the next
// failure.
const std::string& NEVLastCompressionError() { return tLastError; }
