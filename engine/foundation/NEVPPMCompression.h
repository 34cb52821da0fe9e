#pragma once
// PPM compression of the engine (compression algorithm 3): PPMd variant G.
//
// Stored form: a 32-bit little-endian parameter word, then the raw coded
// stream of the coder (PpmdModel.h):
//   bits 0..3   model order - 1
//   bits 4..11  model memory in MiB - 1
//   bits 12..15 variant letter - 'A' (6 = 'G'; anything else is refused)
// The engine mode (clamped to 1..9) selects order and memory:
//   mode    1  2  3  4  5  6  7   8   9
//   order   2  3  4  5  7  8  10  13  16
//   MiB     2  3  7  16 22 25 40  100 100
// The decoder takes order and memory from the word alone.
//
// Errors (ENEVException):
//   10505 "PPM Compression error"       the stored form would not fit the
//                                       output buffer of input + input / 20 + 50
//                                       bytes, or the model memory is not there
//   10506 "PPM Decompression error"     too short for the word, a variant
//                                       other than G, an order of 1, a damaged
//                                       stream, or a result of another length
//                                       than expected
//   10507 "PPM DecpmpressBuf: OutSize must be set"   no expected length
//
// Thread safety: every call holds one process-wide lock for the whole
// coding, so at most one model (up to 256 MiB, allocated for the call and
// freed after it) exists at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses `inSize` bytes at the engine mode.
std::vector<uint8_t> PPMCompressBuf(const uint8_t* in, size_t inSize, int mode);

// Decompresses a stored PPM value to exactly `outSize` bytes.
std::vector<uint8_t> PPMDecompressBuf(const uint8_t* in, size_t inSize, size_t outSize);
