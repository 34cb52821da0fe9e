#include "mobile/MobileSchemaCheck.h"

#include <cctype>

#include "mobile/MobileColumn.h"
#include "mobile/MobileTexts.h"
#include "mobile/SqliteStatement.h"
#include "schema/MobileSchema.h"

namespace baselift {
namespace {

std::string TextAt(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, i))) : "";
}

// One entry of sqlite_schema.
struct SchemaObject {
    std::string type, name, sql;
};

// Reads the list to its end before returning, so callers can run further statements per object
// without this one still open. An automatic index has no SQL, which arrives as an empty string.
std::vector<SchemaObject> SchemaObjects(sqlite3* db) {
    SqliteStatement s(db, "SELECT type, name, sql FROM sqlite_schema");
    std::vector<SchemaObject> out;
    while (s.Step()) out.push_back({TextAt(s.get(), 0), TextAt(s.get(), 1), TextAt(s.get(), 2)});
    return out;
}

// A virtual table is stored with type 'table' too; only its CREATE text
// tells it apart ("CREATE VIRTUAL TABLE …", in any case and spacing).
bool IsVirtualTableSql(const std::string& sql) {
    std::string words;
    for (char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // "CREATE VIRTUAL" has 14 characters, so no more are needed. For "create\n  Virtual table
        // t" the loop builds exactly that text, with each run of whitespace made one space;
        // "CREATE TABLE t(a)" stops at "CREATE TABLE t" and does not match.
        if (words.size() >= 14) break;
    }
    return words.rfind("CREATE VIRTUAL", 0) == 0;
}

struct StoredColumn {
    std::string name;
    int hidden = 0;  // 0 ordinary, 1 hidden (virtual tables), 2 and 3 generated
};

std::vector<StoredColumn> StoredColumns(sqlite3* db, const std::string& table) {
    // table_xinfo is used because table_info omits hidden and generated columns, the very ones
    // callers look for.
    SqliteStatement s(db, "SELECT name, hidden FROM pragma_table_xinfo(?)");
    sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<StoredColumn> out;
    while (s.Step()) out.push_back({TextAt(s.get(), 0), sqlite3_column_int(s.get(), 1)});
    return out;
}

using Kind = SchemaDifference::Kind;

// Looks the columns up under the file's spelling of the table name, `stored`, but reports the
// edition's spelling. Columns are matched by name only; their order and declared types are not
// compared.
void CompareColumns(sqlite3* db, const schema::MobileTable& want, const std::string& stored,
                    std::vector<SchemaDifference>& differences) {
    const std::string table(want.name);
    const auto columns = StoredColumns(db, stored);
    for (const auto& c : columns) {
        bool known = false;
        for (const auto& w : want.columns) known = known || NamesEqual(c.name, w.name);
        // Tested before `known`, so a generated column is reported as Generated even when its name
        // is one the edition has. The loop below then counts it as present, and it is not reported
        // again as missing.
        if (c.hidden != 0)
            differences.push_back({Kind::Generated, "table " + table + " has a generated column " + c.name, table, c.name, {}});
        else if (!known)
            differences.push_back(
                {Kind::ForeignColumn, "table " + table + " has a column " + c.name + " that the edition does not have",
                 table, c.name, {}});
    }
    for (const auto& w : want.columns) {
        bool present = false;
        for (const auto& c : columns) present = present || NamesEqual(c.name, w.name);
        if (!present)
            differences.push_back(
                {Kind::MissingColumn, "table " + table + " has no column " + std::string(w.name), table, std::string(w.name), {}});
    }
}

}  // namespace

std::vector<SchemaDifference> MobileSchemaDifferences(sqlite3* db) {
    const auto objects = SchemaObjects(db);
    std::vector<SchemaDifference> differences;
    for (const auto& want : schema::MobileTables()) {
        const std::string table(want.name);
        const SchemaObject* found = nullptr;
        // Indexes and triggers are skipped because they cannot stand in for a table. Views stay
        // in, so that a view with the table's name is reported as a view, not as a missing table.
        // `found` points into `objects`, which must stay unchanged while it is used.
        for (const auto& o : objects)
            if (o.type != "index" && o.type != "trigger" && NamesEqual(o.name, want.name)) found = &o;
        if (!found)
            differences.push_back({Kind::MissingTable, "table " + table + " is missing", table, {}, {}});
        else if (found->type != "table")
            differences.push_back({Kind::NotATable, "table " + table + " is a " + found->type, table, {}, found->type});
        else if (IsVirtualTableSql(found->sql))
            differences.push_back({Kind::NotATable, "table " + table + " is a virtual table", table, {}, "virtual table"});
        else
            CompareColumns(db, want, found->name, differences);
    }
    return differences;
}

// Gives one finding per generated column and, if `tablesWithout` is not null, appends to it the
// ordinary tables that have none. Virtual tables appear in neither result. CheckMobileFile relies
// on this split to run the integrity check on the remaining tables one by one.
std::vector<std::string> GeneratedColumnFindings(sqlite3* db, std::vector<std::string>* tablesWithout) {
    std::vector<std::string> findings;
    for (const auto& o : SchemaObjects(db)) {
        if (o.type != "table" || IsVirtualTableSql(o.sql)) continue;
        bool generated = false;
        for (const auto& c : StoredColumns(db, o.name)) {
            // Virtual tables were skipped above, so a value other than 0 means a generated column
            // here.
            if (c.hidden == 0) continue;
            findings.push_back("table " + o.name + " has a generated column " + c.name);
            generated = true;
        }
        if (!generated && tablesWithout) tablesWithout->push_back(o.name);
    }
    return findings;
}

// Throws at the first column that is not ordinary. A name that matches no table yields no columns
// and passes, so callers resolve the name first, as ForEachMobileRow does.
void RequireStoredColumns(sqlite3* db, const std::string& table) {
    for (const auto& c : StoredColumns(db, table))
        if (c.hidden != 0)
            throw MobileStoreError(mobile_texts::GeneratedColumnNotRead(table, c.name));
}

void RequireMobileSchema(sqlite3* db, const std::string& path) {
    const auto differences = MobileSchemaDifferences(db);
    // Must come before the throw: front() needs an element, and size() - 1 would wrap around on an
    // empty list. With three differences the message gets the first one and the number 2 for the
    // rest.
    if (differences.empty()) return;
    throw NotMobileDatabaseError(mobile_texts::NotMobileDatabase(path, differences.front(), differences.size() - 1));
}

}  // namespace baselift
