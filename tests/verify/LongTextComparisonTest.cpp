// Memo texts compared in pieces must give what CompareValues gives for the
// whole values, and the same shown values, wherever a difference, a UTF-8
// sequence, a surrogate pair or a trailing control falls against the pieces.
// The whole mobile value is the one SQLite itself decodes from the bytes.
#include "verify/LongTextComparison.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <random>

#include "job/BlobValueReader.h"
#include "platform/AnsiCodePage.h"
#include "verify/ValueRules.h"

namespace {

using baselift::Bytes;
using baselift::BytesValueReader;
using baselift::FieldValue;
using namespace baselift::verify;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The UTF-16 text SQLite reads from `utf8` stored as TEXT.
std::u16string SqliteText16(const std::string& utf8) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ?", -1, &s, nullptr), SQLITE_OK);
    // The length is given explicitly so that zero bytes inside the text are bound too, and
    // SQLITE_TRANSIENT makes SQLite take its own copy.
    sqlite3_bind_text(s, 1, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    // The text is asked for as UTF-16 first, so that the byte count taken next is that of the
    // converted text; half of it is the number of char16_t units. The pointer belongs to the
    // statement, so the text is copied before sqlite3_finalize.
    const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(s, 0));
    std::u16string text(p, size_t(sqlite3_column_bytes16(s, 0)) / 2);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return text;
}

// Joins the pieces until Next returns false. The same string is reused for each piece, so its text
// is appended before the next call.
std::u16string Decoded(std::unique_ptr<TextPieces> pieces) {
    std::u16string all, piece;
    while (pieces->Next(piece)) all += piece;
    return all;
}

// Takes the rule from the field's own entry, so the expectations below follow what is really
// applied to kom_name. It is static because a reference to it is returned.
const FieldRule& Memo() {
    static const FieldRule rule = FieldRuleOf("BParty", "kom_name");
    return rule;
}

struct Case {
    const char* what;
    std::optional<std::string> desktop;  // windows-1251 bytes; nullopt: null
    std::optional<std::string> mobile;   // UTF-8 bytes
    Comparison expected;
};

// The letter takes one byte in windows-1251 and in UTF-8 alike, so n of them put the next
// character at byte n on both sides.
std::string A(size_t n) { return std::string(n, 'a'); }

// The cases for pieces of `p` bytes: the places named are against the
// first piece boundary.
std::vector<Case> CasesFor(size_t p) {
    // The letter ya is one byte on the desktop and two in UTF-8. The emoji is four bytes in UTF-8
    // and a surrogate pair in UTF-16, and neither it nor the accented e exists in windows-1251, so
    // the desktop holds '?' for each.
    const std::string ya = "\xD1\x8F", yaCp = "\xFF", zhe = "\xD0\xB6";
    const std::string emoji = "\xF0\x9F\x98\x80", eAcute = "\xC3\xA9";
    // With p = 7, A(p - 1) + ya puts D1 at byte 6, the last of the first piece, and 8F at byte 7,
    // the first of the next. A(p - 2) + emoji leaves two of its four bytes on each side of the
    // boundary. The smallest count is p - 3, so p must be at least 3 or the unsigned subtraction
    // wraps.
    return {
        {"equal across the boundary", A(p - 3) + yaCp + "x", A(p - 3) + ya + "x", Comparison::Equal},
        {"differs before the boundary", A(p - 2) + "b" + A(5), A(p - 2) + "c" + A(5), Comparison::Different},
        {"differs at the boundary", A(p) + "b" + A(5), A(p) + "c" + A(5), Comparison::Different},
        {"differs after the boundary", A(p + 2) + "b", A(p + 2) + "c", Comparison::Different},
        {"one side longer", A(p + 2), A(p + 3), Comparison::Different},
        {"UTF-8 sequence split, equal", A(p - 1) + yaCp + "x", A(p - 1) + ya + "x", Comparison::Equal},
        {"UTF-8 sequence split, differs", A(p - 1) + yaCp, A(p - 1) + zhe, Comparison::Different},
        {"surrogate pair split, one '?'", A(p - 2) + "?z", A(p - 2) + emoji + "z", Comparison::ChangedByConversion},
        {"surrogate pair is not two '?'", A(p - 2) + "??z", A(p - 2) + emoji + "z", Comparison::Different},
        {"code page change at the boundary", A(p - 1) + "?" + A(3), A(p - 1) + eAcute + A(3),
         Comparison::ChangedByConversion},
        {"code page change, other letter", A(p - 1) + "e" + A(3), A(p - 1) + eAcute + A(3), Comparison::Different},
        {"code page change, then a real difference", A(p - 1) + "?b", A(p - 1) + eAcute + "c", Comparison::Different},
        {"ill-formed UTF-8 at the boundary", A(p - 1) + "?b", A(p - 1) + "\xE0\x80" + "b",
         Comparison::ChangedByConversion},
        {"trailing controls on the desktop only", A(p) + " \r\n\t", A(p), Comparison::Equal},
        {"trailing controls on the mobile only", A(p - 1), A(p - 1) + "\n \n", Comparison::Equal},
        {"controls then a character", A(p) + "  x", A(p) + "  ", Comparison::Different},
        {"changed, trailing controls", A(p) + "?", A(p) + emoji + " \n", Comparison::ChangedByConversion},
        {"the unassigned byte", A(p - 1) + "\x98", A(p - 1) + "\xC2\x98", Comparison::Equal},
        {"null and empty", std::nullopt, "", Comparison::Equal},
        {"null and controls", std::nullopt, " \n\t", Comparison::Equal},
        {"empty and null", "", std::nullopt, Comparison::Equal},
        {"null and a text", std::nullopt, "x", Comparison::Different},
        {"a text and null", A(p + 1), std::nullopt, Comparison::Different},
        {"'?' for an emoji", "?", emoji, Comparison::ChangedByConversion},
    };
}

class LongTextPieces : public testing::TestWithParam<size_t> {};

TEST_P(LongTextPieces, GivesTheWholeValueRule) {
    const size_t p = GetParam();
    for (const Case& c : CasesFor(p)) {
        SCOPED_TRACE(c.what);
        const FieldValue d = c.desktop ? FieldValue::Text(platform::AnsiToUtf16(*c.desktop)) : FieldValue();
        const FieldValue m = c.mobile ? FieldValue::Text(SqliteText16(*c.mobile)) : FieldValue();
        // The whole-value rule is held to the table first. A failure here means that the
        // expectation or CompareValues is off, not the reading in pieces, and the ASSERT ends the
        // test before the pieces are judged by it.
        ASSERT_EQ(CompareValues(Memo(), d, m), c.expected);

        // A null side gets an empty reader too, but its pieces are not passed on: CompareLongTexts
        // is told of a null by a null pointer, which keeps it apart from an empty text.
        BytesValueReader dBytes(c.desktop ? Of(*c.desktop) : Bytes()), mBytes(c.mobile ? Of(*c.mobile) : Bytes());
        const auto dp = CodePagePieces(dBytes, p);
        const auto mp = Utf8Pieces(mBytes, p);
        LongTextDigest dDigest, mDigest;
        const LongTextComparison got =
            CompareLongTexts(c.desktop ? dp.get() : nullptr, c.mobile ? mp.get() : nullptr, &dDigest, &mDigest);
        EXPECT_EQ(got.how, c.expected);
        EXPECT_EQ(got.shownDesktop, ShowValue(Normalized(Memo(), d)));
        EXPECT_EQ(got.shownMobile, ShowValue(Normalized(Memo(), m)));

        // The digests say the same, and a digest of the whole value is the one read in pieces.
        const LongTextComparison byDigest = CompareLongTextDigests(dDigest, mDigest);
        // Only the two digests are used here, so they must hold enough to tell equal, changed and
        // different apart and to show both values.
        EXPECT_EQ(byDigest.how, c.expected);
        EXPECT_EQ(byDigest.shownDesktop, got.shownDesktop);
        EXPECT_EQ(byDigest.shownMobile, got.shownMobile);
        if (m.IsText()) {
            // This is checked for cases that differ early as well, so CompareLongTexts has to
            // carry the digest to the end of the text and may not leave at the first difference. A
            // null has no text to digest and is skipped.
            EXPECT_EQ(DigestLongText(WholeTextPieces(m.AsText()).get()), mDigest);
        }
    }
}

// Seven bytes keep the cases tiny, with several pieces in the longer ones; 1 << 20 puts the same
// boundaries after a megabyte of text.
INSTANTIATE_TEST_SUITE_P(Pieces, LongTextPieces, testing::Values(size_t(7), size_t(1) << 20));

// Bytes of every kind (ill-formed sequences, runs of continuation bytes,
// overlong and out-of-range values) decode in pieces as SQLite decodes them whole.
TEST(LongTextPieces, Utf8DecodesAsSqliteDoes) {
    // The seed is fixed, so a failing round number leads to the same bytes on the next run.
    std::mt19937 random(29);
    // Entries also combine with their neighbours: E0 80 followed by BF becomes a complete but
    // overlong sequence. The zero byte is built by count, since a literal would end at it and give
    // an empty string.
    const std::string alphabet[] = {"a", " ", "\n", "\xD1\x8F", "\xF0\x9F\x98\x80", "\x80", "\xBF", "\xC0",
                                    "\xC1\x81", "\xE0\x80", "\xED\xA0\x80", "\xEF\xBF\xBF", "\xF4\x90\x80\x80",
                                    "\xF8\x88\x80\x80\x80", "\xFE", "\xFF", std::string(1, '\0')};
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const size_t n = random() % 40;
        for (size_t i = 0; i < n; ++i) bytes += alphabet[random() % std::size(alphabet)];
        // Pieces of one byte split each multi-byte sequence at every possible place, while 64
        // takes many of the texts in one piece.
        for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(64)}) {
            BytesValueReader reader(Of(bytes));
            EXPECT_EQ(Decoded(Utf8Pieces(reader, piece)), SqliteText16(bytes)) << "round " << round << ", piece " << piece;
        }
    }
}

}  // namespace
