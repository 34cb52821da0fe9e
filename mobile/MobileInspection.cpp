#include "mobile/MobileInspection.h"

#include <algorithm>
#include <filesystem>

#include "mobile/MobileColumn.h"
#include "mobile/MobileSchemaCheck.h"
#include "mobile/MobileStoreError.h"
#include "mobile/MobileTexts.h"
#include "mobile/SqliteStatement.h"
#include "schema/MobileSchema.h"
#include "mobile/HeldFileVfs.h"
#include "mobile/SqliteFileName.h"
#include "platform/FilePath.h"
#include "platform/UnknownName.h"

namespace baselift {
namespace {

int64_t IntOf(sqlite3* db, const std::string& sql) {
    SqliteStatement s(db, sql);
    return s.Step() ? sqlite3_column_int64(s.get(), 0) : 0;
}

std::string TextAt(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i))) : "";
}

// The stored name of an object of `type` that `name` spells without regard
// to case, and the table it belongs to.
std::string FindObject(sqlite3* db, const char* type, const std::string& name, std::string* table = nullptr) {
    SqliteStatement s(db, "SELECT name, tbl_name FROM sqlite_master WHERE type = ?");
    sqlite3_bind_text(s.get(), 1, type, -1, SQLITE_STATIC);
    while (s.Step()) {
        std::string found = TextAt(s.get(), 0);
        // SQL's own = would compare the case exactly, so the names are compared here by the
        // format's name rule; the first match wins.
        if (NamesEqual(found, name)) {
            if (table) *table = TextAt(s.get(), 1);
            return found;
        }
    }
    throw MobileStoreError(std::string("no such ") + type + ": " + name);
}

// The stored name of the table (or of an index of `ofTable`) that `name`
// spells without regard to case; an unknown name raises UnknownNameError
// with the names the file has.
std::string FindNamed(sqlite3* db, platform::UnknownNameError::Object object, const std::string& name,
                       const std::string& ofTable = {}) {
    const bool table = object == platform::UnknownNameError::Object::Table;
    SqliteStatement s(db, table ? "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"
                                : "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? ORDER BY name");
    if (!table) sqlite3_bind_text(s.get(), 1, ofTable.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> known;
    while (s.Step()) {
        std::string found = TextAt(s.get(), 0);
        if (NamesEqual(found, name)) return found;
        known.push_back(std::move(found));
    }
    throw platform::UnknownNameError(object, name, ofTable, std::move(known));
}

struct ColumnDef {
    std::string name, type;
};

std::vector<ColumnDef> TableColumns(sqlite3* db, const std::string& table) {
    SqliteStatement s(db, "SELECT name, type FROM pragma_table_info(?)");
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<ColumnDef> out;
    while (s.Step()) out.push_back({TextAt(s.get(), 0), TextAt(s.get(), 1)});
    return out;
}

std::vector<std::string> IndexColumns(sqlite3* db, const std::string& index) {
    SqliteStatement s(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
    sqlite3_bind_text(s.get(), 1, index.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> out;
    while (s.Step()) out.push_back(TextAt(s.get(), 0));
    return out;
}

bool IndexIsUnique(sqlite3* db, const std::string& table, const std::string& index) {
    // The name is compared exactly here, so index must be the stored spelling that FindObject
    // returned. No matching row counts as not unique.
    SqliteStatement s(db, "SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?");
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 2, index.c_str(), -1, SQLITE_TRANSIENT);
    return s.Step() && sqlite3_column_int(s.get(), 0) != 0;
}

// Hands the `size` bytes of one BLOB to `sink` in pieces of kBlobPieceSize.
void ReadBlobInPieces(sqlite3* db, const std::string& table, const std::string& column, sqlite3_int64 rowid,
                      int64_t size, const BlobPieceSink& sink) {
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid, 0, &blob) != SQLITE_OK) {
        const MobileStoreError error = SqliteError(db);
        sqlite3_blob_close(blob);
        throw error;
    }
    struct Close {
        sqlite3_blob* b;
        ~Close() { sqlite3_blob_close(b); }
    } close{blob};
    if (sqlite3_blob_bytes(blob) != size)
        throw MobileStoreError(mobile_texts::BlobAt(table, column, 0, rowid) + ": " + mobile_texts::kBlobChanged,
                               platform::ErrorKind::Damaged);
    std::string piece;
    for (int64_t at = 0; at < size;) {
        piece.resize(size_t(std::min<int64_t>(size - at, int64_t(kBlobPieceSize))));
        if (sqlite3_blob_read(blob, piece.data(), int(piece.size()), int(at)) != SQLITE_OK) throw SqliteError(db);
        at += int64_t(piece.size());
        sink(piece);
    }
}

}  // namespace

void ExplainLeftoverJournal(const std::string& path, const MobileStoreError& e) {
    // A journal of a change that never finished: a read-write open would
    // play it back into the file (and a journal of another file would
    // corrupt it). Read-only, SQLite cannot, and the file stays as it is.
    // SQLite says so as a read-only failure (SQLITE_READONLY_ROLLBACK); a
    // journal of a change another program is making now is its lock, told
    // as such.
    if ((e.SqliteCode() & 0xFF) != SQLITE_READONLY) return;
    const std::string journal = path + "-journal";
    std::error_code ec;
    if (!std::filesystem::exists(platform::FsPath(journal), ec)) return;
    // SQLite's text with its code; the error itself carries none, so that it
    // is not explained a second time as a damaged file.
    const std::string sqlite = e.SqliteCode() != 0 ? std::string(e.what()) + ", " + e.NativeCodeText() : e.what();
    throw MobileStoreError(mobile_texts::LeftoverJournal(path, journal, sqlite), platform::ErrorKind::Damaged);
}

ReadOnlyMobileFile::ReadOnlyMobileFile(const std::string& path) {
    if (sqlite3_open_v2(SqliteFileName(path).c_str(), &db_, SQLITE_OPEN_READONLY, HeldFileVfs()) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw MobileStoreError(path + ": " + message);
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    try {
        limits_ = std::make_unique<SqliteWorkLimits>(db_);
        // A journal beside the file: the first read would fail on it (SQLite
        // cannot play it back read-only), so it is met here and told as such.
        std::error_code ec;
        if (std::filesystem::exists(platform::FsPath(path + "-journal"), ec)) {
            try {
                IntOf(db_, "SELECT count(*) FROM sqlite_master");
            } catch (const MobileStoreError& e) {
                ExplainLeftoverJournal(path, e);
                throw;
            }
        }
    } catch (...) {
        limits_.reset();
        sqlite3_close_v2(db_);
        throw;
    }
}

MobileFileInfo InspectMobileFile(sqlite3* db) {
    MobileFileInfo info;
    info.pageSize = IntOf(db, "PRAGMA page_size");
    info.pageCount = IntOf(db, "PRAGMA page_count");
    info.freePages = IntOf(db, "PRAGMA freelist_count");
    info.userVersion = IntOf(db, "PRAGMA user_version");
    info.applicationId = IntOf(db, "PRAGMA application_id");
    {
        SqliteStatement s(db, "PRAGMA encoding");
        if (s.Step()) info.encoding = TextAt(s.get(), 0);
    }
    SqliteStatement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (tables.Step()) info.tables.push_back({TextAt(tables.get(), 0), 0});
    // Counted in a second pass, once all names are collected. The name comes from the file and is
    // quoted, since it may hold spaces or be a keyword.
    for (auto& t : info.tables) t.records = IntOf(db, "SELECT count(*) FROM " + QuoteIdentifier(t.name));
    return info;
}

void ForEachMobileRow(sqlite3* db, const std::string& table, const std::string& index,
                      const std::function<void(const std::vector<std::string>&)>& header,
                      const std::function<void(const std::vector<RawValue>&)>& row) {
    const std::string storedTable = FindNamed(db, platform::UnknownNameError::Object::Table, table);
    RequireStoredColumns(db, storedTable);
    std::string sql = "SELECT * FROM " + QuoteIdentifier(storedTable);
    if (!index.empty()) {
        const std::string storedIndex = FindNamed(db, platform::UnknownNameError::Object::Index, index, storedTable);
        sql += " INDEXED BY " + QuoteIdentifier(storedIndex) + " ORDER BY ";
        for (const auto& c : IndexColumns(db, storedIndex)) sql += QuoteIdentifier(c) + ", ";
        sql += "rowid";
    } else {
        sql += " ORDER BY rowid";
    }

    // The names are those of "SELECT *"; the rows are read by a statement
    // that gives, for each column, whether the value is a BLOB and then its
    // length instead of the value: typeof() and length() of a column read the
    // record's header, never the value, so a row costs its small values
    // only. A BLOB is read afterwards in pieces by sqlite3_blob_read.
    std::vector<std::string> names;
    {
        SqliteStatement all(db, sql);
        for (int i = 0; i < sqlite3_column_count(all.get()); ++i) names.emplace_back(sqlite3_column_name(all.get(), i));
    }
    std::string columns = "rowid";
    for (const auto& name : names) {
        const std::string c = QuoteIdentifier(name);
        columns += ", typeof(" + c + ") = 'blob', CASE WHEN typeof(" + c + ") = 'blob' THEN length(" + c +
                   ") ELSE " + c + " END";
    }
    SqliteStatement s(db, "SELECT " + columns + sql.substr(std::string("SELECT *").size()));
    header(names);
    std::vector<RawValue> values(names.size());
    while (s.Step()) {
        const sqlite3_int64 rowid = sqlite3_column_int64(s.get(), 0);
        for (size_t i = 0; i < names.size(); ++i) {
            const int at = int(2 * i + 2);
            RawValue& v = values[i];
            v.bytes.clear();
            v.readBlob = nullptr;
            if (sqlite3_column_int(s.get(), at - 1)) {
                v.type = SQLITE_BLOB;
                v.blobSize = sqlite3_column_int64(s.get(), at);
                v.readBlob = [db, &storedTable, &name = names[i], rowid, size = v.blobSize](const BlobPieceSink& sink) {
                    ReadBlobInPieces(db, storedTable, name, rowid, size, sink);
                };
                continue;
            }
            v.type = sqlite3_column_type(s.get(), at);
            if (v.type == SQLITE_INTEGER) v.integer = sqlite3_column_int64(s.get(), at);
            else if (v.type == SQLITE_FLOAT) v.real = sqlite3_column_double(s.get(), at);
            else if (v.type == SQLITE_TEXT) v.bytes = TextAt(s.get(), at);
        }
        row(values);
    }
}

std::vector<std::string> CheckMobileFile(sqlite3* db) {
    std::vector<std::string> findings;
    auto integrity = [&](const std::string& pragma) {
        SqliteStatement s(db, pragma);
        while (s.Step()) {
            std::string line = TextAt(s.get(), 0);
            // A file without problems yields the single row ok, which is no finding.
            if (line != "ok") findings.push_back(line);
        }
    };
    // SQLite's integrity check computes generated columns row by row, at a
    // cost the file sets: such tables are named instead of checked.
    std::vector<std::string> plainTables;
    const auto generated = GeneratedColumnFindings(db, &plainTables);
    if (generated.empty()) {
        integrity("PRAGMA integrity_check");
    } else {
        for (const auto& g : generated) findings.push_back(g + "; its rows were not checked");
        for (const auto& t : plainTables) integrity("PRAGMA integrity_check(" + QuoteIdentifier(t) + ")");
    }
    // Just the objects that are not tables are taken from here; columns and indexes are compared
    // in the loops below.
    for (const auto& d : MobileSchemaDifferences(db))
        if (d.kind == SchemaDifference::Kind::NotATable) findings.push_back(d.text);

    for (const auto& table : schema::MobileTables()) {
        const std::string name(table.name);
        std::string stored;
        try {
            stored = FindObject(db, "table", name);
        } catch (const MobileStoreError&) {
            // The match relies on the wording of the earlier finding: for a table x, text
            // beginning "table x is a" holds back "table x is missing". The two wordings have to
            // stay in step.
            const std::string prefix = "table " + name + " is a";  // a view or virtual table, reported above
            bool reported = false;
            for (const auto& f : findings) reported = reported || f.rfind(prefix, 0) == 0;
            if (!reported) findings.push_back("table " + name + " is missing");
            continue;
        }
        const auto columns = TableColumns(db, stored);
        if (columns.size() != table.columns.size())
            findings.push_back("table " + name + " has " + std::to_string(columns.size()) + " columns, expected " +
                               std::to_string(table.columns.size()));
        // Compared by position up to the shorter list, so a column added in the middle makes the
        // later ones differ too. Names follow NamesEqual, but declared types must match exactly,
        // so string(5) does not pass for STRING(5).
        for (size_t i = 0; i < table.columns.size() && i < columns.size(); ++i) {
            const auto& want = table.columns[i];
            if (!NamesEqual(columns[i].name, want.name) || columns[i].type != want.declaredType)
                findings.push_back("table " + name + " column " + std::to_string(i + 1) + " is " + columns[i].name +
                                   " " + columns[i].type + ", expected " + std::string(want.name) + " " +
                                   std::string(want.declaredType));
        }
    }

    for (const auto& index : schema::MobileIndexes()) {
        const std::string name(index.name);
        std::string table;
        std::string stored;
        try {
            stored = FindObject(db, "index", name, &table);
        } catch (const MobileStoreError&) {
            findings.push_back("index " + name + " is missing");
            continue;
        }
        const auto cols = IndexColumns(db, stored);
        const bool unique = IndexIsUnique(db, table, stored);
        // Each expected index covers exactly one column; the size test comes first so that cols[0]
        // is not read from an empty list.
        if (!NamesEqual(table, index.table) || cols.size() != 1 || !NamesEqual(cols[0], index.column))
            findings.push_back("index " + name + " is not on " + std::string(index.table) + " (" +
                               std::string(index.column) + ")");
        if (unique != index.unique)
            findings.push_back("index " + name + (index.unique ? " is not unique" : " is unique"));
    }
    return findings;
}

}  // namespace baselift
