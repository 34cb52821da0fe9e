#pragma once
// TNEVBaseConstraintManager: the constraint definitions of one open table,
// their object ids resolved against the table's fields and indexes, the
// generated names of unnamed constraints, and the constraints that unique
// and primary indexes bring with them.
//
// Generated names:
//   from an index     "C_PK" or "C_Unique", then "$" + field name per column
//                     (the template's "C_Unique$code")
//   unnamed NOT NULL  "$C_NotNull$" + table name + "$" + column name
//   unnamed CHECK     "$C_Check$" + table name + "$" + column name
// A generated name already taken in the table (case-insensitive) gets a
// random number 0 .. 65534 appended until it is free; names are cut to 255
// characters.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/tables/ConstraintDef.h"

class TNEVStream;
class TNEVDiskTableData;
class TNEVFieldDefs;
class TNEVIndexDef;
class TNEVIndexDefs;

class TNEVBaseConstraintManager {
public:
    TNEVBaseConstraintManager(TNEVDiskTableData* tableData, const TNEVFieldDefs& fieldDefs,
                              const TNEVIndexDefs& indexDefs);
    ~TNEVBaseConstraintManager();
    TNEVBaseConstraintManager(const TNEVBaseConstraintManager&) = delete;
    TNEVBaseConstraintManager& operator=(const TNEVBaseConstraintManager&) = delete;

    void LoadMetadata(TNEVStream& stream);
    void SaveMetadata(TNEVStream& stream) const;

    // Resolves the names of one constraint to object ids: ctPK / ctUnique
    // need their index (30325, 30326 "Index '%s' not found") and their
    // columns' fields (30331, 30332 "Field '%s' not found"); ctNotNull /
    // ctCheck their column's field (30027). Other types: 30037.
    void LinkObjectId(TNEVConstraintDef& constraintDef);
    void LinkObjectIds();
    // Names every unnamed constraint (other types than NOT NULL and CHECK:
    // 30038 "Not implemented yet").
    void FillConstraintAutoNames();
    // The ctPK / ctUnique constraint of a primary / unique index, with a
    // fresh object id; nullptr for a plain index.
    TNEVConstraintDef* AddConstraintFromIndex(const TNEVIndexDef& indexDef);
    // Deletes the first ctPK or ctUnique constraint of that index.
    void DeleteConstraintForIndexID(int32_t indexObjectID);

    TNEVConstraintDefs& ConstraintDefs() { return *FConstraintDefs; }
    const TNEVConstraintDefs& ConstraintDefs() const { return *FConstraintDefs; }
    TNEVDiskTableData* TableData() const { return FTableData; }

    // The name of the table, for generated names.
    void SetTableName(std::string tableName) { FTableName = std::move(tableName); }
    // The database's object id counter, for constraints made from indexes.
    void SetObjectIDSource(std::function<int32_t()> nextObjectID) { FNextObjectID = std::move(nextObjectID); }

private:
    // `base`, or `base` + a random number while that name is taken.
    std::string FreeConstraintName(const std::string& base) const;

    std::unique_ptr<TNEVConstraintDefs> FConstraintDefs;
    TNEVDiskTableData* FTableData;
    const TNEVFieldDefs* LFieldDefs;
    const TNEVIndexDefs* LIndexDefs;
    std::string FTableName;
    std::function<int32_t()> FNextObjectID;
};
