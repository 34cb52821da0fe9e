#include "mobile/MobileStore.h"

#include <filesystem>

#include "mobile/MobileSchemaCheck.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTemplate.h"
#include "mobile/MobileTexts.h"
#include "mobile/HeldFileVfs.h"
#include "mobile/MobileInspection.h"
#include "mobile/SqliteFileName.h"
#include "mobile/SqliteStatement.h"
#include "platform/FilePath.h"

namespace baselift {

void MobileStore::Open() {
    if (db_) return;
    if (path_.empty()) throw MobileStoreError("Mobile store: no database path is set");
    // A source is opened read-only and never created: a missing file stays
    // missing, and a journal beside it is never played into it.
    // A store is used by one thread (the job's) only, so its connection
    // needs no mutex of its own: without one, each bind, step and reset of a
    // record copy is a plain call instead of a lock and an unlock.
    const int flags = (readOnly_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(SqliteFileName(path_).c_str(), &db, flags, HeldFileVfs()) != SQLITE_OK) {
        MobileStoreError error = SqliteError(db);
        sqlite3_close_v2(db);
        throw error;
    }
    db_ = db;
    try {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        // A source is read once, in order: its pages are not read again, and
        // a cache of 10000 pages would only hold 40 MB of them, which a
        // conversion to the desktop edition spends better on its batches.
        ExecSql(db_, readOnly_ ? "PRAGMA cache_size = -2048" : "PRAGMA cache_size = 10000");
        ExecSql(
            db_,
            "PRAGMA locking_mode = Exclusive");  // read-only: a shared lock held to the end keeps writers out
        ExecSql(db_, "PRAGMA synchronous = Off");
        if (readOnly_) {
            ExecSql(db_, "PRAGMA query_only = On");
            ExecSql(db_, "SELECT count(*) FROM sqlite_schema");  // the first read: takes the lock
        } else {
            // The first statement that reads the file. A store written to is
            // always a job's destination under its partial name, which is put
            // in place only once complete: an on-disk rollback journal would
            // protect nothing a user sees, yet it is two thirds of what each
            // per-record commit writes. Kept in memory, it still rolls back a
            // refused row and a failed commit (a full disk) within the
            // process, so a failed or stopped job leaves a consistent partial
            // file; a process killed in the middle of a commit may leave it
            // damaged. In fast mode the journal stays on disk: a batch's
            // journal holds the original of every page the batch changes (tens
            // of MiB in memory at a million games), and its cost is already
            // shared by the batch's rows. The journal mode of a
            // rollback-journal database is not stored in it: the file written
            // is byte for byte the same in either mode.
            ExecSql(db_, commitEvery_ > 0 ? "PRAGMA journal_mode = Delete" : "PRAGMA journal_mode = Memory");
        }
        ExecSql(db_, "PRAGMA foreign_keys = On");
        limits_ = std::make_unique<SqliteWorkLimits>(db_);
        RequireMobileSchema(db_, path_);  // before any row is read
        if (!readOnly_ && !deferredIndexesOf_.empty() && deferredIndexesOf_ == path_)
            deferred_ = std::make_unique<DeferredIndexes>(db_);
        batch_ = std::make_unique<MobileBatch>(db_, readOnly_ ? 0 : commitEvery_, deferred_.get());
    } catch (const MobileStoreError& e) {
        Close();
        if (readOnly_) ExplainLeftoverJournal(path_, e);
        throw;
    } catch (...) {
        Close();
        throw;
    }
}

void MobileStore::Close() {
    cursors_.clear();  // finalizes every statement, so neither the commit nor the close is busy
    std::exception_ptr commitError;
    if (batch_) {
        try {
            batch_->Finish();  // rows posted in fast mode are kept, also after a failed post
            // A job that ends (or stops, or fails) in its games still leaves a
            // file with the template's indexes, as the per-record mode does.
            if (deferred_ && deferred_->Pending()) deferred_->Build();
        } catch (...) {
            commitError = std::current_exception();
        }
        batch_.reset();
    }
    deferred_.reset();
    if (db_ && !readOnly_) deferredIndexesOf_.clear();  // a destination is loaded once
    limits_.reset();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (commitError) std::rethrow_exception(commitError);
}

MobileCursor& MobileStore::OpenTable(const std::string& name) {
    if (!db_) throw MobileStoreError("Mobile store is not open");
    cursors_.push_back(MobileCursor::ForTable(db_, name, batch_.get()));
    return *cursors_.back();
}

MobileCursor& MobileStore::OpenQuery(const std::string& selectSql, const std::string& countSql) {
    if (!db_) throw MobileStoreError("Mobile store is not open");
    cursors_.push_back(MobileCursor::ForQuery(db_, selectSql, countSql));
    return *cursors_.back();
}

MobileCursor& MobileStore::OpenGamesByNomer() {
    // kOrderedGamesQuery's rows, read as a table so that a large BLOB is
    // streamed rather than loaded with its game.
    if (!db_) throw MobileStoreError("Mobile store is not open");
    cursors_.push_back(MobileCursor::ForTable(db_, "BParty", nullptr, "nomer"));
    return *cursors_.back();
}

void MobileStore::WriteEmptyFile(const std::string& path) {
    const bool bulk = commitEvery_ > 0;
    deferredIndexesOf_.clear();
    schema::WriteEmptyMobileFile(path, bulk ? schema::TemplateIndexes::Deferred : schema::TemplateIndexes::Created);
    if (bulk) deferredIndexesOf_ = path;
}

}  // namespace baselift
