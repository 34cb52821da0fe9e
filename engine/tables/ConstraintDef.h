#pragma once
// The stored constraint definitions of a table and their collection.
//
// In the stream each constraint is its 8-bit TNEVConstraintType followed by
// its own form. The three forms carry their names in three different
// short-string encodings:
//
//   ctPK, ctUnique   object head
//                    4 FTableSchemaObjectID, 4 FTableObjectID, 4 FIndexObjectID
//                    3 x (4 length + 1, then the length byte and the characters):
//                        table schema name, table name, index name
//                    4 column count, then per column: 4 ColumnObjectID,
//                        4 length + 1, the length byte and the characters
//   ctNotNull        object head
//                    4 FTableSchemaObjectID, 4 FTableObjectID, 4 FColumnObjectID
//                    3 x (1 length + 1, then the length byte and the characters):
//                        table schema name, table name, column name
//   ctCheck          as ctNotNull, then FMinValue and FMaxValue in the stored
//                    form of a field value (null: no bound)
//
// The one-byte "length + 1" of the ctNotNull form wraps to 0 for a
// 255-character name; a 0 is read back as 256, the only value it can stand
// for, so such names survive the round trip.
//
// ctFK is declared and never implemented ("Not implemented yet").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/NEVVariant.h"
#include "engine/tables/MetaObjectDef.h"

enum TNEVConstraintType : uint8_t { ctPK = 0, ctFK = 1, ctUnique = 2, ctNotNull = 3, ctCheck = 4 };

// "PK", "FK", "UNIQUE", "NOTNULL", "CHECK".
const char* NEVConstraintTypeName(TNEVConstraintType type);

class TNEVConstraintDef : public TNEVMetaObjectDef {
public:
    explicit TNEVConstraintDef(TNEVConstraintType type) : FConstraintType(type) {}
    TNEVConstraintType ConstraintType() const { return FConstraintType; }

protected:
    TNEVConstraintType FConstraintType;
};

class TNEVConstraintDefNotNull : public TNEVConstraintDef {
public:
    TNEVConstraintDefNotNull() : TNEVConstraintDef(ctNotNull) {}

    void Assign(const TNEVMetaObjectDef& source) override;
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

    std::string FTableSchemaName;
    std::string FTableName;
    std::string FColumnName;
    int32_t FTableSchemaObjectID = 0;
    int32_t FTableObjectID = 0;
    int32_t FColumnObjectID = 0;

protected:
    explicit TNEVConstraintDefNotNull(TNEVConstraintType type) : TNEVConstraintDef(type) {}
};

class TNEVConstraintDefCheck : public TNEVConstraintDefNotNull {
public:
    TNEVConstraintDefCheck();
    ~TNEVConstraintDefCheck() override;

    void Assign(const TNEVMetaObjectDef& source) override;
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

    std::unique_ptr<TNEVVariant> FMinValue;
    std::unique_ptr<TNEVVariant> FMaxValue;
};

struct TNEVConstraintColumn {
    std::string ColumnName;
    int32_t ColumnObjectID = 0;
};

class TNEVConstraintDefUnique : public TNEVConstraintDef {
public:
    TNEVConstraintDefUnique() : TNEVConstraintDef(ctUnique) {}

    void Assign(const TNEVMetaObjectDef& source) override;
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

    std::string FTableSchemaName;
    std::string FTableName;
    std::string FIndexName;
    int32_t FTableSchemaObjectID = 0;
    int32_t FTableObjectID = 0;
    int32_t FIndexObjectID = 0;
    std::vector<TNEVConstraintColumn> Columns;

protected:
    explicit TNEVConstraintDefUnique(TNEVConstraintType type) : TNEVConstraintDef(type) {}
};

class TNEVConstraintDefPrimary : public TNEVConstraintDefUnique {
public:
    TNEVConstraintDefPrimary() : TNEVConstraintDefUnique(ctPK) {}
};

class TNEVConstraintDefs : public TNEVMetaObjectDefs {
public:
    TNEVConstraintDef& GetConstraintDef(int32_t index) const {
        return static_cast<TNEVConstraintDef&>(GetDef(index));
    }
    TNEVConstraintDefNotNull& AddNotNull();
    TNEVConstraintDefCheck& AddCheck();
    TNEVConstraintDefPrimary& AddPK();
    TNEVConstraintDefUnique& AddUnique();

    // Copies each constraint through the Add operation of its type; any
    // other type raises 30035 "Not implemented yet".
    void Assign(const TNEVMetaObjectDefs& source) override;
    // Per constraint: the type byte, then the typed definition reads itself
    // (an unknown type raises 30316 "Unknown Constraint Type: '%d'").
    void LoadFromStream(TNEVStream& stream) override;
    void SaveToStream(TNEVStream& stream) const override;

protected:
    const char* ClassName() const override { return "TNEVConstraintDefs"; }
};
