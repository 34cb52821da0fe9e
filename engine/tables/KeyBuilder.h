#pragma once
// Key building: what the key of a table index is made from. An index
// definition's columns become the key columns of a TNEVRecordKeyRef, and a
// column's field is found by name (case-insensitive) among the table's
// field definitions, with its number, storage type and place in the memory
// record buffer.

#include <string>
#include <vector>

#include "engine/indexes/RecordKeyRef.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"

// One key column per index column, in column order.
std::vector<TNEVKeyColumn> NEVKeyColumnsOfIndexDef(const TNEVIndexDef& indexDef);

// The field of that name as a key needs it; false when the table has none.
bool NEVFindKeyField(const TNEVFieldDefs& fieldDefs, const std::string& fieldName, TNEVKeyField& field);
