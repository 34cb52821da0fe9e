// blob_memory_bench [MiB]: peak resident memory of `dump` of each edition
// (hex and base64, jsonl and csv), of `check`, of both conversions and of
// `verify`, with one game whose BLOB is MiB mebibytes (256 by default) of
// bytes that do not compress. Each step runs in a child process, so that its peak is its own;
// the baseline row is a child that only opens the mobile file, and "x value"
// is each step's peak over the BLOB's size (what the value itself costs, on
// top of the program). Prints one table; asserts nothing.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/BenchFolder.h"
#include "bench/common/MeasuredChild.h"
#include "cli/Commands.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"

namespace fs = std::filesystem;
using namespace baselift;
using bench::InChild;
using bench::Measure;

namespace {

// One game whose Pos_mas is `size` random bytes, written through SQLite's
// incremental BLOB I/O so that this process never holds the value.
void WriteMobileFixture(const std::string& path, int64_t size) {
    schema::WriteEmptyMobileFile(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path);
    SqliteStatement insert(db, "INSERT INTO BParty (nomer, Pos_mas) VALUES (1, zeroblob(?))");
    sqlite3_bind_int64(insert.get(), 1, size);
    insert.Step();
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", "BParty", "Pos_mas", sqlite3_last_insert_rowid(db), 1, &blob) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::mt19937_64 random(17);
    std::vector<uint64_t> piece(1 << 17);  // 1 MiB
    for (int64_t at = 0; at < size;) {
        for (auto& word : piece) word = random();
        const int n = int(std::min<int64_t>(size - at, int64_t(piece.size() * 8)));
        sqlite3_blob_write(blob, piece.data(), n, int(at));
        at += n;
    }
    sqlite3_blob_close(blob);
    sqlite3_close(db);
}

// baselift-cli with `args`, output to /dev/null; raises unless it exits 0.
void Cli(std::vector<std::string> args) {
    args.insert(args.begin(), "baselift-cli");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = std::fopen("/dev/null", "w");
    const int status = cli::RunCli(int(argv.size()), argv.data(), out, stderr, false);
    std::fclose(out);
    if (status != 0) throw std::runtime_error("exit status " + std::to_string(status));
}

}  // namespace

int main(int argc, char** argv) {
    const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 256;
    const int64_t size = mib << 20;
    const bench::BenchFolder folder("blob_memory_bench");  // this run's own, removed on every way out
    const fs::path& dir = folder.path();
    const std::string mobile = (dir / "big.bbpn").string(), desktop = (dir / "big.bbp").string();
    WriteMobileFixture(mobile, size);
    if (!InChild([&] { Cli({"to-desktop", mobile, "-o", desktop, "--yes", "-q"}); }).ok) return 1;

    struct Step {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Step> steps = {
        {"baseline (info mobile)", {"info", mobile}},
        {"dump mobile jsonl hex", {"dump", mobile, "--table", "BParty"}},
        {"dump mobile csv base64", {"dump", mobile, "--table", "BParty", "--format", "csv", "--blob", "base64"}},
        {"dump desktop jsonl hex", {"dump", desktop, "--table", "BParty"}},
        {"dump desktop csv base64", {"dump", desktop, "--table", "BParty", "--format", "csv", "--blob", "base64"}},
        {"check desktop", {"check", desktop}},
        {"to-desktop", {"to-desktop", mobile, "-o", (dir / "out.bbp").string(), "--yes", "-q"}},
        {"to-mobile", {"to-mobile", desktop, "-o", (dir / "out.bbpn").string(), "--yes", "-q"}},
        {"verify", {"verify", desktop, mobile}},
    };
    std::printf("BLOB of %lld MiB\n%-26s %8s %10s %8s\n", static_cast<long long>(mib), "step", "seconds", "peak MiB",
                "x value");
    for (const Step& step : steps) {
        const Measure m = InChild([&] { Cli(step.args); });
        const double peakMiB = double(m.peakKiB) / 1024;
        std::printf("%-26s %8.2f %10.1f %8.2f%s\n", step.name, m.seconds, peakMiB, peakMiB / double(mib),
                    m.ok ? "" : "  FAILED");
    }
    return 0;
}
