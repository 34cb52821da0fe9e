/*
 * Turns index definitions into the key columns and field descriptions that key building needs.
 * Columns are copied by value in index order, and fields are resolved separately by name.
 */
#include "engine/tables/KeyBuilder.h"

std::vector<TNEVKeyColumn> NEVKeyColumnsOfIndexDef(const TNEVIndexDef& indexDef) {
    std::vector<TNEVKeyColumn> columns;
    columns.reserve(size_t(indexDef.ColumnCount()));
    for (int32_t i = 0; i < indexDef.ColumnCount(); ++i) {
        const TNEVIndexColumn& c = indexDef.Column(i);
        columns.push_back(TNEVKeyColumn{c.FFieldName, c.FDescending, c.FCaseInsensitive, c.FMaxIndexedSize});
    }
    return columns;
}

bool NEVFindKeyField(const TNEVFieldDefs& fieldDefs, const std::string& fieldName, TNEVKeyField& field) {
    const int32_t fieldNo = fieldDefs.GetDefNumberByName(fieldName);
    // An unknown name leaves the caller's field untouched, so its contents mean nothing new after
    // false.
    if (fieldNo < 0) return false;
    const TNEVFieldDef& def = fieldDefs.GetFieldDef(fieldNo);
    field.FieldNo = fieldNo;
    field.DataType = def.BaseFieldType();
    field.MemoryDataSize = def.MemoryDataSize();
    field.MemoryOffset = def.MemoryOffset();
    return true;
}
