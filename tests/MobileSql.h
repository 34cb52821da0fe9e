#pragma once
// Runs SQL on a mobile file, for tests that build their inputs with SQLite
// itself; a failure raises with SQLite's message, failing the test.

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace testing_support {

inline void MobileSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(path + ": " + message);
}

}  // namespace testing_support
