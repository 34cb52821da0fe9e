// The collation against the desktop platform's own CompareStringW and
// CompareStringA (wine, Russian locale, string sort): the rules one ordered
// pair at a time, every pair of single characters of the exact range, every
// pair of single-byte characters, and random texts over the range, with and
// without case folding.

#include "platform/AnsiCodePage.h"
#include "platform/Collation.h"
#include "tests/CompareStringOracle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::CollationResult;
using testing_support::AnsiComparison;
using testing_support::CompareStringOracle;
using testing_support::WideComparison;

int Sign(CollationResult r) {
    switch (r) {
        case CollationResult::Less: return -1;
        case CollationResult::Equal: return 0;
        case CollationResult::Greater: return 1;
        case CollationResult::Failed: break;
    }
    return 99;
}

std::string Shown(const std::u16string& text) {
    std::string shown;
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        shown += unit;
    }
    return "\"" + platform::Utf16ToUtf8(text) + "\" (" + shown + ")";
}

// The characters whose order the collation holds exactly (Collation.h).
std::vector<char16_t> ExactRange() {
    std::vector<char16_t> range;
    const auto add = [&](char16_t first, char16_t last) {
        for (uint32_t c = first; c <= last; ++c) {
            if (c != 0x0385) range.push_back(static_cast<char16_t>(c));
        }
    };
    add(0x0001, 0x052F);
    add(0x1E00, 0x1EFF);
    add(0x2000, 0x20CF);
    add(0x2100, 0x214F);
    return range;
}

// Each rule as the platform orders it, one ordered pair a line: a sorts
// before b (-1), with b (0) or after it (1). The platform must answer the
// same, or the table is wrong; the collation must too, or the code is.
struct RulePair {
    const char* rule;
    std::u16string a, b;
    int order;
    bool caseInsensitive = false;
};

const std::vector<RulePair>& RulePairs() {
    static const std::vector<RulePair> pairs = {
        {"hyphen before space", u"Анна-Мария", u"Анна Мария", -1},
        {"apostrophe before hyphen", u"O'Neil", u"O-Neil", -1},
        {"hyphen before space", u"O-Neil", u"O Neil", -1},
        {"a hyphen is not skipped", u"co-op", u"coop", -1},
        {"a space is not skipped", u"ab", u"a b", 1},
        {"apostrophe and right quote mark differ", u"O'Neil", u"O\u2019Neil", -1},
        {"hyphen before en dash", u"a-b", u"a\u2013b", -1},
        {"en dash before em dash", u"a\u2013b", u"a\u2014b", -1},
        {"hyphen before parenthesis", u"Турнир-1", u"Турнир (1)", -1},
        {"parenthesis before digit", u"Турнир (1)", u"Турнир 1", -1},
        {"space before underscore", u"Турнир 1", u"Турнир_1", -1},
        {"space before period", u"Иванов А", u"Иванов.А", -1},
        {"comma before period", u"Иванов,А", u"Иванов.А", -1},
        {"space before comma", u"Иванов А", u"Иванов,А", -1},
        {"a prefix first", u"Иванов А.", u"Иванов А.В.", -1},
        {"double quote before guillemet", u"\"Динамо\"", u"«Динамо»", -1},
        {"apostrophe before double quote", u"'Динамо'", u"\"Динамо\"", -1},
        {"left guillemet before right", u"«", u"»", -1},
        {"quotes before letters", u"«Динамо»", u"Динамо", -1},
        {"symbols before digits", u"#1", u"1", -1},
        {"digits as characters", u"10", u"9", -1},
        {"digits as characters", u"Турнир 10", u"Турнир 2", -1},
        {"digits before letters", u"9", u"a", -1},
        {"superscript two after two", u"2", u"\u00B2", -1},
        {"superscript two after two, case folded", u"2", u"\u00B2", -1, true},
        {"No sign after N", u"N", u"№", -1},
        {"No sign before O", u"№", u"O", -1},
        {"No sign is not No", u"№ 5", u"No 5", 1},
        {"Latin before Cyrillic", u"z", u"а", -1},
        {"Latin before Cyrillic", u"Zebra", u"Альфа", -1},
        {"Cyrillic in alphabet order", u"Иванов", u"Петров", -1},
        {"Yo is Ye at the first level", u"Ёжиков", u"Ежов", -1},
        {"Yo after Ye at the second level", u"Еремин", u"Ерёмин", -1},
        {"Yo before Zhe", u"ё", u"ж", -1},
        {"the accent outweighs case", u"Е", u"ё", -1},
        {"short I after I", u"Иванов", u"Йодов", -1},
        {"short I is a letter of its own", u"Йа", u"Иб", 1},
        {"I and a combining breve are short I", u"и\u0306", u"й", 0},
        {"E and a combining acute are E acute", u"e\u0301", u"é", 0},
        {"E acute after E", u"e", u"é", -1},
        {"E acute after E, case folded", u"é", u"E", 1, true},
        {"lower case first", u"a", u"A", -1},
        {"lower case first", u"ёж", u"Ёж", -1},
        {"letters outweigh case", u"apple", u"Banana", -1},
        {"case folded", u"a", u"A", 0, true},
        {"case folded", u"Ёж", u"ёж", 0, true},
        {"case folded keeps accents", u"е", u"ё", -1, true},
        {"soft hyphen is ignored", u"Петро\u00ADв", u"Петров", 0},
        {"ligature is two letters", u"æ", u"ae", 0},
        {"ligature sorts with its letters", u"æ", u"af", -1},
        {"sharp s is ss", u"ß", u"ss", 0},
        {"the empty text first", u"", u"a", -1},
        {"equal texts", u"Петров", u"Петров", 0},
    };
    return pairs;
}

TEST(CollationOracle, EachRuleOrdersItsPairsAsThePlatformDoes) {
    std::vector<WideComparison> requests;
    for (const RulePair& p : RulePairs()) {
        requests.push_back({p.a, p.b, p.caseInsensitive});
        requests.push_back({p.b, p.a, p.caseInsensitive});
    }
    const std::vector<int> platformOrder = CompareStringOracle().Compare(requests);
    for (size_t i = 0; i < RulePairs().size(); ++i) {
        const RulePair& p = RulePairs()[i];
        SCOPED_TRACE(std::string(p.rule) + ": " + Shown(p.a) + " vs " + Shown(p.b));
        EXPECT_EQ(platformOrder[2 * i], p.order) << "the platform";
        EXPECT_EQ(platformOrder[2 * i + 1], -p.order) << "the platform, reversed";
        EXPECT_EQ(Sign(platform::CompareWideStrings(p.a, p.b, p.caseInsensitive)), p.order);
        EXPECT_EQ(Sign(platform::CompareWideStrings(p.b, p.a, p.caseInsensitive)), -p.order);
    }
}

// Counts the pairs on which the collation and the platform disagree,
// reporting the first few with the texts `shown` tells (asked only then).
class Disagreements {
public:
    ~Disagreements() { EXPECT_EQ(count_, 0u) << "of " << pairs_ << " pairs"; }

    template <typename Shown>
    void Check(int platformSays, int collationSays, Shown shown) {
        ++pairs_;
        if (platformSays != collationSays && ++count_ <= 10) {
            ADD_FAILURE() << shown() << ": the platform says " << platformSays << ", the collation " << collationSays;
        }
    }

private:
    size_t count_ = 0, pairs_ = 0;
};

// Compares the collation with a matrix the oracle answered.
void ExpectEveryPairAgrees(const std::vector<std::u16string>& texts, const std::vector<std::string>& rows,
                           bool caseInsensitive) {
    Disagreements disagreements;
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
            const int platformSays = rows[i][j] == '<' ? -1 : rows[i][j] == '=' ? 0 : rows[i][j] == '>' ? 1 : 99;
            disagreements.Check(platformSays, Sign(platform::CompareWideStrings(texts[i], texts[j], caseInsensitive)),
                                [&] {
                                    return Shown(texts[i]) + " vs " + Shown(texts[j]) +
                                           (caseInsensitive ? " (case folded)" : "");
                                });
        }
    }
}

TEST(CollationOracle, EveryPairOfSingleCharactersOfTheExactRangeAgrees) {
    std::vector<std::u16string> texts;
    for (char16_t c : ExactRange()) texts.push_back(std::u16string(1, c));
    const CompareStringOracle oracle;
    for (bool caseInsensitive : {false, true}) {
        ExpectEveryPairAgrees(texts, oracle.CompareEveryPair(texts, caseInsensitive), caseInsensitive);
    }
}

TEST(CollationOracle, EveryPairOfSingleByteCharactersAgreesWithTheAnsiComparison) {
    std::vector<AnsiComparison> requests;
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            for (bool caseInsensitive : {false, true}) {
                requests.push_back({std::string(1, static_cast<char>(a)), std::string(1, static_cast<char>(b)),
                                    caseInsensitive});
            }
        }
    }
    // Two-byte texts where a mark or an ignored byte meets a letter.
    for (const char* pair : {"\xE8\xAD", "\xAD\xE8", "\xB8\xE5", "\xE5\xB8", "-\xE0", "'\xE0", " \xE0"}) {
        for (const char* other : {"\xE8", "\xE5", "\xE0", "-", " "}) {
            requests.push_back({pair, other, false});
            requests.push_back({other, pair, true});
        }
    }
    const std::vector<int> platformOrder = CompareStringOracle().Compare(requests);
    Disagreements disagreements;
    for (size_t i = 0; i < requests.size(); ++i) {
        const AnsiComparison& r = requests[i];
        disagreements.Check(platformOrder[i], Sign(platform::CompareAnsiStrings(r.a, r.b, r.caseInsensitive)), [&] {
            return Shown(platform::AnsiToUtf16(r.a)) + " vs " + Shown(platform::AnsiToUtf16(r.b)) +
                   (r.caseInsensitive ? " (case folded)" : "");
        });
    }
}

TEST(CollationOracle, TheOracleRunsInTheUsersCodePage) {
    // The single-byte comparisons above are only a test of windows-1251 text
    // when the platform reads bytes in that code page.
    EXPECT_EQ(CompareStringOracle().AnsiCodePage(), 1251u);
}

// Random texts over the exact range, most of them pairs that differ in one
// place (a character replaced, added, removed or cased otherwise), so that
// many ties at the first and second level reach the later levels. The
// characters that make ties are drawn more often: symbols the string sort
// weighs, accented and cased letters, marks and ignored characters.
class RandomTexts {
public:
    explicit RandomTexts(uint64_t seed) : state_(seed) {}

    std::u16string Text() {
        std::u16string text;
        for (uint64_t n = Below(9); n > 0; --n) text.push_back(Character());
        return text;
    }

    std::u16string Mutation(std::u16string text) {
        const uint64_t at = Below(text.size() + 1);
        switch (Below(4)) {
            case 0:
                if (at < text.size()) text[at] = Character();
                break;
            case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), Character()); break;
            case 2:
                if (at < text.size()) text.erase(at, 1);
                break;
            default:
                if (at < text.size()) text[at] = OtherCase(text[at]);
                break;
        }
        return text;
    }

    uint64_t Below(uint64_t n) { return Next() % n; }

private:
    uint64_t Next() {  // splitmix64: the same sequence on every machine
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    char16_t Character() {
        static const std::u16string common =
            u"aAeEéÉoO-' _.,()1029№ЕеЁёАаОоИиЙй«»\"\u2010\u2013\u2014\u2026\u2019æÆß\u0301\u0306\u0308\u00AD\u200B";
        static const std::vector<char16_t> all = ExactRange();
        if (Below(2) == 0) return common[Below(common.size())];
        if (Below(8) == 0) return static_cast<char16_t>(0x0300 + Below(0x70));  // a combining mark
        return all[Below(all.size())];
    }

    static char16_t OtherCase(char16_t c) {
        const std::u16string upper = u"AEOЕЁАОИЙÉÆ", lower = u"aeoеёаоийéæ";
        const size_t u = upper.find(c), l = lower.find(c);
        return u != std::u16string::npos ? lower[u] : l != std::u16string::npos ? upper[l] : c;
    }

    uint64_t state_;
};

TEST(CollationOracle, RandomTextsOverTheExactRangeAgree) {
    RandomTexts random(20260104);
    std::vector<WideComparison> requests;
    for (int i = 0; i < 150000; ++i) {
        const std::u16string a = random.Text();
        const std::u16string b = random.Below(5) == 0 ? random.Text() : random.Mutation(a);
        requests.push_back({a, b, i % 2 == 1});
    }
    const std::vector<int> platformOrder = CompareStringOracle().Compare(requests);
    Disagreements disagreements;
    for (size_t i = 0; i < requests.size(); ++i) {
        const WideComparison& r = requests[i];
        disagreements.Check(platformOrder[i], Sign(platform::CompareWideStrings(r.a, r.b, r.caseInsensitive)), [&] {
            return Shown(r.a) + " vs " + Shown(r.b) + (r.caseInsensitive ? " (case folded)" : "");
        });
    }
}

}  // namespace
