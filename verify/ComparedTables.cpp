#include "verify/ComparedTables.h"

#include <stdexcept>

#include "mobile/MobileColumn.h"
#include "schema/DesktopSchema.h"

namespace baselift::verify {
namespace {

// The characters a desktop text field holds, from the desktop schema.
size_t DesktopTextSize(std::string_view table, std::string_view field) {
    for (const schema::DesktopTable& t : schema::DesktopTables())
        if (NamesEqual(t.name, table))
            for (const schema::DesktopField& f : t.fields)
                if (NamesEqual(f.name, field)) return f.size;
    throw std::logic_error("The desktop schema has no field " + std::string(table) + "." + std::string(field));
}

ComparedTable NameTable(const char* table, const char* index, const char* mobileTable, bool players) {
    return {table, index, mobileTable, "Code, rowid", "code",
            {{"code", ValueKind::Integer, 0}, {"name", ValueKind::Text, DesktopTextSize(table, "name")}}, players};
}

}  // namespace

const std::vector<ComparedTable>& ComparedTables() {
    // Rows with the same key come in rowid order: the order the conversion
    // wrote them, and the order the desktop index keeps records of one key.
    static const std::vector<ComparedTable> tables = {
        {"BParty",
         "IndexNomer",
         "BParty",
         "nomer, rowid",
         "nomer",
         {{"nomer", ValueKind::Integer, 0},
          {"w_name", ValueKind::Integer, 0},
          {"b_name", ValueKind::Integer, 0},
          {"event_name", ValueKind::Integer, 0},
          {"site_name", ValueKind::Integer, 0},
          {"data", ValueKind::Integer, 0},
          {"rnd", ValueKind::Integer, 0},
          {"result", ValueKind::Integer, 0},
          {"info", ValueKind::Integer, 0},
          {"rasmer", ValueKind::Integer, 0},
          {"kom_name", ValueKind::Memo, 0},
          {"pos_mas", ValueKind::Blob, 0}},
         false},
        NameTable("p_name", "IndexCode", "P_name", true),
        NameTable("Event", "IndexCode", "Event", false),
        NameTable("Site", "Indexcode", "Site", false),
    };
    return tables;
}

}  // namespace baselift::verify
