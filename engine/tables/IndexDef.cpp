/*
 * Copies, builds, loads and saves index definitions, and searches a table's collection for an
 * index that serves a list of columns. Loading and saving go through the same values in the same
 * order, so a change to one needs the same change in the other. The temporary flag, session id,
 * table state and rebuild flag are not part of the stored form and live only in memory. Temporary
 * indexes are left out of the saved collection, yet FindIndex still offers them to the session
 * they belong to.
 */
#include "engine/tables/IndexDef.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVTypes.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/MetaNames.h"
#include "engine/tables/MetaStreamIO.h"

void TNEVIndexDef::Assign(const TNEVMetaObjectDef& source) {
    TNEVMetaObjectDef::Assign(source);
    // The common part is already copied at this point; a source of another type contributes
    // nothing more and leaves the index members as they were.
    const auto* index = dynamic_cast<const TNEVIndexDef*>(&source);
    if (!index) return;
    FIndexType = index->FIndexType;
    FIndexColumns.clear();
    // Each column is cloned, because every definition owns its columns. Renaming a column in one
    // copy therefore leaves the other alone.
    for (const auto& column : index->FIndexColumns) FIndexColumns.push_back(std::make_unique<TNEVIndexColumn>(*column));
    FUnique = index->FUnique;
    FPrimary = index->FPrimary;
    FRootPageNo = index->FRootPageNo;
    FTemporary = index->FTemporary;
    FSessionID = index->FSessionID;
    FTableState = index->FTableState;
    FNeedRebuild = index->FNeedRebuild;
}

TNEVIndexColumn& TNEVIndexDef::AddColumn(std::string fieldName, bool descending, bool caseInsensitive,
                                         int32_t maxIndexedSize) {
    auto column = std::make_unique<TNEVIndexColumn>();
    column->FFieldName = NEVShortString(std::move(fieldName));
    column->FDescending = descending;
    column->FCaseInsensitive = caseInsensitive;
    column->FMaxIndexedSize = maxIndexedSize;
    FIndexColumns.push_back(std::move(column));
    // The vector holds pointers, so the returned reference stays valid while further columns are
    // added and ends when the columns are cleared.
    return *FIndexColumns.back();
}

void TNEVIndexDef::AssignByNames(const std::vector<std::string>& fieldNames,
                                 const std::vector<std::string>& ascDescList,
                                 const std::vector<std::string>& caseSensitivityList) {
    // Both length checks come before the old columns are cleared, so a mismatch raises with the
    // definition unchanged.
    if (fieldNames.size() != ascDescList.size())
        NEVRaise(10278, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(fieldNames.size()),
                 int32_t(ascDescList.size()));
    if (fieldNames.size() != caseSensitivityList.size())
        NEVRaise(10279, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(fieldNames.size()),
                 int32_t(caseSensitivityList.size()));
    FIndexColumns.clear();
    // Only the exact words switch a flag on. "DESC" gives a descending column, but "desc" or any
    // other entry gives an ascending one, and the case list works the same way.
    for (size_t i = 0; i < fieldNames.size(); ++i)
        AddColumn(fieldNames[i], ascDescList[i] == "DESC", caseSensitivityList[i] == "NO_CASE");
}

void TNEVIndexDef::LoadFromStream(TNEVStream& stream) {
    LoadHead(stream);
    FIndexType = TNEVIndexType(NEVReadUInt8(stream, mscIndexType));
    FUnique = NEVReadBool(stream, mscIndexUnique);
    FPrimary = NEVReadBool(stream, mscIndexPrimary);
    // The root page number lies between the count and the columns, so the count has to be kept
    // until the loop.
    const int32_t columnCount = NEVReadInt32(stream, mscIndexColumnCount);
    FRootPageNo = NEVReadInt32(stream, mscIndexRootPageNo);
    FIndexColumns.clear();
    for (int32_t i = 0; i < columnCount; ++i) {
        auto column = std::make_unique<TNEVIndexColumn>();
        column->FFieldName = NEVReadShortString(stream, mscIndexColumnName);
        column->FDescending = NEVReadBool(stream, mscIndexColumnDescending);
        column->FCaseInsensitive = NEVReadBool(stream, mscIndexColumnCaseInsensitive);
        column->FMaxIndexedSize = NEVReadInt32(stream, mscIndexColumnMaxIndexedSize);
        FIndexColumns.push_back(std::move(column));
    }
}

void TNEVIndexDef::SaveToStream(TNEVStream& stream) const {
    SaveHead(stream);
    NEVWriteUInt8(stream, FIndexType, NEVWriteCode(mscIndexType));
    NEVWriteBool(stream, FUnique, NEVWriteCode(mscIndexUnique));
    NEVWriteBool(stream, FPrimary, NEVWriteCode(mscIndexPrimary));
    // The count goes out ahead of the columns because the reader has no other sign of where they
    // end. With one column named "ID", the part after the head takes 1 + 1 + 1 + 4 + 4 = 11 bytes
    // plus 1 + 2 + 1 + 1 + 4 = 9 for the column, 20 in all.
    NEVWriteInt32(stream, ColumnCount(), NEVWriteCode(mscIndexColumnCount));
    NEVWriteInt32(stream, FRootPageNo, NEVWriteCode(mscIndexRootPageNo));
    for (const auto& column : FIndexColumns) {
        NEVWriteShortString(stream, column->FFieldName, NEVWriteCode(mscIndexColumnName));
        NEVWriteBool(stream, column->FDescending, NEVWriteCode(mscIndexColumnDescending));
        NEVWriteBool(stream, column->FCaseInsensitive, NEVWriteCode(mscIndexColumnCaseInsensitive));
        NEVWriteInt32(stream, column->FMaxIndexedSize, NEVWriteCode(mscIndexColumnMaxIndexedSize));
    }
}

// ---------------------------------------------------------------------------

std::unique_ptr<TNEVMetaObjectDef> TNEVIndexDefs::CreateDef() const { return std::make_unique<TNEVIndexDef>(); }

TNEVIndexDef& TNEVIndexDefs::AddCreated() { return static_cast<TNEVIndexDef&>(InternalAddCreated()); }

// The cast is unchecked and relies on the collection holding nothing but TNEVIndexDef objects,
// which is what CreateDef makes and SetIndexDef accepts.
TNEVIndexDef& TNEVIndexDefs::GetIndexDef(int32_t index) const { return static_cast<TNEVIndexDef&>(GetDef(index)); }

void TNEVIndexDefs::SetIndexDef(int32_t index, std::unique_ptr<TNEVIndexDef> def) { SetDef(index, std::move(def)); }

int32_t TNEVIndexDefs::GetStoredCount() const {
    int32_t count = 0;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i).Temporary()) ++count;
    return count;
}

void TNEVIndexDefs::SaveToStream(TNEVStream& stream) const {
    // The count and the loop must apply the same test, or a reader would look for more or fewer
    // definitions than follow. Three indexes with one temporary write a 2 and two definitions.
    NEVWriteInt32(stream, GetStoredCount(), NEVWriteCode(mscCollectionCount));
    for (int32_t i = 0; i < GetCount(); ++i)
        if (!GetIndexDef(i).Temporary()) GetIndexDef(i).SaveToStream(stream);
}

int32_t TNEVIndexDefs::FindIndex(const std::vector<std::string>* fieldNames,
                                 const std::vector<std::string>* ascDescList, const TNEVFieldDefs* fieldDefs,
                                 int32_t sessionID, const std::vector<std::string>* caseSensitivityList) const {
    if (!fieldNames) NEVRaise(10389, "Nil pointer occured");
    if (!ascDescList) NEVRaise(10390, "Nil pointer occured");
    if (!caseSensitivityList) NEVRaise(10391, "Nil pointer occured");
    if (fieldNames->size() != ascDescList->size())
        NEVRaise(10276, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(fieldNames->size()),
                 int32_t(ascDescList->size()));
    if (fieldNames->size() != caseSensitivityList->size())
        NEVRaise(10277, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(fieldNames->size()),
                 int32_t(caseSensitivityList->size()));

    auto isCharacterField = [&](const std::string& name) {
        // Without field definitions, or for an unknown name, the answer is false, which makes a
        // "CASE" request on that column count as met.
        const TNEVFieldDef* field = fieldDefs ? fieldDefs->GetFieldDefByName(name) : nullptr;
        return field && IsStringType(field->BaseFieldType());
    };
    // Entries other than the four words tested here set no condition, so such a column matches in
    // either direction or case mode.
    auto columnMatches = [&](const TNEVIndexColumn& column, size_t i) {
        if (!NEVSameName((*fieldNames)[i], column.FFieldName)) return false;
        const std::string& direction = (*ascDescList)[i];
        if (direction == "ASC" && column.FDescending) return false;
        if (direction == "DESC" && !column.FDescending) return false;
        const std::string& caseRequest = (*caseSensitivityList)[i];
        // Case-insensitivity makes no difference to the order of a number or date, so "CASE" is
        // enforced for character fields only. "NO_CASE" below is enforced for every field type.
        if (caseRequest == "CASE" && column.FCaseInsensitive && isCharacterField((*fieldNames)[i])) return false;
        if (caseRequest == "NO_CASE" && !column.FCaseInsensitive) return false;
        return true;
    };

    for (int32_t k = 0; k < GetCount(); ++k) {
        const TNEVIndexDef& index = GetIndexDef(k);
        // Names are matched against the leading columns, so an index on (City, Name, Age) serves a
        // request for City or for City and Name, but not for Name alone.
        if (size_t(index.ColumnCount()) < fieldNames->size()) continue;
        if (index.Temporary() && index.SessionID() != sessionID) continue;
        bool all = true;
        for (size_t i = 0; i < fieldNames->size() && all; ++i) all = columnMatches(index.Column(int32_t(i)), i);
        // The first match in collection order wins, even if a later index fits the request
        // exactly.
        if (all) return index.ObjectID();
    }
    return -1;
}
