#include "verify/ComparedTables.h"

#include "schema/ConvertedTables.h"

namespace baselift::verify {
namespace {

ComparedTable Compared(const schema::ConvertedTable& t) {
    ComparedTable c;
    c.desktopTable = std::string(t.desktopTable);
    c.desktopIndex = std::string(t.keyIndex);
    // Rows with the same key come in rowid order: the order the conversion
    // wrote them, and the order the desktop index keeps records of one key.
    c.mobileTable = std::string(t.jobTable);
    c.mobileOrder = std::string(t.keyField) + ", rowid";
    c.keyField = std::string(t.keyField);
    for (std::string_view field : t.fields) c.fields.push_back(FieldRuleOf(t.desktopTable, field));
    if (!t.blobField.empty()) c.fields.push_back(FieldRuleOf(t.desktopTable, t.blobField));
    c.players = &t == &schema::ConvertedPlayers();
    return c;
}

}  // namespace

const std::vector<ComparedTable>& ComparedTables() {
    static const std::vector<ComparedTable> tables = [] {
        std::vector<ComparedTable> v;
        for (const schema::ConvertedTable& t : schema::ConvertedTables()) v.push_back(Compared(t));
        return v;
    }();
    return tables;
}

}  // namespace baselift::verify
