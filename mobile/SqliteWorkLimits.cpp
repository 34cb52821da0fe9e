#include "mobile/SqliteWorkLimits.h"

#include <algorithm>

#include "mobile/SqliteStatement.h"

namespace baselift {

SqliteWorkLimits::SqliteWorkLimits(sqlite3* db) : db_(db) {
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_soft_heap_limit64(kSoftHeapLimitBytes);
    ExecSql(db_, "PRAGMA temp_store = MEMORY");
    fileBytes_ = FileBytes();
    sqlite3_progress_handler(db_, kStepsPerCheck, &SqliteWorkLimits::OnProgress, this);
}

SqliteWorkLimits::~SqliteWorkLimits() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

uint64_t SqliteWorkLimits::StepBudget(int64_t fileBytes) {
    return kBaseSteps + kStepsPerFileByte * static_cast<uint64_t>(std::max<int64_t>(fileBytes, 0));
}

int64_t SqliteWorkLimits::FileBytes() const {
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return 0;
    return size;
}

int SqliteWorkLimits::OnProgress(void* self) { return static_cast<SqliteWorkLimits*>(self)->OverBudget() ? 1 : 0; }

bool SqliteWorkLimits::OverBudget() {
    // SQLite runs one statement at a time on a connection and calls this
    // every kStepsPerCheck steps. SQLite's own per-statement step counter is
    // only brought up to date when a step returns, so it cannot see a
    // single step that never ends; the steps are therefore counted here and
    // charged to every statement that is running (stepped, not yet reset or
    // done): a statement is charged at least its own work.
    std::erase_if(running_, [](const auto& r) { return !sqlite3_stmt_busy(r.first); });
    bool over = false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s; s = sqlite3_next_stmt(db_, s)) {
        if (!sqlite3_stmt_busy(s)) continue;
        auto it = std::find_if(running_.begin(), running_.end(), [s](const auto& r) { return r.first == s; });
        if (it == running_.end()) it = running_.insert(running_.end(), {s, 0});
        it->second += kStepsPerCheck;
        if (it->second > StepBudget(fileBytes_)) {
            fileBytes_ = FileBytes();  // a file being written grows
            over = over || it->second > StepBudget(fileBytes_);
        }
    }
    return over;
}

}  // namespace baselift
