#pragma once
// The engine's checksum and its buffer compression dispatch (BLOB blocks,
// internal files, table metadata).
//
// Checksum: CRC-32 over the standard reflected table (polynomial
// 0xEDB88320), started from 0 and not complemented at the end:
//   for each byte b: crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8)
// so "abc" gives 0xCA6598D0 (the usual CRC-32 of "abc" is 0x352441C2).
//
// Compression algorithms (stored as one byte):
//   0 acaNone  "NONE"  no compression; the dispatch refuses it
//   1 acaZLIB  "ZLIB"  one zlib stream (RFC 1950): default method, 15 window
//                      bits, memory level 8, default strategy, level = mode (0..9)
//   2 acaBZIP  "BZIP"  one bzip2 stream, block size = mode (1..9, x 100000
//                      bytes), verbosity 0, default work factor
//   3 acaPPM   "PPM"   PPMd variant G (NEVPPMCompression.h)
//
// The dispatch answers false for algorithm 0, an empty input, any failure or
// exception inside a compressor, and an empty result; the text of the last
// failure (per thread) is kept in NEVLastCompressionError().

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TNEVCompressionAlgorithm : uint8_t { acaNone = 0, acaZLIB = 1, acaBZIP = 2, acaPPM = 3 };

// Checksum of `size` bytes, continuing from `crc` (0 for a fresh sum).
uint32_t NEVCrc32(const void* data, size_t size, uint32_t crc = 0);

// "NONE", "ZLIB", "BZIP", "PPM"; "" for a code outside 0..3.
const char* NEVCompressionAlgorithmName(uint8_t algorithm);
// The code of a name (case-insensitive); acaNone for an unknown name.
TNEVCompressionAlgorithm NEVCompressionAlgorithmByName(std::string_view name);

// Compresses `inSize` bytes with `algorithm` at `mode` into `out`
// (out.size() is the CompressedSize of a block header).
bool NEVCompressBuffer(uint8_t algorithm, int mode, const void* in, size_t inSize, std::vector<uint8_t>& out);

// Decompresses one stored stream. `expectedSize` is the size the caller
// knows (a block header's UncompressedSize); 0 when unknown (not allowed for
// PPM, whose stream does not end by itself).
bool NEVDecompressBuffer(uint8_t algorithm, const void* in, size_t inSize, size_t expectedSize,
                         std::vector<uint8_t>& out);

// Text of the last failure of NEVCompressBuffer/NEVDecompressBuffer in this thread.
const std::string& NEVLastCompressionError();
