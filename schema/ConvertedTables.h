#pragma once
// The four tables a conversion carries and how the two editions' fields
// correspond: the names the job opens the tables by, the desktop index that
// orders each copy, the key of each table and the fields copied, in the
// order the job copies them (the games' BLOB last, on its own). Names are
// matched case-insensitively by both stores; they stand here as the job
// writes them ("event_name", "kom_name", "pos_mas" in lower case), and
// desktopTable as the desktop file stores it.

#include <string_view>
#include <vector>

namespace schema {

struct ConvertedTable {
    std::string_view desktopTable;  // as the desktop file names it (also the name reports use)
    std::string_view jobTable;      // as the job opens it in either file ("p_name", "event", "site")
    std::string_view copyIndex;     // the desktop index the job reads and writes in; "" for the default order
    std::string_view keyIndex;      // the desktop index on the key
    std::string_view keyField;      // nomer or code
    std::vector<std::string_view> fields;  // the plain fields copied, the key first
    std::string_view blobField;            // "" when the table has none
};

// Games, players, events, sites: the job's order of phases.
const std::vector<ConvertedTable>& ConvertedTables();
const ConvertedTable& ConvertedGames();
const ConvertedTable& ConvertedPlayers();
const ConvertedTable& ConvertedEvents();
const ConvertedTable& ConvertedSites();

// The desktop schema's field `field` of `table` (names compared without
// regard to ASCII case); raises std::logic_error when the schema has none.
struct DesktopField;
const DesktopField& DesktopFieldOf(std::string_view table, std::string_view field);

}  // namespace schema
