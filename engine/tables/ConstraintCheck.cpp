// The constraint check of a record about to be inserted or updated: every
// constraint of the table in list order, the first violation ending it.
//
//   ctPK       all key columns null: 30330; a duplicate key: 30319
//   ctUnique   a duplicate key: 30320
//   ctNotNull  the column null: 30026
//   ctCheck    a non-null value below FMinValue: 30029, above FMaxValue: 30030
//
// The unique test asks the constraint's index whether it would take the
// record (an insert) or the change from the old record to the new one (an
// update); a table without records never fails it.

#include <string>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVVariant.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/TableDataLock.h"
#include "engine/tables/TablesDatabaseData.h"

namespace {

// A violation: raised when asked, else reported as false.
class Violation {
public:
    explicit Violation(bool raise) : FRaise(raise) {}
    // Callers write "return violated(...)", so a single statement either throws or ends the check
    // with false.
    template <typename... Args>
    bool operator()(int32_t code, std::string_view message, const Args&... args) const {
        if (FRaise) NEVRaiseKind(platform::ErrorKind::Rejected, code, message, args...);
        return false;
    }

private:
    bool FRaise;
};

// The field with that object id, or -1.
int32_t FieldNoOf(const TNEVFieldDefs& fields, int32_t objectID) { return fields.GetDefNumberByObjectId(objectID); }

}  // namespace

bool TNEVDiskTableData::IsUniqueConstraintFailed(int32_t sessionID, int32_t indexID,
                                                 const TNEVPageItemID& /*currentRecordID*/, bool toInsert,
                                                 const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) {
    // Tested before the index is opened, so an empty table does not touch it at all.
    if (FRecordManager->RecordCount() == 0) return false;
    TNEVIndex& index = FIndexManager->OpenIndex(indexID);
    // Without an old record there is no change to judge, so such an update is tested as if it were
    // an insert.
    if (toInsert || !oldRecordBuffer) return !index.CanInsertRecord(sessionID, newRecordBuffer);
    return !index.CanUpdateRecord(sessionID, oldRecordBuffer, newRecordBuffer);
}

bool TNEVDiskTableData::CheckConstraints(int32_t sessionID, const uint8_t* newRecordBuffer,
                                         const TNEVPageItemID& currentRecordID, const uint8_t* oldRecordBuffer,
                                         const ConstraintCheck& how) {
    // Taken before the open check and held until the function returns or throws, so the table
    // state and the definitions are looked at under one lock.
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30623);
    const Violation violated(how.RaiseException);
    const TNEVFieldDefs& fields = FFieldManager->FieldDefs();
    const TNEVConstraintDefs& constraints = FConstraintManager->ConstraintDefs();
    // List order decides which violation is reported when a record breaks several constraints.
    for (int32_t i = 0; i < constraints.GetCount(); ++i) {
        const TNEVConstraintDef& def = constraints.GetConstraintDef(i);
        switch (def.ConstraintType()) {
            case ctPK:
            case ctUnique: {
                // The cast rests on the type tag alone: a definition tagged ctPK or ctUnique must
                // really be of the unique class or one derived from it.
                const auto& unique = static_cast<const TNEVConstraintDefUnique&>(def);
                if (def.ConstraintType() == ctPK) {
                    // One non-null column is enough to pass. For a key (a, b), the values null and
                    // 5 are accepted here, while null and null give 30330 with "a,b" as the field
                    // name.
                    bool allNull = true;
                    std::string names;
                    for (const TNEVConstraintColumn& column : unique.Columns) {
                        const int32_t fieldNo = FieldNoOf(fields, column.ColumnObjectID);
                        // A column whose field is missing is a broken definition, not a rejected
                        // record, so this raises even when the caller asked for a false result.
                        if (fieldNo < 0) NEVRaise(30329, "Field #%d not found", column.ColumnObjectID);
                        if (!NEVIsFieldNull(newRecordBuffer, fieldNo)) allNull = false;
                        if (!names.empty()) names += ",";
                        names += fields.GetFieldDef(fieldNo).Name();
                    }
                    if (allNull)
                        return violated(30330, "Constraint '%s' violated. Value in field '%s' cannot be null",
                                        def.Name(), names);
                }
                // Switching CheckUniqueIndexes off skips just the duplicate test; the null test of
                // a primary key above has already run.
                if (how.CheckUniqueIndexes &&
                    IsUniqueConstraintFailed(sessionID, unique.FIndexObjectID, currentRecordID, how.ToInsert,
                                             oldRecordBuffer, newRecordBuffer)) {
                    if (def.ConstraintType() == ctPK)
                        return violated(30319, "Primary Key constraint '%s' violated. Duplicate found.", def.Name());
                    return violated(30320, "Constraint unique '%s' violated. Duplicate found.", def.Name());
                }
                break;
            }
            case ctNotNull: {
                const auto& notNull = static_cast<const TNEVConstraintDefNotNull&>(def);
                const int32_t fieldNo = FieldNoOf(fields, notNull.FColumnObjectID);
                if (fieldNo < 0) NEVRaise(30024, "Field #%d not found", notNull.FColumnObjectID);
                if (NEVIsFieldNull(newRecordBuffer, fieldNo))
                    return violated(30026, "Constraint '%s' violated. Value in field '%s' cannot be null", def.Name(),
                                    fields.GetFieldDef(fieldNo).Name());
                break;
            }
            case ctCheck: {
                const auto& check = static_cast<const TNEVConstraintDefCheck&>(def);
                const int32_t fieldNo = FieldNoOf(fields, check.FColumnObjectID);
                if (fieldNo < 0) NEVRaise(30028, "Field #%d not found", check.FColumnObjectID);
                // A null value satisfies any range. The break leaves the switch, not the loop, so
                // the next constraint is still checked.
                if (NEVIsFieldNull(newRecordBuffer, fieldNo)) break;
                const TNEVFieldDef& field = fields.GetFieldDef(fieldNo);
                // The value takes the field's base type, so the comparisons below work on typed
                // values rather than raw bytes.
                TNEVVariant value(field.BaseFieldType());
                value.SetData(newRecordBuffer + field.MemoryOffset(), field.MemoryDataSize(), field.BaseFieldType(),
                              false);
                // A missing or null bound means no limit, and the bounds themselves are allowed:
                // with a minimum of 1 and a maximum of 10, 0 fails with 30029, 1 and 10 pass, and
                // 11 fails with 30030.
                if (check.FMinValue && !check.FMinValue->IsNull() &&
                    value.Compare(*check.FMinValue) == cmprLower)
                    return violated(30029, "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                                    def.Name(), field.Name(), check.FMinValue->AsAnsiString());
                if (check.FMaxValue && !check.FMaxValue->IsNull() &&
                    value.Compare(*check.FMaxValue) == cmprGreater)
                    return violated(30030,
                                    "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                                    def.Name(), field.Name(), check.FMaxValue->AsAnsiString());
                break;
            }
            // ctFK ends up here. The raise does not depend on how.RaiseException, so a constraint
            // that cannot be checked is never taken for one that passed or failed.
            default: NEVRaise(30036, "Not implemented yet");
        }
    }
    // Also the answer for a table without constraints.
    return true;
}
