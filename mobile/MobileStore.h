#pragma once
// MobileStore: the conversion job's access to a mobile-edition file (.bbpn),
// an SQLite 3 database.
//
// Open runs, in this order, after opening the file read-write (created when
// missing): cache_size 10000, locking_mode Exclusive, synchronous Off,
// journal_mode Memory (Delete in fast mode; see Open), foreign_keys On. A store set read-only (the source of
// a conversion) opens an existing file read-only instead, never creates
// one, leaves its journal mode alone and holds its shared lock until Close,
// so no writer changes the file while it is read. The file comes from outside, so the
// connection runs in SQLite's defensive mode with an untrusted schema: a
// crafted schema cannot call functions through views or triggers, nor
// corrupt the file through writable schema tricks. Before any row is read
// the four tables must be ordinary tables with the edition's columns
// (MobileSchemaCheck.h), and every statement runs within the bounds of
// SqliteWorkLimits.h. The path is always a file name, never a URI.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "job/MobileEditionStore.h"
#include "mobile/MobileCursor.h"
#include "mobile/MobileStoreError.h"
#include "mobile/SqliteWorkLimits.h"

namespace baselift {

class MobileStore : public MobileEditionStore {
public:
    MobileStore() = default;
    ~MobileStore() override {
        try {
            Close();
        } catch (const std::exception&) {
        }
    }
    MobileStore(const MobileStore&) = delete;
    MobileStore& operator=(const MobileStore&) = delete;

    // The only connection setting.
    void SetDatabasePath(const std::string& path) override { path_ = path; }
    const std::string& DatabasePath() const { return path_; }
    void ClearSettings() override {
        path_.clear();
        readOnly_ = false;
    }
    // Takes effect at Open.
    void SetReadOnly(bool readOnly) override { readOnly_ = readOnly; }
    // Fast mode: commit every `records` posts instead of after each one
    // (0, the default, is the per-record behaviour). Takes effect at Open,
    // and at WriteEmptyFile: a fast destination gets its indexes after its
    // games (DeferredIndexes.h).
    void SetCommitEvery(int64_t records) { commitEvery_ = records; }

    void Open() override;
    // Commits an open batch, builds the indexes a fast destination is still
    // without, closes every cursor and the database; closing a closed store
    // does nothing. A batch that cannot be committed, or indexes that cannot
    // be built, raise their MobileStoreError after everything is closed (the
    // batch's rows, or the indexes, are not in the file).
    void Close() override;
    bool IsOpen() const { return db_ != nullptr; }

    // Cursors stay owned by the store until Close().
    MobileCursor& OpenTable(const std::string& name) override;
    MobileCursor& OpenQuery(const std::string& selectSql, const std::string& countSql = {});
    MobileCursor& OpenGamesByNomer() override;

    // The empty mobile-edition database (WriteEmptyMobileFile); in fast mode
    // its tables alone, and the next Open of `path` read-write builds the
    // template's indexes once the games are in.
    void WriteEmptyFile(const std::string& path) override;

    sqlite3* Connection() const { return db_; }

private:
    std::string path_;
    bool readOnly_ = false;
    int64_t commitEvery_ = 0;
    sqlite3* db_ = nullptr;
    std::unique_ptr<SqliteWorkLimits> limits_;
    std::string deferredIndexesOf_;  // the fast destination WriteEmptyFile wrote without indexes
    std::unique_ptr<DeferredIndexes> deferred_;
    std::unique_ptr<MobileBatch> batch_;
    std::vector<std::unique_ptr<MobileCursor>> cursors_;
};

// The games of a mobile file in ascending nomer order: the source of the
// games phase when converting to the desktop edition.
inline constexpr const char* kOrderedGamesQuery = "SELECT * FROM BParty\nORDER BY nomer";
// The number of those games, counted on the table (the order changes no
// count), which SQLite answers from an index without reading any game.
inline constexpr const char* kOrderedGamesCountQuery = "SELECT count(*) FROM BParty";

}  // namespace baselift
