#pragma once
// A prepared statement that finalizes itself.

#include <sqlite3.h>

#include <string>

namespace baselift {

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares `sql` on `db`; raises MobileStoreError with SQLite's message.
    SqliteStatement(sqlite3* db, const std::string& sql);
    SqliteStatement(SqliteStatement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement() { sqlite3_finalize(stmt_); }

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

    // Steps once: true for a row, false when done; raises on an error.
    bool Step();
    void Reset();

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// "name" with embedded quotes doubled: the only way a name from a file or a
// command line enters SQL text.
std::string QuoteIdentifier(const std::string& name);

// SQLite's message for the connection's last error, followed for a failure
// of the file itself by the operating system's reason in parentheses.
std::string SqliteErrorMessage(sqlite3* db);

// Runs a statement that returns at most a value we ignore (PRAGMAs, DDL).
void ExecSql(sqlite3* db, const std::string& sql);

}  // namespace baselift
