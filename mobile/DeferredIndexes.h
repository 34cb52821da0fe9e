#pragma once
// The indexes of a fast conversion's mobile destination, added after its
// games instead of kept row by row.
//
// SQLite keeps each of the games table's six indexes row by row: every
// game is one more descent and one more leaf insert in each, in key orders
// that have nothing to do with the order the games come in. CREATE INDEX
// over a filled table instead reads the table once, sorts the keys
// (spilling sorted runs to a temporary file past its memory budget) and
// writes the index bottom up, each page once. So a fast destination is the
// template's tables alone (TemplateIndexes::Deferred); the games go in, and
// before the first row of any other table (the players, events and sites,
// whose unique indexes refuse a repeated code or name as they come, as in
// the per-record mode) the template's twelve CREATE INDEX statements run,
// in its order and text and in one transaction of their own. The finished
// file's schema is then the template's exactly, but for the root page
// numbers of the indexes.
//
// Every way out keeps the partial file honest:
//   - a stop or a failure while the games are copied: the store's Close
//     commits the rows copied and builds the indexes, so the partial file is
//     what the per-record mode would have left;
//   - a failure of the index step itself (a full disk): its transaction rolls
//     back, leaving the rows without indexes, which `check` names index by
//     index ("index IndexNomer is missing"); the job reports the partial
//     file as possibly damaged and never puts it in place;
//   - a kill between the rows and the indexes: the same file; a kill within
//     the index step leaves the step's journal beside the partial file, so
//     `check` (which opens it read-only and plays no journal) fails on it,
//     and the next job replaces both.
// The sorts of the index step may spill to a temporary file (unlike a
// statement over a source file, SqliteWorkLimits.h): the rows are this
// job's own, and a million games' keys would not fit the memory budget.

#include <sqlite3.h>

#include <string_view>

namespace baselift {

// The games table, whose rows come before any index exists.
inline constexpr std::string_view kBulkLoadedTable = "BParty";

class DeferredIndexes {
public:
    explicit DeferredIndexes(sqlite3* db) : db_(db) {}

    // Whether the indexes are still to be built.
    bool Pending() const { return pending_; }
    // Whether a row about to go into `table` needs the indexes first: any
    // table but the games table.
    bool NeededBefore(std::string_view table) const;
    // Creates the template's indexes in one transaction; no transaction may
    // be open. Raises MobileStoreError (the transaction rolled back, the
    // indexes still pending) on failure.
    void Build();

private:
    sqlite3* db_;
    bool pending_ = true;
};

}  // namespace baselift
