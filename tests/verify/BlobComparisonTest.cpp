// BLOBs compared in pieces must say what the comparison of the whole values
// says: equal or not, the first differing byte, and the same report text,
// wherever the difference falls against the pieces and however the stores
// cut their reads.
#include "verify/BlobComparison.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "verify/ValueRules.h"

namespace {

using baselift::BlobValueReader;
using baselift::Bytes;
using baselift::FieldValue;
using namespace baselift::verify;

// A store that hands out at most `most` bytes a read (odd, so that reads
// never line up with the comparison's pieces).
class TrickleReader : public BlobValueReader {
public:
    TrickleReader(Bytes bytes, size_t most) : bytes_(std::move(bytes)), most_(most) {}
    int64_t Size() const override { return int64_t(bytes_.size()); }
    size_t Read(uint8_t* buffer, size_t count) override {
        const size_t n = std::min({count, most_, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return n;
    }

private:
    Bytes bytes_;
    size_t most_;
    size_t at_ = 0;
};

Bytes Random(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& byte : b) byte = uint8_t(random());
    return b;
}

std::unique_ptr<BlobValueReader> Reader(const Bytes* b, size_t most) {
    return b ? std::make_unique<TrickleReader>(*b, most) : nullptr;
}

// The whole-value report of one side, as the rules show it.
std::string Whole(const Bytes* b, size_t focus) {
    const FieldRule blob{"pos_mas", ValueKind::Blob, std::nullopt};
    return ShowValue(Normalized(blob, b ? FieldValue::Blob(*b) : FieldValue()), focus);
}

TEST(BlobComparison, PiecesSayWhatTheWholeValuesSay) {
    constexpr size_t kPiece = 128 * 1024;  // the comparison's piece
    const Bytes base = Random(3 * kPiece + 77, 5);
    auto changedAt = [&](size_t at) {
        Bytes b = base;
        b[at] ^= 0x5a;
        return b;
    };
    const Bytes shorter(base.begin(), base.begin() + ptrdiff_t(2 * kPiece));
    const Bytes longer = [&] {
        Bytes b = base;
        b.push_back(1);
        return b;
    }();
    const Bytes empty, tiny{1, 2, 3};
    struct Case {
        const char* name;
        const Bytes* a;
        const Bytes* b;
    };
    const Bytes at0 = changedAt(0), at3 = changedAt(3), beforeEdge = changedAt(kPiece - 1),
                atEdge = changedAt(kPiece), afterEdge = changedAt(kPiece + 2), last = changedAt(base.size() - 1),
                shownAcrossEdge = changedAt(kPiece - 6);
    const Case cases[] = {
        {"equal", &base, &base},
        {"first byte", &base, &at0},
        {"fourth byte", &base, &at3},
        {"last byte of a piece", &base, &beforeEdge},
        {"first byte of a piece", &base, &atEdge},
        {"just after a piece", &base, &afterEdge},
        {"shown bytes run into the next piece", &base, &shownAcrossEdge},
        {"last byte", &base, &last},
        {"one begins the other, at a piece's end", &base, &shorter},
        {"one byte longer", &base, &longer},
        {"null and empty are equal", nullptr, &empty},
        {"null and bytes", nullptr, &tiny},
        {"small values", &tiny, &at3},
    };
    for (const Case& c : cases)
        for (size_t most : {size_t(7), size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(most));
            BlobDigest da, db;
            auto ra = Reader(c.a, most), rb = Reader(c.b, most);
            const BlobComparison r = CompareBlobs(ra.get(), rb.get(), da, db);
            const FieldRule blob{"pos_mas", ValueKind::Blob, std::nullopt};
            const FieldValue wa = c.a ? FieldValue::Blob(*c.a) : FieldValue(), wb = c.b ? FieldValue::Blob(*c.b) : FieldValue();
            EXPECT_EQ(r.equal, ValuesEqual(blob, wa, wb));
            if (!r.equal) {
                const size_t focus = c.a && c.b ? FirstDifference(*c.a, *c.b) : 0;
                EXPECT_EQ(size_t(r.firstDifference), focus);
                EXPECT_EQ(ShowBlobPart(da.size, r.fromA, r.shownA), Whole(c.a, focus));
                EXPECT_EQ(ShowBlobPart(db.size, r.fromB, r.shownB), Whole(c.b, focus));
            }
            // The digests the comparison left are those of each value alone,
            // and compare as the values do.
            auto ra2 = Reader(c.a, 3);
            EXPECT_EQ(da, DigestBlob(ra2.get()));
            EXPECT_EQ(CompareDigests(da, db).equal, r.equal);
        }
}

TEST(BlobComparison, DigestsOfLargeValuesKeepTheirHeadAndTellAChangeAfterIt) {
    const Bytes a = Random(BlobDigest::kKeptBytes * 3, 9);
    Bytes b = a;
    b[BlobDigest::kKeptBytes * 2] ^= 1;  // beyond the kept bytes
    auto ra = Reader(&a, 4096), rb = Reader(&b, 4096);
    const BlobDigest da = DigestBlob(ra.get()), db = DigestBlob(rb.get());
    EXPECT_EQ(da.head.size(), BlobDigest::kKeptBytes);
    EXPECT_FALSE(da.Whole());
    EXPECT_EQ(da.head, db.head);
    EXPECT_NE(da.hash, db.hash);
    EXPECT_FALSE(CompareDigests(da, db).equal);
}

}  // namespace
