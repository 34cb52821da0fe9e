#include "verify/LongTextComparison.h"

#include <algorithm>
#include <cstdint>
#include <climits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/AnsiCodePage.h"
#include "verify/VerifyTexts.h"

namespace baselift::verify {
namespace {

// ShowValue shows 60 characters: one more tells it to add "...".
constexpr size_t kHeadCharacters = 61;
constexpr char32_t kNoMore = 0xFFFFFFFF;

bool IsHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A piece buffer no larger than the value: a short value (most comments)
// does not pay for clearing a whole piece.
size_t PieceBufferSize(const BlobValueReader& bytes, size_t pieceBytes) {
    return size_t(std::max<int64_t>(std::min<int64_t>(int64_t(pieceBytes), bytes.Size()), 1));
}

// Reads a whole piece of `reader` (shorter only at the value's end).
size_t ReadPiece(BlobValueReader& reader, std::vector<uint8_t>& buffer, int64_t& done) {
    const size_t n = size_t(std::min<int64_t>(int64_t(buffer.size()), reader.Size() - done));
    for (size_t got = 0; got < n;) {
        const size_t r = reader.Read(buffer.data() + got, n - got);
        if (r == 0) throw std::runtime_error(texts::kBlobEndedEarly);
        got += r;
    }
    done += int64_t(n);
    return n;
}

class CodePageReader : public TextPieces {
public:
    CodePageReader(BlobValueReader& bytes, size_t pieceBytes) : bytes_(bytes), buffer_(PieceBufferSize(bytes, pieceBytes)) {}
    bool Next(std::u16string& piece) override {
        const size_t n = ReadPiece(bytes_, buffer_, done_);
        piece.resize(n);
        for (size_t i = 0; i < n; ++i) piece[i] = platform::AnsiToChar16(buffer_[i]);
        return n > 0;
    }

private:
    BlobValueReader& bytes_;
    std::vector<uint8_t> buffer_;
    int64_t done_ = 0;
};

// SQLite's reading of UTF-8 into UTF-16: a byte from 0xC0 up starts a
// character whose value takes six bits from each following byte of the form
// 10xxxxxx, as many as there are; a value below 0x80, a surrogate or
// 0xFFFE/0xFFFF becomes U+FFFD; any other byte is the character of its
// value. Values above 0xFFFF are written as a surrogate pair from their low
// 20 bits. The character being read is carried across a piece boundary.
class Utf8Reader : public TextPieces {
public:
    Utf8Reader(BlobValueReader& bytes, size_t pieceBytes) : bytes_(bytes), buffer_(PieceBufferSize(bytes, pieceBytes)) {}
    bool Next(std::u16string& piece) override {
        piece.clear();
        while (piece.empty()) {
            const size_t n = ReadPiece(bytes_, buffer_, done_);
            if (n == 0) {
                if (!open_) return false;
                Emit(piece, Finished(value_));
                open_ = false;
                return true;
            }
            for (size_t i = 0; i < n; ++i) Take(piece, buffer_[i]);
        }
        return true;
    }

private:
    static uint32_t Finished(uint32_t c) {
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) return 0xFFFD;
        return c;
    }
    static void Emit(std::u16string& out, uint32_t c) {
        if (c <= 0xFFFF) {
            out.push_back(char16_t(c));
        } else {
            out.push_back(char16_t(0xD800 | (((c - 0x10000) >> 10) & 0x3FF)));
            out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
        }
    }
    // The first bits of a character by its leading byte (0xC0..0xFF).
    static uint32_t LeadBits(uint8_t b) {
        if (b < 0xE0) return b & 0x1F;
        if (b < 0xF0) return b & 0x0F;
        if (b < 0xF8) return b & 0x07;
        if (b < 0xFC) return b & 0x03;
        if (b < 0xFE) return b & 0x01;
        return 0;
    }
    void Take(std::u16string& out, uint8_t b) {
        if (open_ && (b & 0xC0) == 0x80) {
            value_ = (value_ << 6) + (b & 0x3F);
            return;
        }
        if (open_) Emit(out, Finished(value_));
        open_ = b >= 0xC0;
        if (open_) value_ = LeadBits(b);
        else Emit(out, b);
    }

    BlobValueReader& bytes_;
    std::vector<uint8_t> buffer_;
    int64_t done_ = 0;
    bool open_ = false;  // a character begun and not yet ended
    uint32_t value_ = 0;
};

class WholeText : public TextPieces {
public:
    explicit WholeText(std::u16string text) : text_(std::move(text)) {}
    bool Next(std::u16string& piece) override {
        if (given_ || text_.empty()) return false;
        given_ = true;
        piece = std::move(text_);
        return true;
    }

private:
    std::u16string text_;
    bool given_ = false;
};

// The characters of one side in order: a desktop unit, or a mobile
// character (a surrogate pair as one, the pair's high half carried across a
// piece boundary), each with its units for the shown head.
class Characters {
public:
    explicit Characters(TextPieces* pieces) : pieces_(pieces) {}
    // The next character (kNoMore at the end) and whether it was a pair.
    char32_t Next(bool& pair) {
        pair = false;
        const char32_t u = Unit();
        if (u == kNoMore || !IsHigh(u)) return u;
        const char32_t after = Unit();
        if (after != kNoMore && IsLow(after)) {
            pair = true;
            return 0x10000 + ((u - 0xD800) << 10) + (after - 0xDC00);
        }
        held_ = after;  // not part of a pair: the next character
        return u;
    }

private:
    char32_t Unit() {
        if (held_ != kNoMore) return std::exchange(held_, kNoMore);
        while (at_ == piece_.size()) {
            at_ = 0;
            if (!pieces_ || !pieces_->Next(piece_)) {
                piece_.clear();
                return kNoMore;
            }
        }
        return piece_[at_++];
    }

    TextPieces* pieces_;
    std::u16string piece_;
    size_t at_ = 0;
    char32_t held_ = kNoMore;
};

void AppendUnits(std::u16string& out, char32_t c, bool pair) {
    if (!pair) {
        out.push_back(char16_t(c));
        return;
    }
    out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
}

// Whether the code page holds a unit, for every unit (asked once each).
const std::vector<bool>& InCodePage() {
    static const std::vector<bool> table = [] {
        std::vector<bool> t(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char16_t u = char16_t(c);
            t[c] = platform::IsAnsiRepresentable(std::u16string_view(&u, 1));
        }
        return t;
    }();
    return table;
}

// The character the desktop field holds of a mobile one: itself, or '?'.
char32_t ThroughCodePage(char32_t c, bool pair) {
    if (pair || c > 0xFFFF || !InCodePage()[c]) return U'?';
    return c;
}

// A polynomial hash modulo 2^61 - 1 of a text with its trailing units
// below 33 left out, added a unit at a time: a run of such units is hashed
// apart and joined to the rest only when a unit of 33 or above follows it,
// so nothing of the run is held.
class TrimmedHash {
public:
    void Add(char32_t unit) {
        const uint64_t v = uint64_t(unit) + 1;
        if (unit < 33) {
            run_ = Plus(Times(run_, kBase), v);
            runPower_ = Times(runPower_, kBase);
            return;
        }
        kept_ = Plus(Times(Plus(Times(kept_, runPower_), run_), kBase), v);
        run_ = 0, runPower_ = 1;
    }
    uint64_t Value() const { return kept_; }

private:
    static constexpr uint64_t kPrime = (uint64_t(1) << 61) - 1;
    static constexpr uint64_t kBase = 0x1F3A5C7E9B2D4F61ULL % kPrime;
    static uint64_t Times(uint64_t a, uint64_t b) {
        __extension__ typedef unsigned __int128 Wide;  // GCC's, as mingw-w64's
        const Wide p = Wide(a) * b;
        return Plus(uint64_t(p & kPrime), uint64_t(p >> 61));
    }
    static uint64_t Plus(uint64_t a, uint64_t b) {
        const uint64_t s = a + b;
        return s >= kPrime ? s - kPrime : s;
    }
    uint64_t kept_ = 0, run_ = 0, runPower_ = 1;
};

void AddUnits(TrimmedHash& h, char32_t c, bool pair) {
    if (!pair) return h.Add(c);
    h.Add(0xD800 + ((c - 0x10000) >> 10));
    h.Add(0xDC00 + ((c - 0x10000) & 0x3FF));
}

// The shown value of a side from its first characters; `longer`: a
// character of 33 or above follows them.
std::string Shown(std::u16string head, bool longer) {
    if (!longer) head = TrimTrailingControls(std::move(head));
    return ShowValue(head.empty() ? FieldValue() : FieldValue::Text(std::move(head)));
}

}  // namespace

std::unique_ptr<TextPieces> CodePagePieces(BlobValueReader& bytes, size_t pieceBytes) {
    return std::make_unique<CodePageReader>(bytes, pieceBytes);
}

std::unique_ptr<TextPieces> Utf8Pieces(BlobValueReader& bytes, size_t pieceBytes) {
    return std::make_unique<Utf8Reader>(bytes, pieceBytes);
}

std::unique_ptr<TextPieces> WholeTextPieces(std::u16string text) { return std::make_unique<WholeText>(std::move(text)); }

LongTextComparison CompareLongTexts(TextPieces* desktop, TextPieces* mobile, LongTextDigest* desktopDigest,
                                    LongTextDigest* mobileDigest) {
    Characters d(desktop), m(mobile);
    constexpr int64_t kNone = INT64_MAX;
    // Character indexes: where each comparison first parts (the mobile text
    // as it is, and as the desktop field stores it), and each side's last
    // character of 33 and above (-1: none, the value is null once trimmed).
    int64_t partsAsIs = kNone, partsStored = kNone, lastD = -1, lastM = -1;
    std::u16string headD, headM;
    TrimmedHash hashD, hashM, hashStoredM;
    for (int64_t at = 0;; ++at) {
        bool dPair, mPair;
        const char32_t cd = d.Next(dPair), cm = m.Next(mPair);
        if (cd == kNoMore && cm == kNoMore) break;
        if (cd != kNoMore && cd >= 33) lastD = at;
        if (cm != kNoMore && cm >= 33) lastM = at;
        if (desktopDigest && cd != kNoMore) AddUnits(hashD, cd, dPair);
        if (mobileDigest && cm != kNoMore) {
            AddUnits(hashM, cm, mPair);
            hashStoredM.Add(ThroughCodePage(cm, mPair));
        }
        if (size_t(at) < kHeadCharacters) {
            if (cd != kNoMore) AppendUnits(headD, cd, dPair);
            if (cm != kNoMore) AppendUnits(headM, cm, mPair);
        }
        // A desktop unit is never a surrogate, so a mobile pair parts the
        // texts as they are.
        if (partsAsIs == kNone && (cd != cm || mPair)) partsAsIs = at;
        if (partsStored == kNone && (cd == kNoMore || cm == kNoMore || cd != ThroughCodePage(cm, mPair)))
            partsStored = at;
    }
    LongTextComparison result;
    const auto equalOnceTrimmed = [&](int64_t parts) { return lastD < parts && lastM < parts; };
    if (equalOnceTrimmed(partsAsIs)) result.how = Comparison::Equal;
    else if (lastM >= 0 && equalOnceTrimmed(partsStored)) result.how = Comparison::ChangedByConversion;
    else result.how = Comparison::Different;
    result.shownDesktop = Shown(std::move(headD), lastD >= int64_t(kHeadCharacters));
    result.shownMobile = Shown(std::move(headM), lastM >= int64_t(kHeadCharacters));
    // A desktop text holds only characters of the code page: as stored, it is itself.
    if (desktopDigest) *desktopDigest = {lastD < 0, hashD.Value(), hashD.Value(), result.shownDesktop};
    if (mobileDigest) *mobileDigest = {lastM < 0, hashM.Value(), hashStoredM.Value(), result.shownMobile};
    return result;
}

LongTextDigest DigestLongText(TextPieces* value) {
    LongTextDigest digest;
    CompareLongTexts(nullptr, value, nullptr, &digest);
    return digest;
}

LongTextComparison CompareLongTextDigests(const LongTextDigest& desktop, const LongTextDigest& mobile) {
    LongTextComparison result;
    result.shownDesktop = desktop.shown;
    result.shownMobile = mobile.shown;
    if (desktop.null && mobile.null) result.how = Comparison::Equal;
    else if (desktop.null == mobile.null && desktop.asIs == mobile.asIs) result.how = Comparison::Equal;
    else if (!mobile.null && !desktop.null && desktop.asIs == mobile.stored) result.how = Comparison::ChangedByConversion;
    else result.how = Comparison::Different;
    return result;
}

}  // namespace baselift::verify
