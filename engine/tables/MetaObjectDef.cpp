/*
 * Implements the base of a table's stored definitions and the ordered list that owns them. A
 * definition carries its name together with a folded key, and lookups by name compare those keys.
 * Loading and assigning both clear the list and create items through CreateDef, which a derived
 * collection must override to supply its item class. Positions shift when items are deleted,
 * inserted or moved, while object ids stay with their definitions.
 */
#include "engine/tables/MetaObjectDef.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/MetaNames.h"
#include "engine/tables/MetaStreamIO.h"

void TNEVMetaObjectDef::SetName(std::string name) {
    // The key below is made from the shortened name, so two names that differ only after 255
    // characters count as the same.
    FName = NEVShortString(std::move(name));
    FNameKey = NEVNameKey(FName);
}

void TNEVMetaObjectDef::Assign(const TNEVMetaObjectDef& source) {
    FName = source.FName;
    FNameKey = source.FNameKey;
    FObjectID = source.FObjectID;
    FSchemaName = source.FSchemaName;
    FSchemaID = source.FSchemaID;
}

void TNEVMetaObjectDef::LoadHead(TNEVStream& stream) {
    // Goes through SetName so that the lookup key is set as well. The order, name and then id,
    // must match SaveHead.
    SetName(NEVReadShortString(stream, mscObjectName));
    FObjectID = NEVReadInt32(stream, mscObjectID);
}

void TNEVMetaObjectDef::SaveHead(TNEVStream& stream) const {
    NEVWriteShortString(stream, FName, NEVWriteCode(mscObjectName));
    NEVWriteInt32(stream, FObjectID, NEVWriteCode(mscObjectID));
}

void TNEVMetaObjectDef::LoadFromStream(TNEVStream& stream) { LoadHead(stream); }

void TNEVMetaObjectDef::SaveToStream(TNEVStream& stream) const { SaveHead(stream); }

// ---------------------------------------------------------------------------

void TNEVMetaObjectDefs::CheckIndex(int32_t index, bool allowEnd) const {
    // allowEnd admits the position just past the last item, as Insert needs for appending: with 3
    // items, 3 is valid for Insert but not for Delete.
    const int32_t limit = GetCount() + (allowEnd ? 1 : 0);
    if (index < 0 || index >= limit) RaiseIndexOutOfBounds(index);
}

void TNEVMetaObjectDefs::RaiseIndexOutOfBounds(int32_t index) {
    NEVRaise(10364, "List index out of bounds (%d)", index);
}

TNEVMetaObjectDef& TNEVMetaObjectDefs::InternalAdd(std::unique_ptr<TNEVMetaObjectDef> def) {
    FDefsList.push_back(std::move(def));
    return *FDefsList.back();
}

std::unique_ptr<TNEVMetaObjectDef> TNEVMetaObjectDefs::CreateDef() const { return nullptr; }

TNEVMetaObjectDef& TNEVMetaObjectDefs::InternalAddCreated() {
    std::unique_ptr<TNEVMetaObjectDef> def = CreateDef();
    if (!def) NEVRaise(30339, "The method '%s' is not overrided in class '%s'", "InternalAddCreated", ClassName());
    return InternalAdd(std::move(def));
}

void TNEVMetaObjectDefs::LoadFromStream(TNEVStream& stream) {
    // The old items are gone before the first read, so a failing stream leaves only the items read
    // so far. An item is appended only after it loaded completely.
    Clear();
    FLoadedItemCount = NEVReadInt32(stream, mscCollectionCount);
    for (int32_t i = 0; i < FLoadedItemCount; ++i) {
        std::unique_ptr<TNEVMetaObjectDef> def = CreateDef();
        if (!def) NEVRaise(30765, "The method '%s' is not overrided in class '%s'", "InternalAddCreated", ClassName());
        def->LoadFromStream(stream);
        InternalAdd(std::move(def));
    }
}

void TNEVMetaObjectDefs::SaveToStream(TNEVStream& stream) const {
    NEVWriteInt32(stream, GetCount(), NEVWriteCode(mscCollectionCount));
    for (const auto& def : FDefsList) def->SaveToStream(stream);
}

void TNEVMetaObjectDefs::Assign(const TNEVMetaObjectDefs& source) {
    // `source` must be another collection, since clearing this one would otherwise empty it before
    // the copy.
    Clear();
    for (const auto& def : source.FDefsList) {
        // Looks among the items copied so far, so the second of two equal names raises, leaving
        // the earlier copies in the list.
        if (GetDefNumberByName(def->Name()) != -1) NEVRaise(10424, "Duplicate field name %s", def->Name());
        InternalAddCreated().Assign(*def);
    }
}

void TNEVMetaObjectDefs::Delete(int32_t index) {
    CheckIndex(index);
    FDefsList.erase(FDefsList.begin() + index);
}

void TNEVMetaObjectDefs::Insert(int32_t index, std::unique_ptr<TNEVMetaObjectDef> def) {
    CheckIndex(index, true);
    FDefsList.insert(FDefsList.begin() + index, std::move(def));
}

// newIndex is the position in the finished list, as the item is taken out before it is put back:
// moving 0 to 2 in A, B, C, D gives B, C, A, D.
void TNEVMetaObjectDefs::Move(int32_t curIndex, int32_t newIndex) {
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    if (curIndex == newIndex) return;
    std::unique_ptr<TNEVMetaObjectDef> def = std::move(FDefsList[size_t(curIndex)]);
    FDefsList.erase(FDefsList.begin() + curIndex);
    FDefsList.insert(FDefsList.begin() + newIndex, std::move(def));
}

void TNEVMetaObjectDefs::Clear() { FDefsList.clear(); }

void TNEVMetaObjectDefs::SetDef(int32_t index, std::unique_ptr<TNEVMetaObjectDef> def) {
    CheckIndex(index);
    FDefsList[size_t(index)] = std::move(def);
}

int32_t TNEVMetaObjectDefs::GetDefNumberByName(const std::string& name) const {
    // The wanted name is folded once, and the loop then compares ready-made keys.
    const std::u16string key = NEVNameKey(name);
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (FDefsList[i]->NameKey() == key) return int32_t(i);
    return -1;
}

TNEVMetaObjectDef* TNEVMetaObjectDefs::GetDefByName(const std::string& name) const {
    const int32_t i = GetDefNumberByName(name);
    return i < 0 ? nullptr : FDefsList[size_t(i)].get();
}

// Returns the first match. Definitions without an assigned id hold -1, so a search for -1 finds
// the first of those.
int32_t TNEVMetaObjectDefs::GetDefNumberByObjectId(int32_t objectID) const {
    for (size_t i = 0; i < FDefsList.size(); ++i)
        if (FDefsList[i]->ObjectID() == objectID) return int32_t(i);
    return -1;
}

TNEVMetaObjectDef* TNEVMetaObjectDefs::GetDefByObjectId(int32_t objectID) const {
    const int32_t i = GetDefNumberByObjectId(objectID);
    return i < 0 ? nullptr : FDefsList[size_t(i)].get();
}
