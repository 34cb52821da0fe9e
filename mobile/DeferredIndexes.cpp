#include "mobile/DeferredIndexes.h"

#include "mobile/MobileColumn.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"

namespace baselift {

bool DeferredIndexes::NeededBefore(std::string_view table) const {
    return pending_ && !NamesEqual(table, kBulkLoadedTable);
}

namespace {

int64_t PragmaValue(sqlite3* db, const std::string& pragma) {
    SqliteStatement s(db, "PRAGMA " + pragma);
    return s.Step() ? sqlite3_column_int64(s.get(), 0) : 0;
}

// The connection's settings for the sorts of the index step, put back
// afterwards. The rows were written by this job, so the sorter may spill:
// each index's keys are sorted in runs of kSortRunPages pages, written to
// a temporary file of SQLite's own (created exclusively under a random
// name and unlinked at once) and merged, so that the sort's memory is the
// same for a thousand games as for a million; the page cache, which would
// otherwise set the run size, is held small while the table is scanned
// six times in order. Two helper threads sort runs while the scan goes on.
class IndexStepSettings {
public:
    static constexpr int kSortRunPages = 500;  // 2 MiB of 4 KiB pages
    static constexpr int kSortThreads = 2;

    explicit IndexStepSettings(sqlite3* db)
        : db_(db), cacheSize_(PragmaValue(db, "cache_size")), tempStore_(PragmaValue(db, "temp_store")),
          threads_(PragmaValue(db, "threads")) {
        ExecSql(db_, "PRAGMA cache_size = " + std::to_string(kSortRunPages));
        ExecSql(db_, "PRAGMA temp_store = FILE");
        ExecSql(db_, "PRAGMA threads = " + std::to_string(kSortThreads));
    }
    ~IndexStepSettings() {
        const std::string back = "PRAGMA cache_size = " + std::to_string(cacheSize_) +
                                 "; PRAGMA temp_store = " + std::to_string(tempStore_) +
                                 "; PRAGMA threads = " + std::to_string(threads_);
        sqlite3_exec(db_, back.c_str(), nullptr, nullptr, nullptr);
    }
    IndexStepSettings(const IndexStepSettings&) = delete;
    IndexStepSettings& operator=(const IndexStepSettings&) = delete;

private:
    sqlite3* db_;
    int64_t cacheSize_, tempStore_, threads_;
};

}  // namespace

void DeferredIndexes::Build() {
    std::string sql = "BEGIN;";
    for (const auto& statement : schema::MobileTemplateIndexStatements()) sql += statement + ";";
    sql += "COMMIT;";
    IndexStepSettings settings(db_);
    try {
        ExecSql(db_, sql);
    } catch (...) {
        // A statement that failed leaves the transaction open; what it
        // created goes with it.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    pending_ = false;
}

}  // namespace baselift
