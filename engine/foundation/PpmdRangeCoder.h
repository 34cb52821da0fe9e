#pragma once
// The carryless range coder of PPMd variant G (Subbotin's coder).
//
// State: 32-bit `low` and `range`, starting at 0 and 0xFFFFFFFF. A symbol of
// frequency `freq` at cumulative frequency `cum` out of `total` narrows the
// range to
//     range /= total;  low += cum * range;  range *= freq;
// and is followed by renormalisation, which shifts out the top byte of low
// while
//     (low ^ (low + range)) < 2^24          the top byte is settled, or
//     range < 2^15                          the range is too small; it is
//                                           first cut to -low & (2^15 - 1)
// so that no carry can ever reach a byte already written. The encoder ends
// with four flush bytes, the top byte of low four times. The decoder keeps
// the same low and range plus `code`, the next 32 bits of the stream, and
// reads exactly as many bytes as the encoder wrote.
//
// Neither side can divide by zero: a total larger than the range (which a
// valid model never produces) is reported as a damaged stream.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// A coded stream the decoder cannot follow, or a model the coder cannot code
// with; the engine wrapper turns it into its own error texts.
class EPpmdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace ppmd_rc {
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 15;
}  // namespace ppmd_rc

class TNEVPpmdRangeEncoder {
public:
    // Output beyond `maxOut` bytes raises EPpmdError (the caller's buffer size).
    TNEVPpmdRangeEncoder(std::vector<uint8_t>& out, size_t maxOut) : FOut(out), FMaxOut(maxOut) {}

    void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
        FRange /= total;
        if (FRange == 0) throw EPpmdError("PPMd: frequency total exceeds the coder's range");
        FLow += cum * FRange;
        FRange *= freq;
        Normalize();
    }

    void Flush() {
        for (int i = 0; i < 4; ++i) {
            Put(static_cast<uint8_t>(FLow >> 24));
            FLow <<= 8;
        }
    }

private:
    void Normalize() {
        for (;;) {
            if ((FLow ^ (FLow + FRange)) >= ppmd_rc::kTop) {
                if (FRange >= ppmd_rc::kBottom) break;
                FRange = (0u - FLow) & (ppmd_rc::kBottom - 1);
            }
            Put(static_cast<uint8_t>(FLow >> 24));
            FRange <<= 8;
            FLow <<= 8;
        }
    }
    void Put(uint8_t byte) {
        if (FOut.size() >= FMaxOut) throw EPpmdError("PPMd: coded data exceeds the output buffer");
        FOut.push_back(byte);
    }

    std::vector<uint8_t>& FOut;
    size_t FMaxOut;
    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFFu;
};

class TNEVPpmdRangeDecoder {
public:
    // Reads the first 4 bytes. Reading past `size` raises EPpmdError: a valid
    // stream is consumed exactly, so that is always a truncated stream.
    TNEVPpmdRangeDecoder(const uint8_t* in, size_t size) : FIn(in), FEnd(in + size) {
        for (int i = 0; i < 4; ++i) FCode = (FCode << 8) | Next();
    }

    // The frequency position of the next symbol for `total`; the caller
    // then calls Decode with the interval that holds it. A damaged stream
    // may give a count at or above `total`: the models treat that as an
    // escape, which keeps them within their tables.
    uint32_t GetCount(uint32_t total) {
        FRange /= total;
        if (FRange == 0) throw EPpmdError("PPMd: frequency total exceeds the coder's range");
        return (FCode - FLow) / FRange;
    }

    void Decode(uint32_t cum, uint32_t freq) {
        FLow += cum * FRange;
        FRange *= freq;
        for (;;) {
            if ((FLow ^ (FLow + FRange)) >= ppmd_rc::kTop) {
                if (FRange >= ppmd_rc::kBottom) break;
                FRange = (0u - FLow) & (ppmd_rc::kBottom - 1);
            }
            FCode = (FCode << 8) | Next();
            FRange <<= 8;
            FLow <<= 8;
        }
    }

    size_t Consumed(const uint8_t* start) const { return static_cast<size_t>(FIn - start); }

private:
    uint32_t Next() {
        if (FIn == FEnd) throw EPpmdError("PPMd: coded data ends early");
        return *FIn++;
    }

    const uint8_t* FIn;
    const uint8_t* FEnd;
    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFFu;
    uint32_t FCode = 0;
};
