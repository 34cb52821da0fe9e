#pragma once
// A BLOB value read a piece at a time, so that a value of any size passes
// through a bounded buffer on its way from a file to the output.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace baselift {

// Receives a value's bytes in order, one piece at a time; a piece is valid
// only during the call.
using BlobPieceSink = std::function<void(std::string_view piece)>;

// Hands every byte of one value to the sink, in order, then returns.
using BlobReader = std::function<void(const BlobPieceSink& sink)>;

// The bytes read at a time where a BLOB is streamed: 768 KiB, large enough
// that the cost per piece vanishes beside the copying, small enough that a
// value of any size costs a few MiB; a multiple of 3 so that the base64 of
// consecutive pieces joins without padding.
inline constexpr size_t kBlobPieceSize = 3 * 256 * 1024;

}  // namespace baselift
