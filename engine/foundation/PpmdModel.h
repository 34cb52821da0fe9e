#pragma once
// PPMd variant G: the PPMII model (Shkarin) over the carryless range coder,
// as an encoder and a decoder of raw coded streams.
//
// Stream: only the range coder's bytes. No header, no length: the encoder
// codes, after the last input byte, a symbol that matches nothing, so the
// model escapes through every order and past the root; then it writes the
// four flush bytes. The decoder stops at that escape past the root. Model
// order and memory are not in the stream; both sides must use the same.
//
// Model memory (all inside the sub-allocator's heap, 32-bit offsets):
//
//   context, 12 bytes (one unit)
//     0  u16 NumStats   number of states; 0 marks a context that is only
//                       reserved (its one state is the pending symbol)
//     2  u16 SummFreq   sum of the state frequencies plus the escape count
//     4  u32 Stats      offset of the state array
//     8  u32 Suffix     offset of the context one order lower; 0 at the root
//   A context with one state keeps it inline at offset 2, over SummFreq and
//   Stats ("binary context").
//
//   state, 6 bytes (two to a unit)
//     0  u8  Symbol
//     1  u8  Freq
//     2  u32 Successor  offset of the context one order higher after Symbol
//
// Statistics outside the heap: the binary-context probabilities BinSumm
// [128 frequencies][16] and the SEE contexts [43][8] (plus one fixed context
// for the 256-symbol root), both initialised per variant G.
//
// When the heap is exhausted the model restarts: heap emptied, every table
// reset, the masks cleared. Encoder and decoder restart at the same symbol.
//
// A decoder fed damaged data still drives the model with a valid symbol
// sequence, so its memory stays within the heap; what it can do is produce
// too much output (bounded by the caller's limit), run out of input (an
// error, never a read past it) or reach a model state the format never
// produces (an error, never an access outside the model).

#include "engine/foundation/PpmdRangeCoder.h"
#include "engine/foundation/PpmdSubAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TNEVPpmdModel {
public:
    static constexpr int kMinOrder = 2;
    static constexpr int kMaxOrder = 64;
    static constexpr int kMaxMemoryMiB = 256;

    // Reserves the model memory (memoryMiB << 20 bytes) in one allocation.
    // Throws std::invalid_argument for an order outside 2..64 or a memory
    // size outside 1..256 MiB, std::bad_alloc when the memory is not there.
    TNEVPpmdModel(int maxOrder, int memoryMiB);

    // Codes `size` bytes. Raises EPpmdError when the coded stream would pass
    // `maxOut` bytes.
    std::vector<uint8_t> Encode(const uint8_t* in, size_t size, size_t maxOut);

    // Decodes one coded stream. Raises EPpmdError when the stream ends early
    // or would decode to more than `maxOut` bytes. `consumed` (optional)
    // receives the number of stream bytes read.
    std::vector<uint8_t> Decode(const uint8_t* in, size_t size, size_t maxOut, size_t* consumed = nullptr);

    // How often the last Encode or Decode restarted the model.
    int Restarts() const { return FRestarts; }

    // Fills the heap with one byte value (tests: the stream must not depend
    // on what the heap held).
    void FillHeap(uint8_t byte) { FAlloc.Fill(byte); }

private:
    // An SEE context: an adaptive escape estimate for contexts with masked
    // symbols, kept as Summ scaled by 2^Shift.
    struct TSee2 {
        uint16_t Summ;
        uint8_t Shift;
        uint8_t Count;
        uint32_t MeanMasked();
        void Update();
    };

    struct TState {
        uint8_t Symbol;
        uint8_t Freq;
        uint32_t Successor;
    };

    // Heap access, byte by byte (little-endian), so the overlay of a binary
    // context's inline state needs no aliasing tricks.
    uint16_t Load16(uint32_t at) const;
    uint32_t Load32(uint32_t at) const;
    void Store16(uint32_t at, uint16_t v);
    void Store32(uint32_t at, uint32_t v);

    uint32_t NumStats(uint32_t ctx) const { return Load16(ctx); }
    void SetNumStats(uint32_t ctx, uint32_t n) { Store16(ctx, static_cast<uint16_t>(n)); }
    uint32_t SummFreq(uint32_t ctx) const { return Load16(ctx + 2); }
    void SetSummFreq(uint32_t ctx, uint32_t f) { Store16(ctx + 2, static_cast<uint16_t>(f)); }
    uint32_t Stats(uint32_t ctx) const { return Load32(ctx + 4); }
    void SetStats(uint32_t ctx, uint32_t s) { Store32(ctx + 4, s); }
    uint32_t Suffix(uint32_t ctx) const { return Load32(ctx + 8); }
    void SetSuffix(uint32_t ctx, uint32_t s) { Store32(ctx + 8, s); }
    static uint32_t OneState(uint32_t ctx) { return ctx + 2; }

    uint8_t Symbol(uint32_t st) const { return FBase[st]; }
    uint8_t& Freq(uint32_t st) { return FBase[st + 1]; }
    uint32_t Successor(uint32_t st) const { return Load32(st + 2); }
    void SetSuccessor(uint32_t st, uint32_t ctx) { Store32(st + 2, ctx); }
    TState LoadState(uint32_t st) const;
    void StoreState(uint32_t st, const TState& s);
    void SwapStates(uint32_t a, uint32_t b);
    // The state of `symbol` in a context of several states; EPpmdError when
    // the context does not hold it.
    uint32_t FindState(uint32_t ctx, uint32_t from, uint8_t symbol) const;

    void Begin();
    void RestartModel();
    void ClearMask();
    void UpdateModel();
    bool CreateSuccessors(int skip, uint32_t suffixState);
    void Rescale(uint32_t ctx);
    void NextContext();

    // Symbol coding, one family per context kind. The Hit/Miss parts are
    // shared by encoder and decoder, so both update the model identically.
    uint16_t& BinSummFor(uint32_t ctx);
    void BinHit(uint32_t ctx, uint16_t& bs);
    void BinMiss(uint32_t ctx, uint16_t& bs);
    void FirstHit(uint32_t ctx, uint32_t firstFreq, uint32_t scale);
    void LaterHit(uint32_t ctx, uint32_t st);
    void Escape1(uint32_t ctx);
    TSee2* See2For(uint32_t ctx, int unmasked, uint32_t& scale);
    int CollectUnmasked(uint32_t ctx, int unmasked, uint32_t& total);
    void Hit2(uint32_t ctx, uint32_t st, TSee2* see);
    void Escape2(uint32_t ctx, int count, TSee2* see, uint32_t scale);

    void EncodeBin(TNEVPpmdRangeEncoder& rc, int symbol);
    void EncodeSymbol1(TNEVPpmdRangeEncoder& rc, int symbol);
    void EncodeSymbol2(TNEVPpmdRangeEncoder& rc, int symbol);
    void DecodeBin(TNEVPpmdRangeDecoder& rc);
    void DecodeSymbol1(TNEVPpmdRangeDecoder& rc);
    void DecodeSymbol2(TNEVPpmdRangeDecoder& rc);

    TNEVPpmdSubAllocator FAlloc;
    uint8_t* FBase;
    int FMaxOrder;
    int FRestarts = 0;

    uint32_t FMinContext = 0;  // context the next symbol is coded in
    uint32_t FMedContext = 0;  // first context tried for the current symbol
    uint32_t FMaxContext = 0;  // highest-order context (may be only reserved)
    uint32_t FFoundState = 0;  // state of the last coded symbol; 0 after an escape
    int FOrderFall = 0;
    int FInitEsc = 0;
    int FNumMasked = 0;  // symbols masked since the last hit
    uint8_t FEscCount = 1;  // current mask generation (CharMask value)
    uint8_t FPrevSuccess = 0;
    uint8_t FCharMask[256] = {};
    uint16_t FBinSumm[128][16] = {};
    TSee2 FSee2[43][8] = {};
    TSee2 FDummySee2 = {};
    // Candidates of the current masked context, in state order.
    uint32_t FUnmasked[256] = {};
};
