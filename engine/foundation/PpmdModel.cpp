#include "engine/foundation/PpmdModel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace {

// Frequencies and their scales (variant G).
constexpr int kIntBits = 7;
constexpr int kPeriodBits = 7;
constexpr int kTotBits = kIntBits + kPeriodBits;
constexpr uint32_t kInterval = 1u << kIntBits;
constexpr uint32_t kBinScale = 1u << kTotBits;  // binary contexts code against 2^14
constexpr uint32_t kMaxFreq = 124;              // a state above this rescales its context

constexpr int kEof = -1;  // the end-of-data symbol: matches no state

// Initial escape estimates of binary contexts, one per BinSumm column;
// BinSumm[f][k] starts at kBinScale - kInitBinEsc[k] / (f + 2).
constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};

// Escape count of a freshly expanded binary context, by its probability's top bits.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// SEE row by number of unmasked symbols - 1: one row each for 1..4 symbols,
// then one row per 2, per 4 and per 8 symbols.
constexpr std::array<uint8_t, 256> MakeNs2Indx() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        if (i < 4) t[i] = static_cast<uint8_t>(i);
        else if (i < 12) t[i] = static_cast<uint8_t>(4 + ((i - 4) >> 1));
        else if (i < 44) t[i] = static_cast<uint8_t>(8 + ((i - 12) >> 2));
        else t[i] = static_cast<uint8_t>(16 + ((i - 44) >> 3));
    }
    return t;
}
constexpr std::array<uint8_t, 256> kNs2Indx = MakeNs2Indx();
static_assert(kNs2Indx[254] == 42, "43 SEE rows");

// BinSumm column by the suffix's number of states - 1 (even columns; the
// odd ones add PrevSuccess).
constexpr std::array<uint8_t, 256> MakeNs2BsIndx() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i < 6 ? 2 * i : (i < 50 ? 12 : 14));
    return t;
}
constexpr std::array<uint8_t, 256> kNs2BsIndx = MakeNs2BsIndx();

constexpr uint32_t kStateBytes = 6;

}  // namespace

// ---- SEE contexts ---------------------------------------------------------

uint32_t TNEVPpmdModel::TSee2::MeanMasked() {
    uint32_t mean = Summ >> Shift;
    Summ = static_cast<uint16_t>(Summ - mean);
    mean &= 0x3FF;
    return mean != 0 ? mean : 1;
}

void TNEVPpmdModel::TSee2::Update() {
    if (Shift < kPeriodBits && --Count == 0) {
        Summ = static_cast<uint16_t>(Summ * 2);
        Count = static_cast<uint8_t>(3 << Shift++);
    }
}

// ---- heap access -----------------------------------------------------------

// Little-endian byte arithmetic: no address-taken temporaries, so the
// accessors stay cheap in instrumented builds too.
uint16_t TNEVPpmdModel::Load16(uint32_t at) const {
    return static_cast<uint16_t>(FBase[at] | (FBase[at + 1] << 8));
}
uint32_t TNEVPpmdModel::Load32(uint32_t at) const {
    return static_cast<uint32_t>(FBase[at]) | (static_cast<uint32_t>(FBase[at + 1]) << 8) |
           (static_cast<uint32_t>(FBase[at + 2]) << 16) | (static_cast<uint32_t>(FBase[at + 3]) << 24);
}
void TNEVPpmdModel::Store16(uint32_t at, uint16_t v) {
    FBase[at] = static_cast<uint8_t>(v);
    FBase[at + 1] = static_cast<uint8_t>(v >> 8);
}
void TNEVPpmdModel::Store32(uint32_t at, uint32_t v) {
    FBase[at] = static_cast<uint8_t>(v);
    FBase[at + 1] = static_cast<uint8_t>(v >> 8);
    FBase[at + 2] = static_cast<uint8_t>(v >> 16);
    FBase[at + 3] = static_cast<uint8_t>(v >> 24);
}

TNEVPpmdModel::TState TNEVPpmdModel::LoadState(uint32_t st) const {
    return TState{FBase[st], FBase[st + 1], Load32(st + 2)};
}
void TNEVPpmdModel::StoreState(uint32_t st, const TState& s) {
    FBase[st] = s.Symbol;
    FBase[st + 1] = s.Freq;
    Store32(st + 2, s.Successor);
}
void TNEVPpmdModel::SwapStates(uint32_t a, uint32_t b) {
    uint8_t tmp[kStateBytes];
    std::memcpy(tmp, FBase + a, kStateBytes);
    std::memcpy(FBase + a, FBase + b, kStateBytes);
    std::memcpy(FBase + b, tmp, kStateBytes);
}

uint32_t TNEVPpmdModel::FindState(uint32_t ctx, uint32_t from, uint8_t symbol) const {
    const uint32_t end = Stats(ctx) + NumStats(ctx) * kStateBytes;
    for (uint32_t st = from; st < end; st += kStateBytes)
        if (Symbol(st) == symbol) return st;
    throw EPpmdError("PPMd: model inconsistency (symbol missing from a lower context)");
}

// ---- model life cycle ------------------------------------------------------

TNEVPpmdModel::TNEVPpmdModel(int maxOrder, int memoryMiB)
    : FAlloc((memoryMiB >= 1 && memoryMiB <= kMaxMemoryMiB ? static_cast<uint32_t>(memoryMiB) : 1u) << 20),
      FBase(FAlloc.Base()),
      FMaxOrder(maxOrder) {
    if (maxOrder < kMinOrder || maxOrder > kMaxOrder)
        throw std::invalid_argument("PPMd: model order must be 2..64");
    if (memoryMiB < 1 || memoryMiB > kMaxMemoryMiB)
        throw std::invalid_argument("PPMd: model memory must be 1..256 MiB");
}

void TNEVPpmdModel::Begin() {
    FRestarts = 0;
    FEscCount = 1;
    FInitEsc = 0;
    FNumMasked = 0;
    FFoundState = 0;
    FDummySee2 = TSee2{0, kPeriodBits, 0};  // never adapts
    RestartModel();
}

// Empties the heap and builds the starting model: the root with all 256
// symbols at frequency 1, and above it a chain of binary contexts for the
// symbol 0 up to order MaxOrder - 1, topped by a reserved context.
void TNEVPpmdModel::RestartModel() {
    FAlloc.Init();
    std::memset(FCharMask, 0, sizeof(FCharMask));
    FPrevSuccess = 0;
    FOrderFall = 1;

    const uint32_t root = FAlloc.AllocContext();
    SetNumStats(root, 256);
    SetSuffix(root, 0);
    SetSummFreq(root, 257);
    const uint32_t rootStats = FAlloc.AllocUnits(256 / 2);
    SetStats(root, rootStats);
    for (uint32_t i = 0; i < 256; ++i)
        StoreState(rootStats + i * kStateBytes, TState{static_cast<uint8_t>(i), 1, 0});

    uint32_t ctx = root;
    uint32_t st = rootStats;  // the state of symbol 0
    for (int order = 1;; ++order) {
        const uint32_t child = FAlloc.AllocContext();
        SetNumStats(child, 1);
        SetSuffix(child, ctx);
        SetSuccessor(st, child);
        ctx = child;
        if (order == FMaxOrder) break;
        st = OneState(child);
        FBase[st] = 0;      // Symbol
        FBase[st + 1] = 1;  // Freq
    }
    SetNumStats(ctx, 0);  // reserved: receives the first symbol
    FMaxContext = ctx;
    FMinContext = FMedContext = Suffix(ctx);

    for (int f = 0; f < 128; ++f)
        for (int k = 0; k < 16; ++k)
            FBinSumm[f][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (f + 2));
    for (int i = 0; i < 43; ++i)
        for (int k = 0; k < 8; ++k) {
            const uint32_t init = 4 * i + 10;
            FSee2[i][k] = TSee2{static_cast<uint16_t>(init << (kPeriodBits - 4)), kPeriodBits - 4, 3};
        }
}

void TNEVPpmdModel::ClearMask() {
    FEscCount = 1;
    std::memset(FCharMask, 0, sizeof(FCharMask));
}

// ---- model update ----------------------------------------------------------

// Halves the frequencies of a context whose found state passed kMaxFreq,
// keeps the states sorted by falling frequency and drops those that fall
// to 0. Afterwards the found state is the first.
void TNEVPpmdModel::Rescale(uint32_t ctx) {
    const uint32_t n = NumStats(ctx);
    const uint32_t stats = Stats(ctx);
    Freq(FFoundState) = static_cast<uint8_t>(Freq(FFoundState) + 4);
    int escFreq = static_cast<int>(SummFreq(ctx)) + 4;
    const int adder = FOrderFall != 0 ? 1 : 0;
    int summ = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t st = stats + i * kStateBytes;
        escFreq -= Freq(st);
        const uint8_t f = static_cast<uint8_t>((Freq(st) + adder) >> 1);
        Freq(st) = f;
        summ += f;
        if (i > 0 && f > Freq(st - kStateBytes)) {
            // Insertion: move it up past every state of lower frequency.
            const TState moving = LoadState(st);
            uint32_t j = i - 1;
            while (j > 0 && f > Freq(stats + (j - 1) * kStateBytes)) --j;
            std::memmove(FBase + stats + (j + 1) * kStateBytes, FBase + stats + j * kStateBytes,
                         (i - j) * kStateBytes);
            StoreState(stats + j * kStateBytes, moving);
        }
    }
    if (Freq(stats + (n - 1) * kStateBytes) == 0) {
        uint32_t zeros = 1;
        while (zeros < n && Freq(stats + (n - 1 - zeros) * kStateBytes) == 0) ++zeros;
        escFreq += static_cast<int>(zeros);
        const uint32_t left = n - zeros;
        SetNumStats(ctx, left);
        if (left == 1) {
            TState only = LoadState(stats);
            do {
                only.Freq = static_cast<uint8_t>((only.Freq + 1) >> 1);
                escFreq >>= 1;
            } while (escFreq > 1);
            FAlloc.FreeUnits(stats, (n + 1) >> 1);
            FFoundState = OneState(ctx);
            StoreState(FFoundState, only);
            return;
        }
        const uint32_t oldUnits = (n + 1) >> 1;
        const uint32_t newUnits = (left + 1) >> 1;
        if (oldUnits != newUnits) SetStats(ctx, FAlloc.ShrinkUnits(stats, oldUnits, newUnits));
    }
    SetSummFreq(ctx, static_cast<uint32_t>(summ + ((escFreq + 1) >> 1)));
    FFoundState = Stats(ctx);
}

// Builds the contexts still missing along the found symbol's successor: the
// found state's successor is only reserved; the chain of suffix contexts
// whose state for the symbol leads to that same reserved context gets real
// contexts, each with one state for the symbol that followed.
//   skip 0: start with the found state itself;
//   skip 1: start one order lower (the found context was handled already);
//   skip 2: start two orders lower.
// `suffixState` is the found symbol's state in the suffix context, when the
// update already located it. Returns false when the heap is exhausted.
bool TNEVPpmdModel::CreateSuccessors(int skip, uint32_t suffixState) {
    uint32_t ctx = FMinContext;
    const uint32_t upBranch = Successor(FFoundState);
    if (upBranch == 0) throw EPpmdError("PPMd: model inconsistency (no successor to build)");
    const uint8_t symbol = Symbol(FFoundState);
    uint32_t chain[kMaxOrder + 2];
    int n = 0;
    auto push = [&](uint32_t st) {
        if (n == kMaxOrder + 2) throw EPpmdError("PPMd: model inconsistency (context chain too long)");
        chain[n++] = st;
    };

    bool walk = true;
    if (skip == 0) {
        push(FFoundState);
        if (Suffix(ctx) == 0) walk = false;
    } else if (skip == 2) {
        ctx = Suffix(ctx);
    }
    if (walk && suffixState != 0) {
        ctx = Suffix(ctx);
        if (Successor(suffixState) != upBranch) {
            ctx = Successor(suffixState);
            walk = false;
        } else {
            push(suffixState);
            if (Suffix(ctx) == 0) walk = false;
        }
    }
    if (walk) {
        do {
            ctx = Suffix(ctx);
            if (ctx == 0) throw EPpmdError("PPMd: model inconsistency (suffix chain ends)");
            const uint32_t st = NumStats(ctx) != 1 ? FindState(ctx, Stats(ctx), symbol) : OneState(ctx);
            if (Successor(st) != upBranch) {
                ctx = Successor(st);
                break;
            }
            push(st);
        } while (Suffix(ctx) != 0);
    }
    if (ctx == 0) throw EPpmdError("PPMd: model inconsistency (no context to build on)");

    // The pending symbol's frequency in the new contexts, estimated from its
    // frequency in the context they hang from.
    const uint32_t upState = OneState(upBranch);
    const uint8_t upSymbol = Symbol(upState);
    if (NumStats(ctx) != 1) {
        const uint32_t st = FindState(ctx, Stats(ctx), upSymbol);
        const int cf = Freq(st) - 1;
        const int s0 = static_cast<int>(SummFreq(ctx)) - static_cast<int>(NumStats(ctx)) - cf;
        int f;
        if (2 * cf <= s0) {
            f = 5 * cf > s0 ? 2 : 1;
        } else {
            if (s0 <= 0) throw EPpmdError("PPMd: model inconsistency (escape count)");
            f = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
        }
        Freq(upState) = static_cast<uint8_t>(f);
    } else {
        Freq(upState) = Freq(OneState(ctx));
    }
    const TState first = LoadState(upState);

    for (int i = n - 1; i >= 0; --i) {
        const uint32_t child = FAlloc.AllocContext();
        if (child == 0) return false;
        SetNumStats(child, 1);
        SetSuffix(child, ctx);
        SetSuccessor(chain[i], child);
        StoreState(OneState(child), first);
        ctx = child;
    }
    if (FOrderFall == 0) {
        // The reserved context itself becomes a binary context.
        SetNumStats(upBranch, 1);
        SetSuffix(upBranch, ctx);
    }
    return true;
}

// After a coded symbol: credit it in the suffix context, add it to every
// context that escaped, and move to the context that follows it, creating
// what is missing. Restarts the model when the heap is exhausted.
void TNEVPpmdModel::UpdateModel() {
    const TState fs = LoadState(FFoundState);
    const uint32_t minCtx = FMinContext;
    uint32_t suffixState = 0;

    if (fs.Freq < kMaxFreq / 4 && Suffix(minCtx) != 0) {
        const uint32_t ctx = Suffix(minCtx);
        if (NumStats(ctx) != 1) {
            uint32_t st = Stats(ctx);
            if (Symbol(st) != fs.Symbol) {
                st = FindState(ctx, st + kStateBytes, fs.Symbol);
                if (Freq(st) >= Freq(st - kStateBytes)) {
                    SwapStates(st, st - kStateBytes);
                    st -= kStateBytes;
                }
            }
            if (Freq(st) < 7 * kMaxFreq / 8) {
                Freq(st) = static_cast<uint8_t>(Freq(st) + 2);
                SetSummFreq(ctx, SummFreq(ctx) + 2);
            }
            suffixState = st;
        } else {
            const uint32_t st = OneState(ctx);
            if (Freq(st) < 32) ++Freq(st);
            suffixState = st;
        }
    }

    uint32_t successor;
    int skip = 0;
    if (FOrderFall == 0) {
        if (!CreateSuccessors(2, 0)) goto restart;
        FMinContext = FMedContext = fs.Successor;
        return;
    }
    if (--FOrderFall == 0) {
        successor = fs.Successor;
        skip = 1;
    } else {
        successor = FAlloc.AllocContext();
        if (successor == 0) goto restart;
        SetNumStats(successor, 0);
        SetSuffix(successor, 0);
    }

    if (NumStats(FMaxContext) == 0) {
        const uint32_t pending = OneState(FMaxContext);
        FBase[pending] = fs.Symbol;
        SetSuccessor(pending, successor);
    }

    {
        const uint32_t minNum = NumStats(minCtx);
        const int s0 = static_cast<int>(SummFreq(minCtx)) - static_cast<int>(minNum) - (fs.Freq - 1);
        for (uint32_t ctx = FMedContext; ctx != minCtx; ctx = Suffix(ctx)) {
            if (ctx == 0) throw EPpmdError("PPMd: model inconsistency (escaped context lost)");
            const uint32_t num = NumStats(ctx);
            if (num != 1) {
                if ((num & 1) == 0) {
                    const uint32_t grown = FAlloc.ExpandUnits(Stats(ctx), num >> 1);
                    if (grown == 0) goto restart;
                    SetStats(ctx, grown);
                }
                if (4 * num <= minNum && SummFreq(ctx) <= 8 * num) SetSummFreq(ctx, SummFreq(ctx) + 2);
                if (2 * num < minNum) SetSummFreq(ctx, SummFreq(ctx) + 1);
            } else {
                const uint32_t stats = FAlloc.AllocUnits(1);
                if (stats == 0) goto restart;
                TState only = LoadState(OneState(ctx));
                only.Freq = only.Freq < kMaxFreq / 4 - 1 ? static_cast<uint8_t>(only.Freq * 2)
                                                         : static_cast<uint8_t>(kMaxFreq - 4);
                StoreState(stats, only);
                SetStats(ctx, stats);
                SetSummFreq(ctx, only.Freq + FInitEsc + (minNum > 3 ? 1 : 0));
            }

            // The new symbol's frequency, from its weight in the context it
            // was found in against this context's total.
            const uint32_t summ = SummFreq(ctx);
            const uint32_t cf = 2u * fs.Freq * (summ + 6);
            const uint32_t sf = static_cast<uint32_t>(s0) + summ;
            uint32_t freq;
            if (cf < 6 * sf) {
                freq = cf >= 4 * sf ? 3 : (cf > sf ? 2 : 1);
                SetSummFreq(ctx, summ + 3);
            } else {
                freq = cf >= 15 * sf ? 7 : (cf >= 12 * sf ? 6 : (cf >= 9 * sf ? 5 : 4));
                SetSummFreq(ctx, summ + freq);
            }
            StoreState(Stats(ctx) + num * kStateBytes, TState{fs.Symbol, static_cast<uint8_t>(freq), successor});
            SetNumStats(ctx, num + 1);
        }
    }

    if (fs.Successor != 0) {
        if (NumStats(fs.Successor) == 0 && !CreateSuccessors(skip, suffixState)) goto restart;
        FMinContext = Successor(FFoundState);
    } else {
        SetSuccessor(FFoundState, successor);
        ++FOrderFall;
    }
    FMedContext = FMinContext;
    if (successor == 0) throw EPpmdError("PPMd: model inconsistency (no highest context)");
    FMaxContext = successor;
    return;

restart:
    RestartModel();
    FEscCount = 0;
    ++FRestarts;
}

// Moves on after a coded symbol: straight to its successor when that is a
// real context at the highest order, else through the full update.
void TNEVPpmdModel::NextContext() {
    const uint32_t next = Successor(FFoundState);
    if (FOrderFall == 0 && next != 0 && NumStats(next) != 0) {
        FMinContext = FMedContext = next;
    } else {
        UpdateModel();
        if (FEscCount == 0) ClearMask();
    }
}

// ---- symbol coding: shared updates ----------------------------------------

uint16_t& TNEVPpmdModel::BinSummFor(uint32_t ctx) {
    const uint32_t rs = OneState(ctx);
    const uint32_t suffixStats = NumStats(Suffix(ctx));
    // Freq is 1..128 and the suffix holds 1..256 states in any model the
    // format produces; the masks only keep the indexes inside the tables.
    return FBinSumm[(Freq(rs) - 1) & 127][(FPrevSuccess + kNs2BsIndx[(suffixStats - 1) & 255]) & 15];
}

void TNEVPpmdModel::BinHit(uint32_t ctx, uint16_t& bs) {
    const uint32_t rs = OneState(ctx);
    FFoundState = rs;
    if (Freq(rs) < 128) ++Freq(rs);
    bs = static_cast<uint16_t>(bs + kInterval - ((bs + 32u) >> 7));
    FPrevSuccess = 1;
}

void TNEVPpmdModel::BinMiss(uint32_t ctx, uint16_t& bs) {
    const uint32_t rs = OneState(ctx);
    bs = static_cast<uint16_t>(bs - ((bs + 32u) >> 7));
    FInitEsc = kExpEscape[(bs >> 10) & 15];
    FNumMasked = 1;
    FCharMask[Symbol(rs)] = FEscCount;
    FPrevSuccess = 0;
    FFoundState = 0;
}

void TNEVPpmdModel::FirstHit(uint32_t ctx, uint32_t firstFreq, uint32_t scale) {
    const uint32_t st = Stats(ctx);
    FPrevSuccess = 2 * firstFreq > scale ? 1 : 0;
    FFoundState = st;
    Freq(st) = static_cast<uint8_t>(firstFreq + 4);
    SetSummFreq(ctx, SummFreq(ctx) + 4);
    if (firstFreq + 4 > kMaxFreq) Rescale(ctx);
}

void TNEVPpmdModel::LaterHit(uint32_t ctx, uint32_t st) {
    Freq(st) = static_cast<uint8_t>(Freq(st) + 4);
    SetSummFreq(ctx, SummFreq(ctx) + 4);
    if (Freq(st) > Freq(st - kStateBytes)) {
        SwapStates(st, st - kStateBytes);
        FFoundState = st - kStateBytes;
        if (Freq(FFoundState) > kMaxFreq) Rescale(ctx);
    } else {
        FFoundState = st;
    }
}

void TNEVPpmdModel::Escape1(uint32_t ctx) {
    const uint32_t n = NumStats(ctx);
    const uint32_t stats = Stats(ctx);
    FNumMasked = static_cast<int>(n);
    FFoundState = 0;
    for (uint32_t i = 0; i < n; ++i) FCharMask[Symbol(stats + i * kStateBytes)] = FEscCount;
}

// The SEE context and its escape estimate for a context with masked
// symbols. The root (256 states) uses a fixed estimate of 1, as does a
// context that, after a rescale dropped symbols, has fewer states than were
// masked (the format never produces that, but it must stay defined).
TNEVPpmdModel::TSee2* TNEVPpmdModel::See2For(uint32_t ctx, int unmasked, uint32_t& scale) {
    const int num = static_cast<int>(NumStats(ctx));
    if (num == 256 || unmasked <= 0) {
        scale = 1;
        return &FDummySee2;
    }
    const int suffixNum = static_cast<int>(NumStats(Suffix(ctx)));
    const int column = (unmasked < suffixNum - num ? 1 : 0) +
                       (static_cast<int>(SummFreq(ctx)) < 11 * num ? 2 : 0) + (FNumMasked > unmasked ? 4 : 0);
    TSee2* see = &FSee2[kNs2Indx[unmasked - 1]][column];
    scale = see->MeanMasked();
    return see;
}

// Gathers the first `unmasked` states not masked, in state order, into
// FUnmasked; returns how many it found (fewer only for a model the format
// never produces) and their total frequency.
int TNEVPpmdModel::CollectUnmasked(uint32_t ctx, int unmasked, uint32_t& total) {
    const uint32_t end = Stats(ctx) + NumStats(ctx) * kStateBytes;
    uint32_t st = Stats(ctx);
    int found = 0;
    total = 0;
    for (; found < unmasked && st < end; st += kStateBytes) {
        if (FCharMask[Symbol(st)] == FEscCount) continue;
        total += Freq(st);
        FUnmasked[found++] = st;
    }
    return found;
}

void TNEVPpmdModel::Hit2(uint32_t ctx, uint32_t st, TSee2* see) {
    see->Update();
    FFoundState = st;
    Freq(st) = static_cast<uint8_t>(Freq(st) + 4);
    SetSummFreq(ctx, SummFreq(ctx) + 4);
    if (Freq(st) > kMaxFreq) Rescale(ctx);
    ++FEscCount;
}

void TNEVPpmdModel::Escape2(uint32_t ctx, int count, TSee2* see, uint32_t scale) {
    FNumMasked = static_cast<int>(NumStats(ctx));
    see->Summ = static_cast<uint16_t>(see->Summ + scale);
    for (int i = 0; i < count; ++i) FCharMask[Symbol(FUnmasked[i])] = FEscCount;
}

// ---- symbol coding: encoder ------------------------------------------------

void TNEVPpmdModel::EncodeBin(TNEVPpmdRangeEncoder& rc, int symbol) {
    const uint32_t ctx = FMinContext;
    uint16_t& bs = BinSummFor(ctx);
    if (Symbol(OneState(ctx)) == symbol) {
        rc.Encode(0, bs, kBinScale);
        BinHit(ctx, bs);
    } else {
        rc.Encode(bs, kBinScale - bs, kBinScale);
        BinMiss(ctx, bs);
    }
}

void TNEVPpmdModel::EncodeSymbol1(TNEVPpmdRangeEncoder& rc, int symbol) {
    const uint32_t ctx = FMinContext;
    const uint32_t scale = SummFreq(ctx);
    const uint32_t n = NumStats(ctx);
    uint32_t st = Stats(ctx);
    if (Symbol(st) == symbol) {
        const uint32_t f = Freq(st);
        rc.Encode(0, f, scale);
        FirstHit(ctx, f, scale);
        return;
    }
    FPrevSuccess = 0;
    uint32_t low = Freq(st);
    for (uint32_t i = 1; i < n; ++i) {
        st += kStateBytes;
        if (Symbol(st) == symbol) {
            rc.Encode(low, Freq(st), scale);
            LaterHit(ctx, st);
            return;
        }
        low += Freq(st);
    }
    if (low >= scale) throw EPpmdError("PPMd: model inconsistency (no room for an escape)");
    rc.Encode(low, scale - low, scale);
    Escape1(ctx);
}

void TNEVPpmdModel::EncodeSymbol2(TNEVPpmdRangeEncoder& rc, int symbol) {
    const uint32_t ctx = FMinContext;
    const int unmasked = static_cast<int>(NumStats(ctx)) - FNumMasked;
    uint32_t scale;
    TSee2* see = See2For(ctx, unmasked, scale);
    uint32_t total;
    const int count = CollectUnmasked(ctx, unmasked, total);
    scale += total;
    uint32_t low = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t st = FUnmasked[i];
        if (Symbol(st) == symbol) {
            rc.Encode(low, Freq(st), scale);
            Hit2(ctx, st, see);
            return;
        }
        low += Freq(st);
    }
    rc.Encode(total, scale - total, scale);
    Escape2(ctx, count, see, scale);
}

// ---- symbol coding: decoder ------------------------------------------------

void TNEVPpmdModel::DecodeBin(TNEVPpmdRangeDecoder& rc) {
    const uint32_t ctx = FMinContext;
    uint16_t& bs = BinSummFor(ctx);
    if (rc.GetCount(kBinScale) < bs) {
        rc.Decode(0, bs);
        BinHit(ctx, bs);
    } else {
        rc.Decode(bs, kBinScale - bs);
        BinMiss(ctx, bs);
    }
}

void TNEVPpmdModel::DecodeSymbol1(TNEVPpmdRangeDecoder& rc) {
    const uint32_t ctx = FMinContext;
    const uint32_t scale = SummFreq(ctx);
    const uint32_t n = NumStats(ctx);
    uint32_t st = Stats(ctx);
    const uint32_t count = rc.GetCount(scale);
    uint32_t high = Freq(st);
    if (count < high) {
        rc.Decode(0, high);
        FirstHit(ctx, high, scale);
        return;
    }
    FPrevSuccess = 0;
    for (uint32_t i = 1; i < n; ++i) {
        st += kStateBytes;
        high += Freq(st);
        if (high > count) {
            rc.Decode(high - Freq(st), Freq(st));
            LaterHit(ctx, st);
            return;
        }
    }
    if (high >= scale) throw EPpmdError("PPMd: model inconsistency (no room for an escape)");
    rc.Decode(high, scale - high);
    Escape1(ctx);
}

void TNEVPpmdModel::DecodeSymbol2(TNEVPpmdRangeDecoder& rc) {
    const uint32_t ctx = FMinContext;
    const int unmasked = static_cast<int>(NumStats(ctx)) - FNumMasked;
    uint32_t scale;
    TSee2* see = See2For(ctx, unmasked, scale);
    uint32_t total;
    const int count = CollectUnmasked(ctx, unmasked, total);
    scale += total;
    const uint32_t target = rc.GetCount(scale);
    if (target < total) {
        int i = 0;
        uint32_t high = Freq(FUnmasked[0]);
        while (high <= target && i + 1 < count) high += Freq(FUnmasked[++i]);
        const uint32_t st = FUnmasked[i];
        rc.Decode(high - Freq(st), Freq(st));
        Hit2(ctx, st, see);
        return;
    }
    rc.Decode(total, scale - total);
    Escape2(ctx, count, see, scale);
}

// ---- whole streams ---------------------------------------------------------

std::vector<uint8_t> TNEVPpmdModel::Encode(const uint8_t* in, size_t size, size_t maxOut) {
    std::vector<uint8_t> out;
    out.reserve(std::min(maxOut, size + size / 8 + 16));
    TNEVPpmdRangeEncoder rc(out, maxOut);
    Begin();
    for (size_t pos = 0;; ++pos) {
        const int symbol = pos < size ? in[pos] : kEof;
        if (NumStats(FMinContext) != 1) EncodeSymbol1(rc, symbol);
        else EncodeBin(rc, symbol);
        while (FFoundState == 0) {
            do {
                ++FOrderFall;
                FMinContext = Suffix(FMinContext);
                if (FMinContext == 0) {
                    // Escaped past the root: only the end of data may do that.
                    if (symbol != kEof) throw EPpmdError("PPMd: model inconsistency (symbol not codable)");
                    rc.Flush();
                    return out;
                }
            } while (static_cast<int>(NumStats(FMinContext)) == FNumMasked);
            EncodeSymbol2(rc, symbol);
        }
        NextContext();
    }
}

std::vector<uint8_t> TNEVPpmdModel::Decode(const uint8_t* in, size_t size, size_t maxOut, size_t* consumed) {
    std::vector<uint8_t> out;
    out.reserve(std::min<size_t>(maxOut, size_t{1} << 20));
    TNEVPpmdRangeDecoder rc(in, size);
    Begin();
    for (;;) {
        if (NumStats(FMinContext) != 1) DecodeSymbol1(rc);
        else DecodeBin(rc);
        while (FFoundState == 0) {
            do {
                ++FOrderFall;
                FMinContext = Suffix(FMinContext);
                if (FMinContext == 0) {
                    if (consumed != nullptr) *consumed = rc.Consumed(in);
                    return out;
                }
            } while (static_cast<int>(NumStats(FMinContext)) == FNumMasked);
            DecodeSymbol2(rc);
        }
        if (out.size() >= maxOut) throw EPpmdError("PPMd: coded data decodes to more than expected");
        out.push_back(Symbol(FFoundState));
        NextContext();
    }
}
