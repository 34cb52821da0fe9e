/*
 * Keeps a session's objects in one owning list, where a new object takes the place of its match; a
 * field's last autoincrement value is such an object, stored under the field's id.
 */
#include "engine/components/NEVBaseSession.h"

#include <algorithm>

#include "engine/components/NEVNames.h"

TNEVSessionNamedObject::TNEVSessionNamedObject(int32_t objectID, std::string name)
    : FObjectID(objectID), FName(std::move(name)) {
    if (FName.size() > 255) FName.resize(255);
}

// The object must not be null. Matches are erased before the append, so the new object cannot
// remove itself. An object with id 5 named A leaves an entry with id -1 named a in place.
void TNEVBaseSession::SetObject(std::unique_ptr<TNEVSessionNamedObject> object) {
    auto same = [&](const std::unique_ptr<TNEVSessionNamedObject>& o) {
        return object->FObjectID != -1 ? o->FObjectID == object->FObjectID
                                       : o->FObjectID == -1 && NEVSameName(o->FName, object->FName);
    };
    FObjects.erase(std::remove_if(FObjects.begin(), FObjects.end(), same), FObjects.end());
    FObjects.push_back(std::move(object));
}

TNEVSessionNamedObject* TNEVBaseSession::GetObjectByID(int32_t objectID) const {
    for (const auto& o : FObjects)
        if (o->FObjectID == objectID) return o.get();
    return nullptr;
}

bool TNEVBaseSession::DeleteObject(const TNEVSessionNamedObject* object) {
    const auto it =
        std::find_if(FObjects.begin(), FObjects.end(), [&](const auto& o) { return o.get() == object; });
    if (it == FObjects.end()) return false;
    FObjects.erase(it);
    return true;
}

void TNEVBaseSession::SetSequenceLastValue(int32_t fieldObjectID, int64_t value) {
    SetObject(std::make_unique<TNEVSessionNamedObjectSequenceValue>(fieldObjectID, std::string(), value));
}

bool TNEVBaseSession::GetSequenceLastValue(int32_t fieldObjectID, int64_t& value) const {
    // An object of another class under the same id fails the cast, so the result is false and
    // value stays untouched.
    const auto* o = dynamic_cast<const TNEVSessionNamedObjectSequenceValue*>(GetObjectByID(fieldObjectID));
    if (!o) return false;
    value = o->FValue;
    return true;
}
