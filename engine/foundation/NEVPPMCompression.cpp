// Placeholder until the PPMd var.G coder lands; it refuses every call.
#include "engine/foundation/NEVPPMCompression.h"

#include <stdexcept>

std::vector<uint8_t> PPMCompressBuf(const uint8_t*, size_t, int) {
    throw std::runtime_error("PPM Compression error");
}

std::vector<uint8_t> PPMDecompressBuf(const uint8_t*, size_t, size_t) {
    throw std::runtime_error("PPM Decompression error");
}
