#pragma once
// The four tables a conversion carries, as the verification compares them:
// where each side's records come from in key order, the key, and the fields
// with the value rule of each, all from the schema (schema/ConvertedTables.h).
// The fields are those the conversion job copies; Dubl and the other
// desktop-only tables are not compared.

#include <string>
#include <vector>

#include "verify/ValueRules.h"

namespace baselift::verify {

struct ComparedTable {
    std::string desktopTable;  // as the desktop file names it; also the report's name
    std::string desktopIndex;  // the ascending index on the key
    std::string mobileTable;   // the mobile rows, read as a table so that large BLOBs stream
    std::string mobileOrder;   // ORDER BY terms giving them in the same order (SQLite: null first)
    std::string keyField;
    std::vector<FieldRule> fields;  // the key field first
    bool players;                   // rejected players are told apart from missing ones
};

// Games (by nomer), players, events and sites (by code), in the job's order.
const std::vector<ComparedTable>& ComparedTables();

}  // namespace baselift::verify
