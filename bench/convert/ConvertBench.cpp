// convert_bench [--only to-mobile|to-desktop] [--blobs] [--repeat K] [N...]:
// whole conversions, per record (the window's behaviour) and in fast mode
// (--fast), and SQLite baselines on the same rows. --only measures one
// direction (to-mobile still converts its desktop source once, unmeasured).
// --blobs gives 0.5 % of the games a large BLOB (128 to 384 KiB) instead of
// the generator's realistic mix alone. --repeat runs every step K times at
// each N, in turns (all steps once, then all again), so that a load that
// comes and goes on the machine falls on every step alike; each figure is
// then the median of the K runs.
// Each measured step runs in a child process, so that its peak
// resident memory is its own. The run works in a folder of its own under
// $TMPDIR (convert_bench.XXXXXX), and each N's files are removed once that
// N is measured, the folder at the end. Prints one table; asserts nothing.
//
//   time s      the median of the K runs; "spread" is (slowest - fastest)
//               over that median, in percent (blank for one run)
//   direction   the job's direction, or the baseline
//   mode        per-record (the window's behaviour) or fast
//   ratio       time over each baseline's time at the same N (/batch: over
//               batch, the SQLite copy that commits as --fast does; /attach:
//               over attach, the peer of --fast)
//   us/game     cost per game; "cost x" is it over the same row's cost at
//               the next smaller N measured (how the cost per game grows)
//   +MiB        peak memory over the autocommit baseline's peak at that N
//
// Baselines, written against SQLite directly:
//   autocommit  one INSERT per row in its own transaction, the mobile store's
//               five PRAGMAs, one prepared statement
//   one-txn     the same rows in one transaction
//   batch       the same rows committed every kFastModeBatchRecords, as --fast commits
//   attach      SQLite copying its own tables: the mobile source ATTACHed
//               to the empty template and INSERT ... SELECT of each table,
//               all in one transaction, with the same five PRAGMAs
//   copy        copying the finished destination file's bytes
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "job/ConversionJob.h"
#include "job/FastMode.h"
#include "mobile/MobileStore.h"
#include "desktop/DesktopStoreFactory.h"
#include "bench/common/BenchFolder.h"
#include "bench/common/GameGenerator.h"
#include "bench/common/MeasuredChild.h"
#include "mobile/SqliteStatement.h"
#include "mobile/MobileTemplate.h"

namespace fs = std::filesystem;
using namespace baselift;
using bench::GameGenerator;
using bench::InChild;
using bench::Measure;
using bench::QuietUi;

namespace {

void RunJob(ConversionDirection direction, const std::string& source, bool fast) {
    MobileStore mobile;
    auto desktop = MakeDesktopStore();
    if (fast) {  // as baselift-cli --fast
        mobile.SetCommitEvery(kFastModeBatchRecords);
        desktop->SetCommitEvery(kFastModeBatchRecords);
    }
    QuietUi ui;
    ConversionJob job(mobile, *desktop, ui);
    if (job.Run(direction, source) != ConversionJob::Outcome::Completed) throw std::runtime_error("not completed");
}

// The empty template at `path`, in place of whatever an earlier step left,
// opened with the mobile store's five PRAGMAs of fast mode.
sqlite3* FreshTemplate(const std::string& path) {
    fs::remove(path);
    fs::remove(path + "-journal");
    schema::WriteEmptyMobileFile(path);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    ExecSql(db, "PRAGMA cache_size = 10000");
    ExecSql(db, "PRAGMA locking_mode = Exclusive");
    ExecSql(db, "PRAGMA synchronous = Off");
    ExecSql(db, "PRAGMA journal_mode = Delete");
    ExecSql(db, "PRAGMA foreign_keys = On");
    return db;
}

// The generator's rows into a fresh mobile file: per row (commitEvery 0), in
// one transaction (-1), or committed every commitEvery rows.
void SqliteBaseline(const GameGenerator& gen, const std::string& path, int64_t commitEvery) {
    const bool oneTransaction = commitEvery != 0;
    sqlite3* db = FreshTemplate(path);
    if (oneTransaction) ExecSql(db, "BEGIN");
    bench::InsertMobileRows(gen, db, commitEvery > 0 ? commitEvery : 0);  // games, players, events and sites, as the job copies them
    if (oneTransaction) ExecSql(db, "COMMIT");
    sqlite3_close(db);
}

// SQLite's own copy of the mobile source's four tables into the empty
// template, in one transaction: the fastest way SQLite itself fills it.
void SqliteAttachCopy(const std::string& source, const std::string& path) {
    sqlite3* db = FreshTemplate(path);
    {
        SqliteStatement attach(db, "ATTACH ? AS src");
        sqlite3_bind_text(attach.get(), 1, source.c_str(), -1, SQLITE_TRANSIENT);
        attach.Step();
    }
    ExecSql(db, "BEGIN");
    for (const char* table : {"BParty", "P_name", "Event", "Site"})
        ExecSql(db, std::string("INSERT INTO main.") + table + " SELECT * FROM src." + table);
    ExecSql(db, "COMMIT");
    ExecSql(db, "DETACH src");
    sqlite3_close(db);
}

// One step at one N: every run of it, and their median (the run with the
// median time; its peak memory too). A step that failed in any run counts
// as failed.
struct Row {
    std::string direction, mode;
    int64_t n;
    std::vector<Measure> runs;
    Measure m;        // the median run, set by Summarise
    double spread = 0;  // (slowest - fastest) / median

    void Summarise() {
        m = Measure{};
        if (runs.empty()) return;
        for (const Measure& r : runs)
            if (!r.ok) return;
        std::vector<Measure> sorted = runs;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
        m = sorted[(sorted.size() - 1) / 2];
        if (sorted.size() % 2 == 0) {  // the mean of the middle two
            const Measure& upper = sorted[sorted.size() / 2];
            m.seconds = (m.seconds + upper.seconds) / 2;
            m.peakKiB = (m.peakKiB + upper.peakKiB) / 2;
        }
        spread = (sorted.back().seconds - sorted.front().seconds) / m.seconds;
    }
};

// Adds one run of a step to its row, making the row on its first run.
void Record(std::vector<Row>& rows, const std::string& direction, const std::string& mode, int64_t n,
            const Measure& m) {
    for (Row& r : rows)
        if (r.direction == direction && r.mode == mode && r.n == n) {
            r.runs.push_back(m);
            return;
        }
    rows.push_back({direction, mode, n, {m}});
}

std::string Cell(double v, const char* format) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    std::string only;
    bool blobs = false;
    int repeat = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--blobs") {
            blobs = true;
            continue;
        }
        if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atoi(argv[++i]);
            if (repeat < 1) {
                std::fprintf(stderr, "convert_bench: --repeat takes a number of runs, at least 1\n");
                return 2;
            }
            continue;
        }
        if (arg == "--only" && i + 1 < argc) {
            only = argv[++i];
            if (only != "to-mobile" && only != "to-desktop") {
                std::fprintf(stderr, "convert_bench: --only takes to-mobile or to-desktop\n");
                return 2;
            }
            continue;
        }
        sizes.push_back(std::stoll(arg));
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    const bench::BenchFolder folder("convert_bench");
    const fs::path& dir = folder.path();
    std::fprintf(stderr, "working in %s\n", dir.c_str());

    std::vector<Row> rows;
    for (const int64_t n : sizes) {
        const GameGenerator gen(n, 0x5EED, blobs ? 5 : 0);
        const fs::path sizeDir = dir / std::to_string(n);
        fs::create_directories(sizeDir);
        const std::string mobileSource = (sizeDir / "src.bbpn").string();
        std::fprintf(stderr, "N = %lld: generating...\n", static_cast<long long>(n));
        bench::WriteMobileDatabase(gen, mobileSource);

        // to-desktop: the mobile source gives src.bbp beside it.
        const std::string desktopFile = mobileSource.substr(0, mobileSource.size() - 1);
        // to-mobile: from a copy of that desktop file in its own folder.
        const fs::path toMobileDir = sizeDir / "to-mobile";
        fs::create_directories(toMobileDir);
        const std::string desktopSource = (toMobileDir / "games.bbp").string();
        const std::string baseline = (sizeDir / "baseline.bbpn").string();
        const std::string attached = (sizeDir / "attach.bbpn").string();

        if (only == "to-mobile") {
            std::fprintf(stderr, "N = %lld: the desktop source...\n", static_cast<long long>(n));
            if (InChild([&] { RunJob(ConversionDirection::AndroidToWindows, mobileSource, true); }).ok)
                fs::copy_file(desktopFile, desktopSource);
        }
        for (int round = 1; round <= repeat; ++round) {
            if (only != "to-mobile") {
                std::fprintf(stderr, "N = %lld, run %d: to-desktop...\n", static_cast<long long>(n), round);
                Record(rows, "to-desktop", "fast", n,
                       InChild([&] { RunJob(ConversionDirection::AndroidToWindows, mobileSource, true); }));
                const Measure perRecord =
                    InChild([&] { RunJob(ConversionDirection::AndroidToWindows, mobileSource, false); });
                Record(rows, "to-desktop", "per-record", n, perRecord);
                if (perRecord.ok) fs::copy_file(desktopFile, desktopSource, fs::copy_options::overwrite_existing);
            }
            if (only != "to-desktop") {
                std::fprintf(stderr, "N = %lld, run %d: to-mobile...\n", static_cast<long long>(n), round);
                Measure perRecord, fast;
                if (fs::exists(desktopSource)) {
                    perRecord = InChild([&] { RunJob(ConversionDirection::WindowsToAndroid, desktopSource, false); });
                    fast = InChild([&] { RunJob(ConversionDirection::WindowsToAndroid, desktopSource, true); });
                }
                Record(rows, "to-mobile", "per-record", n, perRecord);
                Record(rows, "to-mobile", "fast", n, fast);
            }

            std::fprintf(stderr, "N = %lld, run %d: baselines...\n", static_cast<long long>(n), round);
            Record(rows, "baseline", "autocommit", n, InChild([&] { SqliteBaseline(gen, baseline, 0); }));
            Record(rows, "baseline", "one-txn", n, InChild([&] { SqliteBaseline(gen, baseline, -1); }));
            Record(rows, "baseline", "batch", n,
                   InChild([&] { SqliteBaseline(gen, baseline, kFastModeBatchRecords); }));
            Record(rows, "baseline", "attach", n, InChild([&] { SqliteAttachCopy(mobileSource, attached); }));
            fs::remove(attached);
            Record(rows, "baseline", "copy", n, InChild([&] {
                       fs::copy_file(baseline, baseline + ".copy", fs::copy_options::overwrite_existing);
                   }));
            fs::remove(baseline + ".copy");
        }
        fs::remove_all(sizeDir);  // a million games' files are gigabytes; the next N needs the room
    }
    for (Row& r : rows) r.Summarise();

    std::printf("%s games%s\n", blobs ? "0.5 % large BLOBs," : "realistic", blobs ? " the rest realistic" : "");
    std::printf("%s run%s of each step, medians\n", std::to_string(repeat).c_str(), repeat == 1 ? "" : "s");
    std::printf("%-10s %-10s %8s %9s %6s %10s %9s %10s %10s %10s %10s %10s %8s %7s %6s\n", "direction", "mode", "N",
                "time s", "spread", "records/s", "peak MiB", "/autocmt", "/one-txn", "/batch", "/attach", "/copy", "us/game",
                "cost x", "+MiB");
    for (const Row& r : rows) {
        auto baselineRow = [&](const char* mode) -> const Row* {
            for (const Row& b : rows)
                if (b.direction == "baseline" && b.mode == mode && b.n == r.n && b.m.ok) return &b;
            return nullptr;
        };
        auto baseline = [&](const char* mode) { return baselineRow(mode) ? baselineRow(mode)->m.seconds : 0.0; };
        auto perGame = [](const Row& row) { return row.m.seconds * 1e6 / static_cast<double>(row.n); };
        const Row* previous = nullptr;  // the same direction and mode at the next smaller N
        for (const Row& o : rows)
            if (o.direction == r.direction && o.mode == r.mode && o.m.ok && o.n < r.n &&
                (!previous || o.n > previous->n))
                previous = &o;
        if (!r.m.ok) {
            std::printf("%-10s %-10s %8lld %9s\n", r.direction.c_str(), r.mode.c_str(), static_cast<long long>(r.n),
                        "failed");
            continue;
        }
        const double a = baseline("autocommit"), t = baseline("one-txn"), b = baseline("batch"),
                     at = baseline("attach"), c = baseline("copy");
        const Row* memoryBase = baselineRow("autocommit");
        std::printf("%-10s %-10s %8lld %9.2f %6s %10.0f %9.1f %10s %10s %10s %10s %10s %8.1f %7s %6s\n",
                    r.direction.c_str(), r.mode.c_str(), static_cast<long long>(r.n), r.m.seconds,
                    r.runs.size() > 1 ? Cell(r.spread * 100, "%.0f%%").c_str() : "",
                    static_cast<double>(r.n) / r.m.seconds,
                    static_cast<double>(r.m.peakKiB) / 1024.0, a ? Cell(r.m.seconds / a, "%.2f").c_str() : "-",
                    t ? Cell(r.m.seconds / t, "%.2f").c_str() : "-", b ? Cell(r.m.seconds / b, "%.2f").c_str() : "-",
                    at ? Cell(r.m.seconds / at, "%.2f").c_str() : "-", c ? Cell(r.m.seconds / c, "%.1f").c_str() : "-",
                    perGame(r), previous ? Cell(perGame(r) / perGame(*previous), "%.2f").c_str() : "-",
                    memoryBase ? Cell(static_cast<double>(r.m.peakKiB - memoryBase->m.peakKiB) / 1024.0, "%+.1f").c_str()
                               : "-");
    }
    return 0;
}
