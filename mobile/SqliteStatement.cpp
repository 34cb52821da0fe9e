#include "mobile/SqliteStatement.h"

#include <cstring>

#include "mobile/MobileStoreError.h"

namespace baselift {

std::string SqliteErrorMessage(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    // Only the work limits interrupt a statement (SqliteWorkLimits.h).
    if (sqlite3_errcode(db) == SQLITE_INTERRUPT)
        return "a statement over the file ran far longer than reading every row of it could take, and was stopped "
               "(the file may have been crafted)";
    // For a failure of the file itself, the operating system's reason too (a
    // full disk, a file grown past its limit, a vanished device). SQLite does
    // not always keep the system's error number, so a failed write says what
    // it most likely means.
    const int code = sqlite3_extended_errcode(db);
    const int osError = sqlite3_system_errno(db);
    if ((code & 0xFF) != SQLITE_IOERR && code != SQLITE_FULL && code != SQLITE_CANTOPEN) return message;
    if (osError != 0) return message + " (" + std::strerror(osError) + ")";
    if (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE || code == SQLITE_IOERR_FSYNC)
        return message + " (the file could not be written: the disk may be full)";
    return message;
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        std::string message = SqliteErrorMessage(db);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw MobileStoreError(message);
    }
    if (!stmt_) throw MobileStoreError("empty statement: " + sql);
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

bool SqliteStatement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = SqliteErrorMessage(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);
    throw MobileStoreError(message);
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void ExecSql(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        throw MobileStoreError(SqliteErrorMessage(db));
    }
}

}  // namespace baselift
