// Foundation paths on the conversion's road:
//   - CompareDataToInt of ANSI player names (the string index order) and of
//     32-bit unsigned keys (IndexNomer, IndexData);
//   - a 64 KiB BLOB value written and read back through
//     TNEVCompressedBLOBStream with zlib at level 1 over a memory stream.
//
//   build/release/bench/foundation/foundation_bench
#include "engine/foundation/NEVCompressedBLOBStream.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/foundation/NEVTypes.h"
#include "platform/AnsiCodePage.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Name i pairs surname i % 10 with initial i % 32, counted from u'А' so that it stays within the
// 32 capitals А to Я; i = 37 gives "Ли-Мин Е.". The pairs repeat after 160 names.
std::vector<std::string> PlayerNames() {
    static const char16_t* const kSurnames[] = {u"Иванов", u"Петров", u"Сидоров", u"Smith", u"Kovalenko",
                                               u"Орлов",  u"O'Neil", u"Ли-Мин",  u"Жуков", u"Anderson"};
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        std::u16string name = kSurnames[i % 10];
        name.push_back(u' ');
        name.push_back(static_cast<char16_t>(u'А' + i % 32));
        name.push_back(u'.');
        names.push_back(platform::Utf16ToAnsi(name) + std::string(1, '\0'));
    }
    return names;
}

// The names are built before the timed loop. For any i, i and i * 7 + 3 differ in parity, and the
// even sizes of both lists preserve that, so the two operands never share a surname; i = 0
// compares names 0 and 3.
void BM_CompareAnsiNames(benchmark::State& state) {
    const auto names = PlayerNames();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& a = names[i % names.size()];
        const std::string& b = names[(i * 7 + 3) % names.size()];
        benchmark::DoNotOptimize(CompareDataToInt(a.data(), b.data(), bftVarchar, bftVarchar,
                                                  {.CaseInsensitive = true}, -1));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareAnsiNames);

void BM_CompareCardinals(benchmark::State& state) {
    uint32_t a = 1, b = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompareDataToInt(&a, &b, bftUnsignedInt32, bftUnsignedInt32, {}, -1));
        // Unsigned arithmetic wraps modulo 2^32, so the left key keeps changing (1, then
        // 1015568748) while b stays 2.
        a = a * 1664525u + 1013904223u;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareCardinals);

void BM_CompressedBlobRoundTrip(benchmark::State& state) {
    std::vector<uint8_t> data(64 * 1024);
    // The shifted term changes every 32 bytes, which stretches the pattern's period from 256 bytes
    // to 8192; i = 33 gives 1023 ^ 1, stored as 254.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i * 31) ^ (i >> 5));
    std::vector<uint8_t> back(data.size());
    for (auto _ : state) {
        TNEVMemoryStream stored;
        TNEVBLOBDescriptor d;
        d.CompressionAlgorithm = acaZLIB;
        d.CompressionMode = 1;
        d.BlockSize = 102400;
        TNEVCompressedBLOBStream w(&stored, false, true, d);
        w.Write(data.data(), static_cast<int64_t>(data.size()));
        // The reader takes its descriptor from the writer, after Write, instead of reusing d,
        // which holds only the settings chosen above.
        TNEVCompressedBLOBStream r(&stored, false, false, w.BLOBDescriptor());
        r.Read(back.data(), static_cast<int64_t>(back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    // Each round trip counts its 65536 bytes once, though they are both written and read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_CompressedBlobRoundTrip);

}  // namespace

BENCHMARK_MAIN();
