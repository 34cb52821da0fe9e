#pragma once
// Bounds on what one statement over a mobile file may cost, whatever the
// file holds.
//
// The schema check refuses views and generated columns; these bounds are
// for whatever a crafted file can still do within ordinary tables:
//   - no value longer than kMaxValueBytes (sqlite3_limit LENGTH);
//   - no statement that runs more virtual-machine steps than a scan of every
//     row the file can hold (a budget from the file's size, see below);
//   - temporary tables and sorts stay in memory (temp_store MEMORY), with
//     SQLite's caches held to kSoftHeapLimitBytes, so nothing spills into
//     the temporary directory.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace baselift {

// No real game record comes near this: a game's moves and positions take
// kilobytes. It is twice the largest value the conversions are measured
// with (256 MiB), so a whole row around such a value still fits, and a
// quarter of what SQLite itself would allow (1e9 bytes).
inline constexpr int kMaxValueBytes = 512 * 1024 * 1024;

// The level at which SQLite starts giving back cache memory (process-wide).
// The store's page cache (10000 pages of 4 KiB) fits well inside it.
inline constexpr int64_t kSoftHeapLimitBytes = 256LL * 1024 * 1024;

// A table scan executes a bounded number of steps per row: one per column,
// plus a few to move on, and as many again when the rows are sorted. A row
// takes at least 3 bytes of the file (a 2-byte cell pointer and a 1-byte
// header), so a statement may run
//     kBaseSteps + kStepsPerFileByte * (size of the file in bytes)
// steps while it is open. A statement is charged for all work on the
// connection while it is running (the conversion keeps its cursors open
// side by side), so the factor covers several scans of the whole file with
// the smallest rows possible; real game records are hundreds of bytes.
inline constexpr uint64_t kBaseSteps = 10'000'000;
inline constexpr uint64_t kStepsPerFileByte = 256;
// How often SQLite calls the check: rare enough to cost nothing.
inline constexpr int kStepsPerCheck = 10'000;

// Installs the bounds on `db` for as long as it lives; remove it before the
// connection is closed.
class SqliteWorkLimits {
public:
    explicit SqliteWorkLimits(sqlite3* db);
    ~SqliteWorkLimits();
    SqliteWorkLimits(const SqliteWorkLimits&) = delete;
    SqliteWorkLimits& operator=(const SqliteWorkLimits&) = delete;

    // The steps a statement may run over a file of `fileBytes`.
    static uint64_t StepBudget(int64_t fileBytes);

private:
    static int OnProgress(void* self);
    bool OverBudget();
    int64_t FileBytes() const;

    sqlite3* db_;
    int64_t fileBytes_ = 0;
    // Steps charged so far to each statement that is running; a statement
    // leaves the list when it is reset or finishes, so the next run starts
    // with a fresh count.
    std::vector<std::pair<sqlite3_stmt*, uint64_t>> running_;
};

}  // namespace baselift
