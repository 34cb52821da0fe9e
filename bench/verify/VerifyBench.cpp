// verify_bench [N...]: verifying a converted pair beside what it must stay
// close to, dumping both files, and beside SQLite reading the mobile file's
// four tables in key order. Each measured step runs in a child process, so
// that its peak resident memory is its own. Prints one table; asserts nothing.
//
//   step          verify         the verification of the pair (text report to /dev/null)
//                 dump-both      `baselift-cli dump` of the four tables of both files,
//                                in key order, to /dev/null
//                 sqlite-read    SQLite stepping through the four mobile tables in key order
//                                and fetching every column
//                 to-desktop     the conversion of the mobile file (fast mode), as
//                                `baselift-cli to-desktop --fast` runs it
//                 +verify        the same with the verification the window always runs and
//                                `--verify` asks for (one check object serves both)
//   /dump-both    time over dump-both's time at the same N (the target: at most 1.5)
//   /sqlite       time over sqlite-read's time
//   /to-desktop   time over to-desktop's time (what the verification adds to a job)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "job/ConversionJob.h"
#include "desktop/DesktopStoreFactory.h"
#include "bench/common/BenchFolder.h"
#include "bench/common/GameGenerator.h"
#include "bench/common/MeasuredChild.h"
#include "cli/Commands.h"
#include "mobile/MobileStore.h"
#include "mobile/SqliteStatement.h"
#include "verify/ComparedTables.h"
#include "verify/ConversionVerification.h"
#include "verify/Verifier.h"

namespace fs = std::filesystem;
using namespace baselift;
using bench::InChild;
using bench::Measure;
using bench::QuietUi;

namespace {

void ToDesktop(const std::string& mobileSource, bool verified = false) {
    MobileStore mobile;
    auto desktop = MakeDesktopStore();
    mobile.SetCommitEvery(5000);
    desktop->SetCommitEvery(5000);
    QuietUi ui;
    ConversionJob job(mobile, *desktop, ui);
    bool checked = false;
    if (verified)
        job.SetDestinationCheck([&checked, check = verify::VerifyingCheck({})](ConversionDirection d,
                                                                             const std::string& s,
                                                                             const std::string& result,
                                                                             const std::string& destination) {
            checked = true;
            return check(d, s, result, destination);
        });
    if (job.Run(ConversionDirection::AndroidToWindows, mobileSource) != ConversionJob::Outcome::Completed)
        throw std::runtime_error("conversion not completed");
    if (verified && !checked) throw std::runtime_error("the job ran no verification");
}

// One `baselift-cli dump` run, its records to `out`.
void Dump(const std::string& path, const std::string& table, const std::string& index, std::FILE* out) {
    std::vector<std::string> args = {"baselift-cli", "dump", path, "--table", table, "--index", index};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    if (cli::RunCli(int(argv.size()), argv.data(), out, stderr, false) != cli::kExitOk)
        throw std::runtime_error("dump of " + table + " failed");
}

void DumpBoth(const std::string& desktop, const std::string& mobile) {
    std::FILE* out = std::fopen("/dev/null", "w");
    // The mobile file's indexes on the keys are named per table.
    const char* mobileIndexes[] = {"IndexNomer", "IndexCodeN", "IndexCode", "IndexCodeS"};
    size_t i = 0;
    for (const verify::ComparedTable& t : verify::ComparedTables()) {
        Dump(desktop, t.desktopTable, t.desktopIndex, out);
        Dump(mobile, t.desktopTable, mobileIndexes[i++], out);
    }
    std::fclose(out);
}

void Verify(const std::string& desktop, const std::string& mobile) {
    std::FILE* out = std::fopen("/dev/null", "w");
    verify::TextReport report(out);
    const auto tables = verify::VerifyFiles(desktop, mobile, verify::DesktopSide::A, report);
    std::fclose(out);
    if (!verify::AllRecordsMatch(tables)) throw std::runtime_error("the converted pair differs");
}

void SqliteRead(const std::string& mobile) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(mobile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + mobile);
    int64_t bytes = 0;
    for (const verify::ComparedTable& t : verify::ComparedTables()) {
        SqliteStatement s(db, std::string("SELECT * FROM ") + t.mobileTable + " ORDER BY " + t.mobileOrder);
        while (s.Step())
            for (int c = 0; c < sqlite3_column_count(s.get()); ++c) {
                sqlite3_column_blob(s.get(), c);
                bytes += sqlite3_column_bytes(s.get(), c);
            }
    }
    sqlite3_close(db);
    if (bytes < 0) throw std::runtime_error("unreachable");
}

struct Row {
    std::string step;
    int64_t n;
    Measure m;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::stoll(argv[i]));
    if (sizes.empty()) sizes = {100000};
    const bench::BenchFolder folder("verify_bench");  // this run's own, removed at the end
    const fs::path& dir = folder.path();

    std::vector<Row> rows;
    for (const int64_t n : sizes) {
        const bench::GameGenerator gen(n);
        const std::string mobile = (dir / ("pair-" + std::to_string(n) + ".bbpn")).string();
        const std::string desktop = mobile.substr(0, mobile.size() - 1);
        std::fprintf(stderr, "N = %lld: generating and converting...\n", static_cast<long long>(n));
        bench::WriteMobileDatabase(gen, mobile);
        if (!InChild([&] { ToDesktop(mobile); }).ok) return 1;
        std::fprintf(stderr, "N = %lld: measuring...\n", static_cast<long long>(n));
        rows.push_back({"sqlite-read", n, InChild([&] { SqliteRead(mobile); })});
        rows.push_back({"dump-both", n, InChild([&] { DumpBoth(desktop, mobile); })});
        rows.push_back({"verify", n, InChild([&] { Verify(desktop, mobile); })});
        const fs::path jobDir = dir / ("job-" + std::to_string(n));
        fs::create_directories(jobDir);
        const std::string jobSource = (jobDir / "games.bbpn").string();
        fs::copy_file(mobile, jobSource, fs::copy_options::overwrite_existing);
        rows.push_back({"to-desktop", n, InChild([&] { ToDesktop(jobSource); })});
        rows.push_back({"+verify", n, InChild([&] { ToDesktop(jobSource, true); })});
    }

    std::printf("%-12s %8s %9s %10s %9s %10s %9s %11s\n", "step", "N", "time s", "games/s", "peak MiB",
                "/dump-both", "/sqlite", "/to-desktop");
    for (const Row& r : rows) {
        auto base = [&](const char* step) {
            for (const Row& b : rows)
                if (b.step == step && b.n == r.n && b.m.ok) return b.m.seconds;
            return 0.0;
        };
        if (!r.m.ok) {
            std::printf("%-12s %8lld %9s\n", r.step.c_str(), static_cast<long long>(r.n), "failed");
            continue;
        }
        const double d = base("dump-both"), s = base("sqlite-read"), j = base("to-desktop");
        std::printf("%-12s %8lld %9.2f %10.0f %9.1f %10.2f %9.1f %11.2f\n", r.step.c_str(),
                    static_cast<long long>(r.n), r.m.seconds, double(r.n) / r.m.seconds,
                    double(r.m.peakKiB) / 1024.0, d ? r.m.seconds / d : 0.0, s ? r.m.seconds / s : 0.0,
                    j ? r.m.seconds / j : 0.0);
    }
    return 0;
}
