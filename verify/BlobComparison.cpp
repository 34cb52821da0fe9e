#include "verify/BlobComparison.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// The piece each side is read in.
constexpr size_t kPieceSize = 128 * 1024;
// A report shows 16 bytes, from 4 before the first difference.
constexpr int64_t kShownBytes = 16;
constexpr int64_t kShownBefore = 4;

// A 64-bit hash over a value given in pieces of any length: the bytes are
// taken eight at a time, little-endian, whatever the piece boundaries, each
// word mixed in by multiply and rotate, then the length and a final mix.
class PieceHash {
public:
    void Add(const uint8_t* p, size_t n) {
        length_ += n;
        while (n > 0) {
            const size_t take = std::min(n, size_t(8) - filled_);
            std::memcpy(word_ + filled_, p, take);
            filled_ += take, p += take, n -= take;
            if (filled_ == 8) MixWord();
        }
    }
    uint64_t Finish() {
        if (filled_ > 0) {
            std::memset(word_ + filled_, 0, 8 - filled_);
            MixWord();
        }
        uint64_t h = state_ ^ length_;
        h ^= h >> 33, h *= 0xff51afd7ed558ccdULL, h ^= h >> 33, h *= 0xc4ceb9fe1a85ec53ULL, h ^= h >> 33;
        return h;
    }

private:
    void MixWord() {
        uint64_t w = 0;
        for (int i = 7; i >= 0; --i) w = (w << 8) | word_[i];
        state_ ^= w * 0x9E3779B97F4A7C15ULL;
        state_ = ((state_ << 27) | (state_ >> 37)) * 0x94D049BB133111EBULL;
        filled_ = 0;
    }

    uint64_t state_ = 0x243F6A8885A308D3ULL;
    uint64_t length_ = 0;
    uint8_t word_[8] = {};
    size_t filled_ = 0;
};

// One side of the comparison: its reader, the current piece and the digest
// being built.
class Side {
public:
    // The piece buffer is no larger than the value: a small BLOB (most
    // games' positions) does not pay for clearing a whole piece.
    Side(BlobValueReader* reader, BlobDigest& digest) : reader_(reader), digest_(digest) {
        digest_ = BlobDigest{};
        digest_.size = reader_ ? reader_->Size() : 0;
        piece_.resize(size_t(std::min<int64_t>(int64_t(kPieceSize), std::max<int64_t>(digest_.size, 1))));
    }
    int64_t Size() const { return digest_.size; }
    // The next piece (empty at the end), hashed and kept as the digest wants.
    const uint8_t* Next(size_t& n) {
        n = size_t(std::min<int64_t>(int64_t(kPieceSize), digest_.size - done_));
        for (size_t got = 0; got < n;) {
            const size_t r = reader_->Read(piece_.data() + got, n - got);
            if (r == 0) throw std::runtime_error(texts::kBlobEndedEarly);
            got += r;
        }
        Take(piece_.data(), n);
        done_ += int64_t(n);
        return piece_.data();
    }
    int64_t Done() const { return done_; }
    void Finish() {
        size_t n;
        while (done_ < digest_.size) Next(n);
        digest_.hash = hash_.Finish();
    }

private:
    void Take(const uint8_t* p, size_t n) {
        hash_.Add(p, n);
        const size_t keep = std::min(n, BlobDigest::kKeptBytes - std::min(BlobDigest::kKeptBytes, digest_.head.size()));
        digest_.head.insert(digest_.head.end(), p, p + keep);
    }

    BlobValueReader* reader_;
    BlobDigest& digest_;
    std::vector<uint8_t> piece_;
    PieceHash hash_;
    int64_t done_ = 0;
};

// The shown bytes of one side, [from, from + 16) of what `bytes` holds from offset `base`.
Bytes Shown(const Bytes& bytes, int64_t base, int64_t from, int64_t size) {
    const int64_t to = std::min(size, from + kShownBytes);
    Bytes out;
    for (int64_t at = from; at < to && at - base < int64_t(bytes.size()); ++at)
        if (at >= base) out.push_back(bytes[size_t(at - base)]);
    return out;
}

// Each side's shown bytes: from 4 before the first difference, or from its
// last byte when it ends sooner, as a report of whole values shows them.
template <typename ShownOf>
void FillShown(BlobComparison& result, const ShownOf& shownOf, int64_t sizeA, int64_t sizeB) {
    const int64_t from = std::max<int64_t>(result.firstDifference - kShownBefore, 0);
    result.fromA = std::min(from, std::max<int64_t>(sizeA - 1, 0));
    result.fromB = std::min(from, std::max<int64_t>(sizeB - 1, 0));
    result.shownA = shownOf(true, result.fromA, sizeA);
    result.shownB = shownOf(false, result.fromB, sizeB);
}

}  // namespace

BlobComparison CompareBlobs(BlobValueReader* a, BlobValueReader* b, BlobDigest& digestA, BlobDigest& digestB) {
    Side sa(a, digestA), sb(b, digestB);
    BlobComparison result;
    // The bytes from 4 before the current piece on (equal on both sides up
    // to the first difference), then what follows it, until 16 are shown.
    Bytes windowA, windowB;
    int64_t windowBase = 0;
    bool found = false;
    while (!found && (sa.Done() < sa.Size() || sb.Done() < sb.Size())) {
        const int64_t at = sa.Done();
        size_t na = 0, nb = 0;
        const uint8_t* pa = sa.Done() < sa.Size() ? sa.Next(na) : nullptr;
        const uint8_t* pb = sb.Done() < sb.Size() ? sb.Next(nb) : nullptr;
        const size_t n = std::min(na, nb);
        const size_t k = n == 0 ? 0 : size_t(std::mismatch(pa, pa + n, pb).first - pa);
        // Keep the last 4 equal bytes before this piece and this piece.
        const int64_t keepFrom = std::max<int64_t>(windowBase, at - kShownBefore);
        windowA.erase(windowA.begin(), windowA.begin() + std::min<int64_t>(int64_t(windowA.size()), keepFrom - windowBase));
        windowB.erase(windowB.begin(), windowB.begin() + std::min<int64_t>(int64_t(windowB.size()), keepFrom - windowBase));
        windowBase = keepFrom;
        if (pa) windowA.insert(windowA.end(), pa, pa + na);
        if (pb) windowB.insert(windowB.end(), pb, pb + nb);
        if (k < n || na != nb) {
            found = true;
            result.firstDifference = at + int64_t(k);
        }
    }
    if (!found && sa.Size() == sb.Size()) {
        sa.Finish(), sb.Finish();
        return result;
    }
    if (!found) result.firstDifference = std::min(sa.Size(), sb.Size());
    result.equal = false;
    // The bytes shown after the difference may begin the next piece.
    const int64_t shownTo = result.firstDifference + kShownBytes;
    size_t n;
    if (windowBase + int64_t(windowA.size()) < shownTo && sa.Done() < sa.Size()) {
        const uint8_t* p = sa.Next(n);
        windowA.insert(windowA.end(), p, p + n);
    }
    if (windowBase + int64_t(windowB.size()) < shownTo && sb.Done() < sb.Size()) {
        const uint8_t* p = sb.Next(n);
        windowB.insert(windowB.end(), p, p + n);
    }
    FillShown(result, [&](bool sideA, int64_t from, int64_t size) {
        return Shown(sideA ? windowA : windowB, windowBase, from, size);
    }, sa.Size(), sb.Size());
    sa.Finish(), sb.Finish();
    return result;
}

BlobDigest DigestBlob(BlobValueReader* value) {
    BlobDigest digest;
    Side side(value, digest);
    side.Finish();
    return digest;
}

BlobComparison CompareDigests(const BlobDigest& a, const BlobDigest& b) {
    BlobComparison result;
    if (a == b) return result;
    result.equal = false;
    const size_t n = std::min(a.head.size(), b.head.size());
    result.firstDifference = int64_t(std::mismatch(a.head.begin(), a.head.begin() + ptrdiff_t(n), b.head.begin()).first -
                                     a.head.begin());
    if (a.Whole() && b.Whole()) result.firstDifference = std::min<int64_t>(result.firstDifference, std::min(a.size, b.size));
    FillShown(result, [&](bool sideA, int64_t from, int64_t size) {
        return Shown(sideA ? a.head : b.head, 0, from, size);
    }, a.size, b.size);
    return result;
}

std::string ShowBlobPart(int64_t size, int64_t from, const Bytes& shown) {
    if (size == 0) return "null";
    std::string out = texts::BlobLength(size_t(size));
    out += (from == 0 ? std::string() : texts::FromByte(size_t(from))) + ": ";
    char hex[3];
    for (uint8_t byte : shown) {
        std::snprintf(hex, sizeof hex, "%02x", byte);
        out += hex;
    }
    if (from + int64_t(shown.size()) < size) out += "...";
    return out;
}

}  // namespace baselift::verify
