#include "mobile/MobileTemplate.h"

#include <sqlite3.h>


#include "schema/MobileSchema.h"
#include "mobile/HeldFileVfs.h"
#include "mobile/SqliteFileName.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTexts.h"

namespace schema {
namespace {

// Raises the failure of `db` (null: it could not be opened for want of
// memory), with SQLite's kind and operating-system error.
[[noreturn]] void Fail(const std::string& path, sqlite3* db, const std::string& what) {
    const baselift::MobileStoreError cause = baselift::SqliteError(db);
    const std::string code = cause.SqliteCode() != 0 ? ", " + cause.NativeCodeText() : std::string();
    throw TemplateError(baselift::mobile_texts::EmptyFileNotWritten(path, what + code), cause.Kind(), cause.OSError());
}

// Owns the connection while the file is written; closing it is step 4 (no
// journal may stay behind), so the destructor closes on every path.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

void Exec(sqlite3* db, const std::string& path, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        Fail(path, db, message);
    }
}

}  // namespace

std::vector<std::string> MobileTemplateIndexStatements() {
    std::vector<std::string> statements;
    for (const auto& i : MobileIndexes()) statements.push_back(MobileCreateIndexSql(i));
    return statements;
}

void WriteEmptyMobileFile(const std::string& path, TemplateIndexes indexes) {
    // 1. Open the file: the empty file a job holds for it (through its held
    //    descriptor, HeldFileVfs.h), else a new one.
    Connection c;
    if (sqlite3_open_v2(baselift::SqliteFileName(path).c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        baselift::HeldFileVfs()) != SQLITE_OK)
        Fail(path, c.db, c.db ? sqlite3_errmsg(c.db) : "out of memory");

    // Page size and encoding only take effect before the first table exists.
    Exec(c.db, path, "PRAGMA page_size = 4096");
    Exec(c.db, path, "PRAGMA encoding = 'UTF-8'");
    Exec(c.db, path, "PRAGMA auto_vacuum = NONE");
    // Every caller writes the template under a partial name that is put in
    // place only once complete, so an on-disk journal would protect nothing
    // a user sees, and a process killed while it was written would leave a
    // hot journal beside the partial file. Kept in memory, the transaction
    // still rolls back a failed statement; the journal mode of a
    // rollback-journal database is not stored in the file.
    Exec(c.db, path, "PRAGMA journal_mode = MEMORY");

    // 2, 3. The tables, then the indexes, in one transaction: a half-made
    //       template is never left behind as if it were complete.
    std::string sql = "BEGIN;";
    for (const auto& t : MobileTables()) sql += MobileCreateTableSql(t) + ";";
    if (indexes == TemplateIndexes::Created)
        for (const auto& statement : MobileTemplateIndexStatements()) sql += statement + ";";
    sql += "COMMIT;";
    Exec(c.db, path, sql);

    // 4. Close: no journal was ever on disk.
    if (sqlite3_close(c.db) != SQLITE_OK) Fail(path, c.db, sqlite3_errmsg(c.db));
    c.db = nullptr;
}

}  // namespace schema
