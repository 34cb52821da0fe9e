#pragma once
// The template's eight tables as engine definitions, built from the
// desktop schema data the way table creation builds them: declared types
// by their SQL names, one ascending case-sensitive column per index, the
// "C_Unique$<field>" constraint of every unique index, object ids from one
// database-wide counter in creation order.

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/NEVTypes.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/TableMetadata.h"
#include "schema/DesktopSchema.h"

struct TemplateTable {
    std::string Name;
    int32_t TableID = -1;
    std::unique_ptr<TNEVTableMetadata> Metadata;
};

inline std::unique_ptr<TNEVTableMetadata> BuildTableMetadata(const schema::DesktopTable& table) {
    auto metadata = std::make_unique<TNEVTableMetadata>();
    for (const schema::DesktopField& f : table.fields) {
        TNEVFieldDef& field = metadata->FieldDefs().AddCreated();
        field.SetName(std::string(f.name));
        const TSQLFieldType* type = FindSQLFieldType(f.sqlType);
        field.SetFieldDefDataType(type->AdvancedFieldType, int32_t(f.size));
    }
    metadata->FieldDefs().RecalcFieldOffsets();
    TNEVBaseConstraintManager constraints(nullptr, metadata->FieldDefs(), metadata->IndexDefs());
    for (const schema::DesktopIndex& i : table.indexes) {
        TNEVIndexDef& index = metadata->IndexDefs().AddCreated();
        index.SetName(std::string(i.name));
        index.AddColumn(std::string(i.field));
        index.SetUnique(i.unique);
        constraints.AddConstraintFromIndex(index);
    }
    metadata->ConstraintDefs().Assign(constraints.ConstraintDefs());
    return metadata;
}

// All eight, numbered as the template numbers them (BParty 1 ... Site 74).
inline std::vector<TemplateTable> BuildTemplateTables() {
    std::vector<TemplateTable> tables;
    int32_t counter = 0;
    for (const schema::DesktopTable& t : schema::DesktopTables()) {
        TemplateTable table;
        table.Name = std::string(t.name);
        table.Metadata = BuildTableMetadata(t);
        table.Metadata->AssignNewObjectIDs(table.TableID, [&] { return ++counter; });
        tables.push_back(std::move(table));
    }
    return tables;
}
