/*
 * Describes the desktop tables as constant data, built on the first call and then shared by
 * reference. BParty and Dubl get the same fields and indexes, while the other tables are
 * code-and-name pairs from one helper.
 */
#include "schema/DesktopSchema.h"

namespace schema {
namespace {

std::vector<DesktopField> GameFields() {
    return {{"nomer", "CARDINAL", 0},  {"w_name", "WORD", 0},    {"b_name", "WORD", 0},
            {"Event_name", "WORD", 0}, {"Site_name", "WORD", 0}, {"Pos_mas", "BLOB", 0},
            {"kom_name", "MEMO", 0},   {"rasmer", "LARGEINT", 0}, {"data", "CARDINAL", 0},
            {"result", "BYTE", 0},     {"rnd", "WORD", 0},       {"info", "BYTE", 0}};
}

std::vector<DesktopIndex> GameIndexes() {
    return {{"IndexWName", "w_name", false},    {"IndexBName", "b_name", false},
            {"IndexEName", "Event_name", false}, {"IndexSName", "Site_name", false},
            {"IndexData", "data", false},        {"IndexNomer", "nomer", false}};
}

// Codes and names are both unique in these tables. The result keeps views of the two arguments, so
// they must outlive it; the callers pass literals.
DesktopTable NameTable(std::string_view name, std::string_view codeIndexName) {
    return {name,
            {{"code", "WORD", 0}, {"name", "WIDECHAR", 150}},
            {{codeIndexName, "code", true}, {"IndexName", "name", true}}};
}

}  // namespace

const std::vector<DesktopTable>& DesktopTables() {
    // Initialised once, even with several threads calling; callers may keep the reference for the
    // rest of the program.
    static const std::vector<DesktopTable> tables = {
        {"BParty", GameFields(), GameIndexes()},
        {"Dubl", GameFields(), GameIndexes()},
        NameTable("Event", "IndexCode"),
        NameTable("me_name", "IndexCode"),
        NameTable("mp_name", "IndexCode"),
        NameTable("ms_name", "IndexCode"),
        NameTable("p_name", "IndexCode"),
        NameTable("Site", "Indexcode"),
    };
    return tables;
}

}  // namespace schema
