#include "mobile/SqliteStatement.h"

#include <cerrno>
#include <cstring>

#include "mobile/MobileStoreError.h"
#include "mobile/MobileTexts.h"
#include "platform/OsError.h"

namespace baselift {

namespace {

// The operating system's error number behind the connection's last I/O
// failure. sqlite3_system_errno reads errno after the failure has been
// handled (a rollback's own calls may have changed it, often to 0); the
// main file's own record of its last failed call is asked when it says
// nothing.
int LastOSError(sqlite3* db) {
    int osError = sqlite3_system_errno(db);
    if (osError == 0 && (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_IOERR &&
        sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &osError) != SQLITE_OK)
        osError = 0;
    return osError;
}

}  // namespace

std::string SqliteErrorMessage(sqlite3* db) {
    std::string message = sqlite3_errmsg(db);
    // Only the work limits interrupt a statement (SqliteWorkLimits.h).
    if (sqlite3_errcode(db) == SQLITE_INTERRUPT)
        return mobile_texts::kStatementStopped;
    // For a failure of the file itself, the operating system's reason too (a
    // full disk, a file grown past its limit, a vanished device). SQLite does
    // not always keep the system's error number, so a failed write says what
    // it most likely means.
    const int code = sqlite3_extended_errcode(db);
    const int osError = LastOSError(db);
    if ((code & 0xFF) != SQLITE_IOERR && code != SQLITE_FULL && code != SQLITE_CANTOPEN) return message;
    if (osError != 0) return message + " (" + std::strerror(osError) + ")";
    if (code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_TRUNCATE || code == SQLITE_IOERR_FSYNC)
        return message + " (" + mobile_texts::kWriteFailedDiskFull + ")";
    return message;
}

namespace {

// The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067
// & 0xFF is 19, SQLITE_CONSTRAINT. An interrupted statement has no case of its own and becomes
// Failure.
platform::ErrorKind KindOfSqliteCode(int code, int osError) {
    switch (code & 0xFF) {
        case SQLITE_CONSTRAINT:
            return platform::ErrorKind::Rejected;
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
        case SQLITE_MISMATCH:
            return platform::ErrorKind::OutOfRange;
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return osError != 0 ? platform::KindOfOSError(osError) : platform::ErrorKind::IO;
        case SQLITE_NOMEM:
            return platform::ErrorKind::OutOfMemory;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return platform::ErrorKind::Locked;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return platform::ErrorKind::Damaged;
        default:
            return platform::ErrorKind::Failure;
    }
}

}  // namespace

MobileStoreError SqliteError(sqlite3* db) {
    if (!db) return MobileStoreError("out of memory", platform::ErrorKind::OutOfMemory);
    const int code = sqlite3_extended_errcode(db);
    int osError = LastOSError(db);
    if ((code & 0xFF) == SQLITE_FULL && osError == 0) osError = platform::kOsErrorNoSpace;
    const platform::ErrorKind kind = KindOfSqliteCode(code, osError);
    return MobileStoreError(
        SqliteErrorMessage(db), kind,
        kind == platform::ErrorKind::IO || kind == platform::ErrorKind::Locked ? osError : 0, code);
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
        // The error is copied out before the cleanup. A constructor that throws gets no destructor
        // call, so the handle is released here.
        MobileStoreError error = SqliteError(db);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw error;
    }
    // Text that is empty or only a comment prepares successfully but yields no statement.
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
    // Captured before the reset, which is itself a call on the connection. The reset ends the
    // failed run, so the statement holds no lock while the exception travels.
    MobileStoreError error = SqliteError(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);
    throw error;
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter that is not bound
    // again NULL instead of the previous row's value.
    sqlite3_clear_bindings(stmt_);
}

std::string QuoteIdentifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // An inner quote is doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void ExecSql(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        sqlite3_free(err);
        throw SqliteError(db);
    }
}

}  // namespace baselift
