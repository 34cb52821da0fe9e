#pragma once
// Fast mode (baselift-cli --fast): the job posts its records in
// transactions of many records instead of one each.
//
// A job writes its destination under a partial name that is put in place
// only once complete, so a batch that a crash cuts short loses nothing a
// user sees, and a failed post keeps the records before it in the batch
// (both stores commit those). What the interval costs is what a commit
// writes: every page the batch changed, and each game changes a leaf of
// each of the six game indexes, which only a large batch shares between
// games. Memory is bounded apart from the interval: SQLite spills a batch
// larger than its page cache into the file (the journal stays on disk in
// fast mode), and a desktop batch ends early once its changed pages pass
// the store's byte budget. At a million games, 50000 records a batch take
// 0.73 of the time 5000 take to a mobile file at the same peak memory; to
// a desktop file the byte budget ends batches first either way.
#include <cstdint>

namespace baselift {

inline constexpr int64_t kFastModeBatchRecords = 50000;

}  // namespace baselift
