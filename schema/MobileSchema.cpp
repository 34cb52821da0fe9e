/*
 * Holds the mobile tables and indexes as constant data and turns single entries into SQL text.
 * Both lists are built on first use and returned by reference. The two SQL functions only build
 * strings and run nothing, so a caller has to execute a table's statement before those of its
 * indexes.
 */
#include "schema/MobileSchema.h"

#include <string>

namespace schema {

const std::vector<MobileTable>& MobileTables() {
    // The spelling of a type matters to SQLite: LARGEINT gets INTEGER affinity because it contains
    // INT, while WORD and STRING get NUMERIC.
    static const std::vector<MobileTable> tables = {
        {"BParty",
         {{"nomer", "CARDINAL"},
          {"w_name", "WORD"},
          {"b_name", "WORD"},
          {"Event_name", "WORD"},
          {"Site_name", "WORD"},
          {"Pos_mas", "BLOB"},
          {"Kom_name", "MEMO"},
          {"rasmer", "LARGEINT"},
          {"data", "CARDINAL"},
          {"result", "BYTE"},
          {"rnd", "WORD"},
          {"info", "BYTE"}}},
        {"Event", {{"Code", "WORD"}, {"Name", "STRING (150)"}}},
        {"Site", {{"Code", "WORD"}, {"Name", "STRING (150)"}}},
        {"P_name", {{"Code", "WORD"}, {"Name", "STRING(150)"}}},
    };
    return tables;
}

const std::vector<MobileIndex>& MobileIndexes() {
    // SQLite index names are unique across the whole database, not per table, hence the endings N
    // and S on the code and name indexes of P_name and Site.
    static const std::vector<MobileIndex> indexes = {
        {"IndexNomer", "BParty", "nomer", false},     {"IndexWName", "BParty", "w_name", false},
        {"IndexBName", "BParty", "b_name", false},    {"IndexEwentName", "BParty", "Event_name", false},
        {"IndexSiteName", "BParty", "Site_name", false}, {"IndexData", "BParty", "data", false},
        {"IndexCode", "Event", "Code", true},         {"IndexName", "Event", "Name", true},
        {"IndexCodeN", "P_name", "Code", true},       {"IndexNameN", "P_name", "Name", true},
        {"IndexCodeS", "Site", "Code", true},         {"IndexNameS", "Site", "Name", true},
    };
    return indexes;
}

std::string MobileCreateTableSql(const MobileTable& table) {
    // Names go in unquoted, so they must be plain identifiers. Event gives CREATE TABLE Event
    // (Code WORD, Name STRING (150)).
    std::string sql = "CREATE TABLE " + std::string(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += std::string(table.columns[i].name) + " " + std::string(table.columns[i].declaredType);
    }
    return sql + ")";
}

std::string MobileCreateIndexSql(const MobileIndex& index) {
    return std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + std::string(index.name) +
           " ON " + std::string(index.table) + " (" + std::string(index.column) + ")";
}

}  // namespace schema
