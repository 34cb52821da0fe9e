#pragma once
#include <sqlite3.h>

#include <string>

#include "platform/ErrorKind.h"

namespace baselift {

// A failure of the mobile store: SQLite's own message, or the store's own
// for a value it cannot convert. Its kind (platform/ErrorKind.h) follows
// SQLite's result code: a constraint is Rejected, a full disk or a failed
// read or write IO (with the system's error number when SQLite kept it), a
// busy or locked database Locked, a malformed file Damaged.
class MobileStoreError : public platform::KindedError {
public:
    explicit MobileStoreError(const std::string& message,
                              platform::ErrorKind kind = platform::ErrorKind::Failure, int osError = 0,
                              int sqliteCode = 0)
        : platform::KindedError(message, kind, osError), sqliteCode_(sqliteCode) {}

    // SQLite's extended result code; 0 for the store's own errors.
    int SqliteCode() const { return sqliteCode_; }
    std::string NativeCodeText() const override {
        return sqliteCode_ != 0 ? "SQLite result code " + std::to_string(sqliteCode_) : std::string();
    }

private:
    int sqliteCode_;
};

// The connection's last error as a MobileStoreError, message and kind.
MobileStoreError SqliteError(sqlite3* db);

}  // namespace baselift
