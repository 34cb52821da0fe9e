#include "mobile/MobileStore.h"

#include "mobile/MobileSchemaCheck.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTemplate.h"
#include "mobile/SqliteStatement.h"
#include "mobile/SqliteFileName.h"

namespace baselift {

void MobileStore::Open() {
    if (db_) return;
    if (path_.empty()) throw MobileStoreError("Mobile store: no database path is set");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(SqliteFileName(path_).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw MobileStoreError(message);
    }
    db_ = db;
    try {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        ExecSql(db_, "PRAGMA cache_size = 10000");
        ExecSql(db_, "PRAGMA locking_mode = Exclusive");
        ExecSql(db_, "PRAGMA synchronous = Off");
        ExecSql(db_, "PRAGMA journal_mode = Delete");  // the first statement that reads the file
        ExecSql(db_, "PRAGMA foreign_keys = On");
        limits_ = std::make_unique<SqliteWorkLimits>(db_);
        RequireMobileSchema(db_, path_);  // before any row is read
        batch_ = std::make_unique<MobileBatch>(db_, commitEvery_);
    } catch (...) {
        Close();
        throw;
    }
}

void MobileStore::Close() {
    cursors_.clear();  // finalizes every statement, so neither the commit nor the close is busy
    std::string commitError;
    if (batch_) {
        try {
            batch_->Finish();  // rows posted in fast mode are kept, also after a failed post
        } catch (const std::exception& e) {
            commitError = e.what();
        }
        batch_.reset();
    }
    limits_.reset();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (!commitError.empty()) throw MobileStoreError(commitError);
}

MobileCursor& MobileStore::OpenTable(const std::string& name) {
    if (!db_) throw MobileStoreError("Mobile store is not open");
    cursors_.push_back(MobileCursor::ForTable(db_, name, batch_.get()));
    return *cursors_.back();
}

MobileCursor& MobileStore::OpenQuery(const std::string& selectSql) {
    if (!db_) throw MobileStoreError("Mobile store is not open");
    cursors_.push_back(MobileCursor::ForQuery(db_, selectSql));
    return *cursors_.back();
}

MobileCursor& MobileStore::OpenGamesByNomer() { return OpenQuery(kOrderedGamesQuery); }

void MobileStore::WriteEmptyFile(const std::string& path) { schema::WriteEmptyMobileFile(path); }

}  // namespace baselift
