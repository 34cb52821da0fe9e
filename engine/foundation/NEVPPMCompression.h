#pragma once
// PPM compression of the engine (compression algorithm 3): PPMd variant G.
//
// Stored form: a 32-bit little-endian parameter word, then the raw coded
// stream of the coder:
//   bits 0..3   model order - 1
//   bits 4..11  model memory in MiB - 1
//   bits 12..15 variant letter - 'A' (6 = 'G'; anything else is refused)
// The engine mode (clamped to 1..9) selects order and memory:
//   mode    1  2  3  4  5  6  7   8   9
//   order   2  3  4  5  7  8  10  13  16
//   MiB     2  3  7  16 22 25 40  100 100

#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses `inSize` bytes at the engine mode. Raises ENEVException
// "PPM Compression error" on failure.
std::vector<uint8_t> PPMCompressBuf(const uint8_t* in, size_t inSize, int mode);

// Decompresses a stored PPM value to exactly `outSize` bytes. Raises
// ENEVException "PPM DecpmpressBuf: OutSize must be set" when outSize is 0,
// and "PPM Decompression error" for a damaged or foreign stream.
std::vector<uint8_t> PPMDecompressBuf(const uint8_t* in, size_t inSize, size_t outSize);
