#include "schema/ConvertedTables.h"

#include <stdexcept>
#include <string>

#include "schema/DesktopSchema.h"

namespace schema {
namespace {

bool SameAsciiName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

ConvertedTable NameTable(std::string_view desktopTable, std::string_view jobTable, std::string_view copyIndex,
                         std::string_view keyIndex) {
    return {desktopTable, jobTable, copyIndex, keyIndex, "code", {"code", "name"}, ""};
}

}  // namespace

const std::vector<ConvertedTable>& ConvertedTables() {
    static const std::vector<ConvertedTable> tables = {
        {"BParty",
         "BParty",
         "IndexNomer",
         "IndexNomer",
         "nomer",
         {"nomer", "w_name", "b_name", "event_name", "site_name", "data", "rnd", "result", "info", "rasmer",
          "kom_name"},
         "pos_mas"},
        NameTable("p_name", "p_name", "IndexCode", "IndexCode"),
        NameTable("Event", "event", "IndexCode", "IndexCode"),
        // The sites are copied in the table's default order.
        NameTable("Site", "site", "", "Indexcode"),
    };
    return tables;
}

const ConvertedTable& ConvertedGames() { return ConvertedTables()[0]; }
const ConvertedTable& ConvertedPlayers() { return ConvertedTables()[1]; }
const ConvertedTable& ConvertedEvents() { return ConvertedTables()[2]; }
const ConvertedTable& ConvertedSites() { return ConvertedTables()[3]; }

const DesktopField& DesktopFieldOf(std::string_view table, std::string_view field) {
    for (const DesktopTable& t : DesktopTables())
        if (SameAsciiName(t.name, table))
            for (const DesktopField& f : t.fields)
                if (SameAsciiName(f.name, field)) return f;
    throw std::logic_error("The desktop schema has no field " + std::string(table) + "." + std::string(field));
}

}  // namespace schema
