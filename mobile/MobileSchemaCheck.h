#pragma once
// Refusing a file that only pretends to be a mobile-edition database.
//
// A .bbpn file is an SQLite database anybody can write. Reading it runs
// whatever its schema says a table is: a view may recurse or cross-join
// without end, or return a BLOB of gigabytes; a generated column may build
// a text of any size on every read. Before the store reads a row, each of
// the edition's four tables must therefore be
//   - an ordinary table (type 'table' in sqlite_schema, not a view and not a
//     virtual table), and
//   - made of exactly the edition's columns, compared by name
//     case-insensitively, none of them generated or hidden.
// Indexes and declared types are not required: they change neither what a
// read costs nor what it returns beyond the values the file really holds.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "mobile/MobileStoreError.h"

namespace baselift {

// The kind of error a caller can catch to tell a file that is not a
// mobile-edition database from a failure to read one.
class NotMobileDatabaseError : public MobileStoreError {
public:
    using MobileStoreError::MobileStoreError;
};

struct SchemaDifference {
    enum class Kind {
        MissingTable,   // "table BParty is missing"
        NotATable,      // "table BParty is a view", "… is a virtual table"
        Generated,      // "table BParty has a generated column Kom_name"
        ForeignColumn,  // "table Site has a column Note that the edition does not have"
        MissingColumn,  // "table Site has no column Name"
    };
    Kind kind;
    std::string text;    // the technical finding, as check lists it
    std::string table;   // the edition's name of the table
    std::string column;  // the column, for the column kinds
    std::string type;    // NotATable: what it is instead ("view", "virtual table")
};

// What differs from the edition's schema, one sentence each; empty when the
// four tables are what they claim to be.
std::vector<SchemaDifference> MobileSchemaDifferences(sqlite3* db);

// The generated or hidden columns of every ordinary table of the file, as
// "table X has a generated column Y": whatever reads such a row (SQLite's
// own integrity check included) computes them, at a cost the file sets.
std::vector<std::string> GeneratedColumnFindings(sqlite3* db, std::vector<std::string>* tablesWithout);

// Raises NotMobileDatabaseError naming `path` and the first difference: "'g.bbpn': table BParty is a view; this is not a
// mobile-edition database".
void RequireMobileSchema(sqlite3* db, const std::string& path);

// Raises MobileStoreError when `table` has a generated or hidden column:
// its value is computed on every read, at whatever cost the file sets.
void RequireStoredColumns(sqlite3* db, const std::string& table);

}  // namespace baselift
