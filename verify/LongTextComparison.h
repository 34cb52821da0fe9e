#pragma once
// Memo texts compared in pieces, so that a comparison holds a few hundred
// KiB whatever the texts' size, with exactly the result CompareValues gives
// for the whole values (ValueRules.h): equal once trailing characters below
// 33 are dropped (an empty text is null), changed by the conversion when
// the desktop holds the mobile text with each character the code page lacks
// as one '?' (a surrogate pair is one character), otherwise different.
//
// Each side is a stream of UTF-16 code units given in pieces: the desktop's
// bytes in the ANSI code page, one character a byte; the mobile file's
// UTF-8 bytes decoded as SQLite decodes them into UTF-16 (so that a value
// read in pieces is the value the store reads whole, ill-formed bytes
// included); or a text already in memory.
//
// The trailing-controls rule is kept by counting: the desktop text never
// holds a surrogate, so both sides advance one desktop unit per mobile
// character up to the first place they part, and two texts are equal once
// trimmed exactly when everything after that place, on both sides, is
// below 33. Only the index of the last character of 33 and above is kept.

#include <cstddef>
#include <memory>
#include <string>

#include "job/BlobValueReader.h"
#include "verify/ValueRules.h"

namespace baselift::verify {

// A text given in pieces of UTF-16 code units, from its start.
class TextPieces {
public:
    virtual ~TextPieces() = default;
    // The next piece into `piece` (replacing what it held); false at the end.
    virtual bool Next(std::u16string& piece) = 0;
};

// The piece each byte reader is read in.
constexpr size_t kTextPieceBytes = 128 * 1024;

// Bytes in the ANSI code page, read `pieceBytes` at a time.
std::unique_ptr<TextPieces> CodePagePieces(BlobValueReader& bytes, size_t pieceBytes = kTextPieceBytes);
// UTF-8 bytes as SQLite reads them into UTF-16, read `pieceBytes` at a time;
// a sequence cut by a piece's end is carried into the next piece.
std::unique_ptr<TextPieces> Utf8Pieces(BlobValueReader& bytes, size_t pieceBytes = kTextPieceBytes);
// A text in memory, given as one piece.
std::unique_ptr<TextPieces> WholeTextPieces(std::u16string text);

// What a report shows of each side: ShowValue of the normalized whole
// value, taken from the text's first characters.
struct LongTextComparison {
    Comparison how = Comparison::Equal;
    std::string shownDesktop, shownMobile;
};

// What is kept of one Memo value for pairing records whose keys are equal
// (RecordPairing.h): whether it is null once trimmed, 61-bit polynomial
// hashes of its UTF-16 units once trimmed, as it is and as the desktop
// field stores it, and its shown value.
struct LongTextDigest {
    bool null = true;
    uint64_t asIs = 0, stored = 0;
    std::string shown = "null";
    bool operator==(const LongTextDigest&) const = default;
};

// Compares two Memo values read to their ends; a null side is a null value.
// Each side's digest is filled on the way where asked for.
LongTextComparison CompareLongTexts(TextPieces* desktop, TextPieces* mobile, LongTextDigest* desktopDigest = nullptr,
                                    LongTextDigest* mobileDigest = nullptr);

// The digest of one value (null: a null value), read to its end.
LongTextDigest DigestLongText(TextPieces* value);

// The comparison of two digests, as CompareLongTexts would give it but for
// a hash shared by texts that differ.
LongTextComparison CompareLongTextDigests(const LongTextDigest& desktop, const LongTextDigest& mobile);

}  // namespace baselift::verify
