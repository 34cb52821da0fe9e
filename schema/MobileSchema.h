#pragma once
// The mobile edition's schema: an SQLite 3 file with four ordinary tables
// (row ids, no primary key, no NOT NULL, no defaults) and twelve indexes.
//
// Declared column types are data, not decoration: SQLite derives each
// column's affinity from the text, and the mobile store derives each column's
// value kind from it. They stand here exactly as the mobile edition writes
// them, including "STRING (150)" with a space for Event and Site and
// "STRING(150)" without one for P_name.

#include <string_view>
#include <vector>

namespace schema {

struct MobileColumn {
    std::string_view name;
    std::string_view declaredType;
};

struct MobileTable {
    std::string_view name;
    std::vector<MobileColumn> columns;
};

struct MobileIndex {
    std::string_view name;
    std::string_view table;
    std::string_view column;  // every index is one ascending column
    bool unique;
};

// The four tables in creation order: BParty, Event, Site, P_name.
const std::vector<MobileTable>& MobileTables();

// The twelve indexes in creation order (note the spelling "IndexEwentName").
const std::vector<MobileIndex>& MobileIndexes();

// The CREATE statement of a table or index, as the empty file holds it.
std::string MobileCreateTableSql(const MobileTable& table);
std::string MobileCreateIndexSql(const MobileIndex& index);

// File-level facts of an empty mobile file.
inline constexpr int kMobilePageSize = 4096;
inline constexpr int kMobileEmptyPageCount = 17;  // 4 tables + 12 indexes + the schema page

}  // namespace schema
