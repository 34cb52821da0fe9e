#pragma once
// Read-only looks at a mobile-edition file for the command line: its facts,
// the rows of one table by storage class, and a structural check.

#include <sqlite3.h>

#include "platform/BlobPieces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mobile/MobileStoreError.h"
#include "mobile/SqliteWorkLimits.h"

namespace baselift {

// Raises the failure `e` of a read-only open of `path` that met a journal
// of an unfinished change beside it, saying so; returns for any other
// failure (a journal of a change being made now is the file's lock).
void ExplainLeftoverJournal(const std::string& path, const MobileStoreError& e);

// A mobile file opened read-only, in defensive mode with an untrusted
// schema and within the work limits; a missing file is an error, never
// created, and the path is never read as a URI.
class ReadOnlyMobileFile {
public:
    explicit ReadOnlyMobileFile(const std::string& path);
    ~ReadOnlyMobileFile() {
        limits_.reset();
        sqlite3_close_v2(db_);
    }
    ReadOnlyMobileFile(const ReadOnlyMobileFile&) = delete;
    ReadOnlyMobileFile& operator=(const ReadOnlyMobileFile&) = delete;
    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteWorkLimits> limits_;  // the bounds of SqliteWorkLimits.h
};

struct MobileTableInfo {
    std::string name;
    int64_t records = 0;
};

struct MobileFileInfo {
    int64_t pageSize = 0;
    int64_t pageCount = 0;
    int64_t freePages = 0;
    int64_t userVersion = 0;
    int64_t applicationId = 0;
    std::string encoding;
    std::vector<MobileTableInfo> tables;  // in schema order
};

MobileFileInfo InspectMobileFile(sqlite3* db);

// One value as SQLite holds it. A BLOB is not read with its row: it is
// `blobSize` bytes that `readBlob` hands over in pieces, valid until the
// next row.
struct RawValue {
    int type = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    int64_t integer = 0;
    double real = 0;
    std::string bytes;  // UTF-8 text
    int64_t blobSize = 0;
    BlobReader readBlob;
};

// Calls `header` once with the column names, then `row` for every row of the
// table, in the leaf order of `index` when it is not empty (key, then
// rowid), else in rowid order. Table and index are looked up
// case-insensitively among the file's own objects; an unknown name (or an
// index of another table) raises platform::UnknownNameError, a table with
// generated columns (whose values a crafted file can make arbitrarily
// costly) MobileStoreError.
void ForEachMobileRow(sqlite3* db, const std::string& table, const std::string& index,
                      const std::function<void(const std::vector<std::string>&)>& header,
                      const std::function<void(const std::vector<RawValue>&)>& row);

// Findings of SQLite's integrity check and of a comparison of the file's
// schema with the mobile edition's; empty when the file is consistent.
std::vector<std::string> CheckMobileFile(sqlite3* db);

}  // namespace baselift
