/*
 * Keeps a table's constraint definitions in step with its fields and indexes. Definitions come
 * from the metadata stream or are made from an index; names are then resolved to object ids
 * through the field and index definitions, which the manager only points to. The table name must
 * be set before unnamed constraints are named, and the object id source before constraints are
 * made from indexes. Deleting goes by the index's object id, so it finds only constraints whose id
 * has been filled in.
 */
#include "engine/tables/ConstraintManager.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/MetaStreamIO.h"
#include "platform/SystemInfo.h"

// Only the addresses of the field and index definitions are kept, so both collections must outlive
// the manager, and later changes to them are seen by the lookups.
TNEVBaseConstraintManager::TNEVBaseConstraintManager(TNEVDiskTableData* tableData, const TNEVFieldDefs& fieldDefs,
                                                     const TNEVIndexDefs& indexDefs)
    : FConstraintDefs(std::make_unique<TNEVConstraintDefs>()),
      FTableData(tableData),
      LFieldDefs(&fieldDefs),
      LIndexDefs(&indexDefs) {}

TNEVBaseConstraintManager::~TNEVBaseConstraintManager() = default;

void TNEVBaseConstraintManager::LoadMetadata(TNEVStream& stream) { FConstraintDefs->LoadFromStream(stream); }

void TNEVBaseConstraintManager::SaveMetadata(TNEVStream& stream) const { FConstraintDefs->SaveToStream(stream); }

// The names are the input and the ids are overwritten, so the index and the fields must already be
// defined under those names. A missing column raises partway: the index id and the columns before
// it are linked by then.
void TNEVBaseConstraintManager::LinkObjectId(TNEVConstraintDef& constraintDef) {
    switch (constraintDef.ConstraintType()) {
        case ctPK:
        case ctUnique: {
            auto& unique = static_cast<TNEVConstraintDefUnique&>(constraintDef);
            const TNEVIndexDef* index = LIndexDefs->GetIndexDefByName(unique.FIndexName);
            if (!index)
                NEVRaise(constraintDef.ConstraintType() == ctPK ? 30325 : 30326, "Index '%s' not found",
                         unique.FIndexName);
            unique.FIndexObjectID = index->ObjectID();
            for (TNEVConstraintColumn& column : unique.Columns) {
                const TNEVFieldDef* field = LFieldDefs->GetFieldDefByName(column.ColumnName);
                if (!field)
                    NEVRaise(constraintDef.ConstraintType() == ctPK ? 30331 : 30332, "Field '%s' not found",
                             column.ColumnName);
                column.ColumnObjectID = field->ObjectID();
            }
            return;
        }
        case ctNotNull:
        case ctCheck: {
            // This cast serves ctCheck as well, whose class derives from the not-null one and
            // inherits the column name and id.
            auto& notNull = static_cast<TNEVConstraintDefNotNull&>(constraintDef);
            const TNEVFieldDef* field = LFieldDefs->GetFieldDefByName(notNull.FColumnName);
            if (!field) NEVRaise(30027, "Field '%s' not found", notNull.FColumnName);
            notNull.FColumnObjectID = field->ObjectID();
            return;
        }
        default: NEVRaise(30037, "Not implemented yet");
    }
}

void TNEVBaseConstraintManager::LinkObjectIds() {
    for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) LinkObjectId(FConstraintDefs->GetConstraintDef(i));
}

std::string TNEVBaseConstraintManager::FreeConstraintName(const std::string& base) const {
    // Cut before the search, so that the name tested is the name that will be stored.
    std::string name = NEVShortString(base);
    // Each try starts from base again, so suffixes do not pile up: a taken "$C_Check$T$a" may
    // become "$C_Check$T$a417", and if that is taken too, "$C_Check$T$a90".
    while (FConstraintDefs->GetDefNumberByName(name) != -1)
        name = NEVShortString(base + std::to_string(platform::RandomNumber(65535)));
    return name;
}

void TNEVBaseConstraintManager::FillConstraintAutoNames() {
    for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
        TNEVConstraintDef& def = FConstraintDefs->GetConstraintDef(i);
        // Existing names are kept, so a second call changes nothing.
        if (!def.Name().empty()) continue;
        const char* kind = nullptr;
        switch (def.ConstraintType()) {
            case ctNotNull: kind = "C_NotNull"; break;
            case ctCheck: kind = "C_Check"; break;
            default: NEVRaise(30038, "Not implemented yet");
        }
        const auto& notNull = static_cast<const TNEVConstraintDefNotNull&>(def);
        // The name is set before the next constraint is handled, so two unnamed NOT NULL
        // constraints on one column get different names: the second search already finds the
        // first.
        def.SetName(FreeConstraintName(std::string("$") + kind + "$" + FTableName + "$" + notNull.FColumnName));
    }
}

TNEVConstraintDef* TNEVBaseConstraintManager::AddConstraintFromIndex(const TNEVIndexDef& indexDef) {
    if (!indexDef.Primary() && !indexDef.Unique()) return nullptr;
    // Primary is asked first, so an index that is both primary and unique brings one ctPK
    // constraint. The definition is already in the collection while it is filled in, and the
    // returned pointer stays owned by it.
    TNEVConstraintDefUnique& def =
        indexDef.Primary() ? static_cast<TNEVConstraintDefUnique&>(FConstraintDefs->AddPK()) : FConstraintDefs->AddUnique();
    std::string name = indexDef.Primary() ? "C_PK" : "C_Unique";
    for (int32_t c = 0; c < indexDef.ColumnCount(); ++c) {
        const std::string& fieldName = indexDef.Column(c).FFieldName;
        // A unique index on a and b gives "C_Unique$a$b"; the column order of the index sets both
        // the name and the order of Columns.
        name += "$" + fieldName;
        TNEVConstraintColumn column;
        column.ColumnName = fieldName;
        if (const TNEVFieldDef* field = LFieldDefs->GetFieldDefByName(fieldName)) column.ColumnObjectID = field->ObjectID();
        def.Columns.push_back(std::move(column));
    }
    def.SetName(name);
    def.FIndexName = indexDef.Name();
    def.FIndexObjectID = indexDef.ObjectID();
    // Without an id source the constraint gets -1 as its object id.
    def.SetObjectID(FNextObjectID ? FNextObjectID() : -1);
    return &def;
}

void TNEVBaseConstraintManager::DeleteConstraintForIndexID(int32_t indexObjectID) {
    for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
        const TNEVConstraintDef& def = FConstraintDefs->GetConstraintDef(i);
        // The type test must precede the cast, as only these two types have an index id.
        if (def.ConstraintType() != ctPK && def.ConstraintType() != ctUnique) continue;
        if (static_cast<const TNEVConstraintDefUnique&>(def).FIndexObjectID != indexObjectID) continue;
        FConstraintDefs->Delete(i);
        // Leaving at once matters: the deletion shifts the positions the loop counts by, and def
        // no longer refers to a live definition. When no constraint matches, nothing changes.
        return;
    }
}
