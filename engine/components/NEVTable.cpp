/*
 * Turns the table component's properties into a cursor and runs table operations through it. While
 * the table is open, FHandle is that cursor, and index choice, key search and ranges act on it.
 * Operations that work on a closed table connect with OpenDatabase, and a local Release object
 * gives the connection back on every way out, exceptions included. Creating, deleting or emptying
 * a closed table uses a short-lived cursor with the exclusive setting. Key search and ranges need
 * an index selected beforehand.
 */
#include "engine/components/NEVTable.h"

#include <algorithm>
#include <sstream>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVLocalCursor.h"
#include "engine/components/NEVNames.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/tables/ConstraintManager.h"

namespace {

// For "  a b " first is 2 and last is 4, so 4 - 2 + 1 = 3 characters remain: "a b". Text that is
// all blanks must return early, because substr would throw on npos.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Blank parts are dropped: "Name; ;Age;" gives "Name" and "Age".
std::vector<std::string> SplitFieldNames(const std::string& names) {
    std::vector<std::string> out;
    std::stringstream in(names);
    std::string part;
    while (std::getline(in, part, ';'))
        if (!Trimmed(part).empty()) out.push_back(Trimmed(part));
    return out;
}

}  // namespace

TNEVTable::TNEVTable() = default;

TNEVTable::~TNEVTable() {
    try {
        Close();
    } catch (...) {
    }
}

void TNEVTable::CheckInactive() const {
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TNEVTable::SetTableName(const std::string& name) {
    // The comparison is exact, so on an open table even a change of case goes on to CheckInactive
    // and throws.
    if (name == FTableName) return;
    CheckInactive();
    FTableName = name;
}

// The index name and the field list are alternatives, so setting either clears the other. On a
// closed table the value is only stored; on an open one the order changes at once and the position
// returns to the first record.
void TNEVTable::SetIndexName(const std::string& name) {
    FIndexName = name;
    FIndexFieldNames.clear();
    if (!Active()) return;
    SelectOrder();
    First();
}

void TNEVTable::SetIndexFieldNames(const std::string& names) {
    FIndexFieldNames = names;
    FIndexName.clear();
    if (!Active()) return;
    SelectOrder();
    First();
}

std::unique_ptr<TNEVCursor> TNEVTable::MakeCursor(bool exclusive) {
    if (!FDatabase || !FDatabase->Handle()) NEVRaise(30712, "Error creating table handle");
    TNEVCursorSettings settings;
    settings.Exclusive = exclusive;
    // The table and the database can each impose read-only mode or forbid temporary files; neither
    // can lift what the other sets.
    settings.ReadOnly = ReadOnly || FDatabase->ReadOnly;
    settings.InMemory = InMemory;
    settings.Temporary = Temporary;
    settings.DisableTempFiles = DisableTempFiles || FDatabase->DisableTempFiles;
    return std::make_unique<TNEVLocalCursor>(FDatabase->Handle(), Trimmed(FTableName), settings);
}

std::unique_ptr<TNEVCursor> TNEVTable::CreateHandle() {
    if (Trimmed(FTableName).empty()) throw EDatabaseError("Missing TableName property");
    std::unique_ptr<TNEVCursor> cursor = MakeCursor(Exclusive);
    cursor->OpenTableByFieldDefs(nullptr, nullptr, nullptr);
    return cursor;
}

// Refreshes the advanced definitions from the open cursor, then selects the index. A name in
// FIndexName wins; otherwise the field list is resolved to an index and that index's name is used.
// For "Last;First" the search gets two fields, and -1 means that no index fits.
void TNEVTable::SelectOrder() {
    TNEVCursor& cursor = *FHandle;
    if (!cursor.FFieldDefs) return;
    AdvFieldDefs.AssignFrom(*cursor.FFieldDefs);
    AdvIndexDefs.AssignFrom(cursor.GetIndexDefs());
    std::string indexName = FIndexName;
    if (indexName.empty() && !FIndexFieldNames.empty()) {
        const std::vector<std::string> fields = SplitFieldNames(FIndexFieldNames);
        const std::vector<std::string> none;
        const int32_t id = cursor.GetIndexDefs().FindIndex(&fields, &none, cursor.FFieldDefs.get(),
                                                           cursor.SessionID(), &none);
        if (id == -1) NEVRaise(30710, "Cannot find index %s", FIndexFieldNames);
        indexName = static_cast<const TNEVIndexDef*>(cursor.GetIndexDefs().GetDefByObjectId(id))->Name();
    }
    cursor.SetIndexName(indexName);
    // An index ID of -1 is normal when no order was asked for, so it is an error only together
    // with a name.
    if (!indexName.empty() && cursor.FIndexID == -1) NEVRaise(10325, "Cannot find index %s", indexName);
}

void TNEVTable::CreateTable() {
    CheckInactive();
    OpenDatabase();
    struct Release {
        TNEVTable& t;
        ~Release() { t.CloseDatabase(); }
    } release{*this};
    // Declared after `release`, so the cursor is destroyed first, while the database reference is
    // still held.
    std::unique_ptr<TNEVCursor> cursor = MakeCursor(true);
    // FieldDefs serve only when no advanced definitions exist. The converted definitions stay in
    // AdvFieldDefs, so a later CreateTable starts from those, not from FieldDefs.
    if (AdvFieldDefs.Count() == 0)
        for (const TNEVDataSetFieldDef& f : FieldDefs())
            AdvFieldDefs.AddFieldDef(f.Name, FieldTypeToAdvancedFieldType(f.DataType), f.Size, f.Required);
    TNEVFieldDefs fieldDefs;
    AdvFieldDefs.ToFieldDefs(fieldDefs);
    TNEVIndexDefs indexDefs;
    AdvIndexDefs.ToIndexDefs(indexDefs);
    TNEVBaseConstraintManager constraints(nullptr, fieldDefs, indexDefs);
    // Constraints are derived from two sources: each index definition is offered to the manager
    // here, and required fields become NOT NULL constraints below. Auto-increment fields are left
    // out of the latter even when marked required.
    for (int32_t i = 0; i < indexDefs.GetCount(); ++i)
        constraints.AddConstraintFromIndex(indexDefs.GetIndexDef(i));
    for (const TNEVAdvFieldDef& def : AdvFieldDefs)
        if (def.Required && !IsAutoIncType(def.FieldType)) {
            TNEVConstraintDefNotNull& nn = constraints.ConstraintDefs().AddNotNull();
            nn.FColumnName = def.Name;
        }
    // This must precede the cursor call, so that a running transaction stops the operation before
    // the table is created.
    if (FDatabase->InTransaction())
        NEVRaise(20182, "Cannot perform '%s' operation on a database in a transaction", "CreateTable");
    cursor->CreateTable(fieldDefs, indexDefs, constraints.ConstraintDefs());
}

bool TNEVTable::Exists() {
    // An open table proves its own existence, so no database reference is taken.
    if (Active()) return true;
    OpenDatabase();
    struct Release {
        TNEVTable& t;
        ~Release() { t.CloseDatabase(); }
    } release{*this};
    return FDatabase->TableExists(Trimmed(FTableName));
}

void TNEVTable::DeleteTable() {
    CheckInactive();
    OpenDatabase();
    struct Release {
        TNEVTable& t;
        ~Release() { t.CloseDatabase(); }
    } release{*this};
    MakeCursor(true)->DeleteTable();
}

void TNEVTable::EmptyTable() {
    // An open table is emptied through its own cursor instead of a second, exclusive one, and
    // First then moves off the records that are gone.
    if (Active()) {
        FHandle->EmptyTable();
        First();
        return;
    }
    OpenDatabase();
    struct Release {
        TNEVTable& t;
        ~Release() { t.CloseDatabase(); }
    } release{*this};
    MakeCursor(true)->EmptyTable();
}

// Values match the index columns from the left, so fewer values than columns make a partial key.
// With a three-column index, two values fill columns 0 and 1, while a fourth value has i = 3 and
// raises 20019, naming the position rather than a field. The buffer is initialised first so that
// columns without a value do not keep an earlier key's content. The pointers in `values` must not
// be null.
void TNEVTable::FillKey(uint8_t* key, const std::vector<const TNEVVariant*>& values) {
    TNEVCursor& cursor = *FHandle;
    const TNEVIndexDef* index =
        cursor.FIndexID == -1
            ? nullptr
            : static_cast<const TNEVIndexDef*>(cursor.GetIndexDefs().GetDefByObjectId(cursor.FIndexID));
    if (!index) NEVRaise(30711, "Cannot find index %s", FIndexName);
    cursor.InternalInitKeyBuffer(key);
    for (size_t i = 0; i < values.size(); ++i) {
        if (int32_t(i) >= index->ColumnCount())
            NEVRaise(20019, "Field %s is not in the current index", std::to_string(i));
        const int32_t fieldNo = cursor.FFieldDefs->GetDefNumberByName(index->Column(int32_t(i)).FFieldName);
        cursor.SetFieldValue(*values[i], fieldNo, key, true);
    }
}

bool TNEVTable::FindKey(const std::vector<const TNEVVariant*>& keyValues) {
    CheckBrowseMode();
    uint8_t* key = KeyBuffer(kiLookup);
    FillKey(key, keyValues);
    // The cursor receives the buffer's address and the number of filled columns, so both must be
    // set before the search. FetchCurrent runs only after a hit, and the result is true only if
    // both succeed.
    FHandle->FKeyBuffer = key;
    FHandle->FKeyFieldCount = int32_t(keyValues.size());
    return FHandle->FindKey(0) && FetchCurrent();
}

void TNEVTable::SetRange(const std::vector<const TNEVVariant*>& startValues,
                         const std::vector<const TNEVVariant*>& endValues) {
    CheckBrowseMode();
    // Each bound has its own buffer, as ApplyRange needs both at once. Their lengths may differ: a
    // start of one value and an end of two pass the counts 1 and 2. If either key fails to fill,
    // ApplyRange is not reached.
    uint8_t* start = KeyBuffer(kiRangeStart);
    uint8_t* end = KeyBuffer(kiRangeEnd);
    FillKey(start, startValues);
    FillKey(end, endValues);
    FHandle->ApplyRange(start, end, false, false, int32_t(startValues.size()), int32_t(endValues.size()));
    First();
}

void TNEVTable::CancelRange() {
    CheckBrowseMode();
    // First follows because the current position was chosen within the old range.
    FHandle->ResetRange();
    First();
}

int64_t TNEVTable::LastAutoincValue(const std::string& fieldName) {
    if (!FHandle || !FHandle->FFieldDefs) NEVRaise(10061, "Nil pointer occured");
    const int32_t no = FHandle->FFieldDefs->GetDefNumberByName(fieldName);
    // Field number 0 is accepted; only a negative number means that the name is unknown.
    if (no < 0) throw EDatabaseError("Field '" + fieldName + "' not found");
    return FHandle->LastAutoincValue(no);
}
