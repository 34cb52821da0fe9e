// PPM compression at engine mode 5 (order 7, 22 MiB) of 1 MiB of English-like
// text: compress and decompress through the engine's entry points, model
// memory allocation included.
//
//   build/release/bench/ppmd/ppmd_bench
#include "engine/foundation/NEVPPMCompression.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextSize = size_t{1} << 20;
// Only the compress calls take the mode; PPMDecompressBuf gets the stored bytes and the plain
// size.
constexpr int kMode = 5;

// Sentences of random words from a fixed list (xorshift32, fixed seed).
std::vector<uint8_t> MakeText() {
    static const char* const kWords[] = {
        "the",    "of",     "and",   "to",     "in",     "is",     "was",    "that",    "for",   "it",
        "with",   "as",     "his",   "on",     "be",     "at",     "by",     "had",     "are",   "but",
        "from",   "or",     "have",  "an",     "they",   "which",  "one",    "you",     "were",  "her",
        "all",    "she",    "there", "would",  "their",  "we",     "him",    "been",    "has",   "when",
        "who",    "will",   "more",  "no",     "if",     "out",    "so",     "said",    "what",  "up",
        "its",    "about",  "into",  "than",   "them",   "can",    "only",   "other",   "new",   "some",
        "could",  "time",   "these", "two",    "may",    "then",   "do",     "first",   "any",   "my",
        "now",    "such",   "like",  "our",    "over",   "man",    "me",     "even",    "most",  "made",
        "after",  "also",   "did",   "many",   "before", "must",   "through", "back",   "years", "where",
        "much",   "your",   "way",   "well",   "down",   "should", "because", "each",   "just",  "those",
        "people", "how",    "too",   "little", "state",  "good",   "very",   "make",    "world", "still",
        "own",    "see",    "men",   "work",   "long",   "get",    "here",   "between", "both",  "life",
        "being",  "under",  "never", "day",    "same",   "another", "know",  "while",   "last",  "might",
        "us",     "great",  "old",   "year",   "off",    "come",   "since",  "against", "go",    "came",
        "right",  "used",   "take",  "three",  "storage", "engine", "record", "page",   "index", "query",
        "value",  "table",  "column"};
    // Derived from the array, so a new word needs no count changed by hand, but it shifts the
    // draws and so the text being measured.
    constexpr uint32_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
    // Must not be zero: xorshift maps zero to zero, and every draw would then be 0.
    uint32_t x = 0x50504D47u;
    // Gives 0 to n - 1 and advances x, so the number and order of calls decide the text.
    auto below = [&x](uint32_t n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % n;
    };
    std::string text;
    int sentences = 0;
    while (text.size() < kTextSize) {
        // 4 to 15 words.
        const uint32_t k = 4 + below(12);
        std::string sentence;
        for (uint32_t i = 0; i < k; ++i) {
            std::string word = kWords[below(kWordCount)];
            // Relies on every listed word starting with a lowercase ASCII letter: 't' (116) - 97 +
            // 65 = 84, 'T'.
            if (i == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
            if (i > 0) sentence += ' ';
            sentence += word;
            // The short circuit draws a number only at the middle word of sentences of 7 or more:
            // with k = 7 that is i = 3, and one time in three a comma follows the fourth word.
            if (k > 6 && i == k / 2 && below(3) == 0) sentence += ',';
        }
        sentence += below(8) == 0 ? "? " : ". ";
        // The limit, 3 to 7, is drawn again after each sentence, so a paragraph ends at its third
        // sentence with chance 1/5, at a fourth with 2/5, and at the seventh for certain.
        if (++sentences >= static_cast<int>(3 + below(5))) {
            // Replaces the trailing space and keeps the full stop or question mark.
            sentence.back() = '\n';
            sentences = 0;
        }
        text += sentence;
    }
    // The loop overshoots by up to a sentence; the cut makes the size exact and may split a word.
    text.resize(kTextSize);
    return std::vector<uint8_t>(text.begin(), text.end());
}

const std::vector<uint8_t>& Text() {
    // Built on the first call and shared by all three benchmarks, which call this before their
    // timed loops.
    static const std::vector<uint8_t> text = MakeText();
    return text;
}

void BM_PPMCompress1MiBText(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text();
    size_t stored = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> out = PPMCompressBuf(text.data(), text.size(), kMode);
        // The input is the same on each pass, so the last size stands for them all.
        stored = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["stored_bytes"] = static_cast<double>(stored);
}

void BM_PPMDecompress1MiBText(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text();
    // Compressed once outside the loop, so only decompression and the comparison below are timed.
    const std::vector<uint8_t> stored = PPMCompressBuf(text.data(), text.size(), kMode);
    for (auto _ : state) {
        const std::vector<uint8_t> out = PPMDecompressBuf(stored.data(), stored.size(), text.size());
        if (out != text) state.SkipWithError("round trip differs");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts plain bytes, not stored ones, so the rate compares directly with that of compression.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Times both directions together. The text is counted once per round trip, and the result is not
// compared here.
void BM_PPMRoundTrip1MiBText(benchmark::State& state) {
    const std::vector<uint8_t>& text = Text();
    for (auto _ : state) {
        const std::vector<uint8_t> stored = PPMCompressBuf(text.data(), text.size(), kMode);
        const std::vector<uint8_t> out = PPMDecompressBuf(stored.data(), stored.size(), text.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_PPMCompress1MiBText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PPMDecompress1MiBText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PPMRoundTrip1MiBText)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
