#pragma once
// TNEVBaseSession: the engine session a cursor works in. It is what the
// database data object knows of a session (its id, the multi-user,
// exclusive, transaction, repair and read-only flags) and what the field
// manager asks of it (the session's last autoincrement values), plus a list
// of named session objects.
//
// Named objects: an object made by id replaces the object with the same id;
// one made by name only (id -1) replaces the one with the same name,
// compared case-insensitively. The replacement is appended to the list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/FieldManager.h"

class TNEVSessionNamedObject {
public:
    TNEVSessionNamedObject(int32_t objectID, std::string name);
    virtual ~TNEVSessionNamedObject() = default;

    int32_t FObjectID;  // -1 when made by name
    std::string FName;  // at most 255 characters
};

// The last autoincrement value the session gave a field (object id = field id).
class TNEVSessionNamedObjectSequenceValue : public TNEVSessionNamedObject {
public:
    TNEVSessionNamedObjectSequenceValue(int32_t objectID, std::string name, int64_t value)
        : TNEVSessionNamedObject(objectID, std::move(name)), FValue(value) {}
    int64_t FValue;
};

class TNEVBaseSession : public TNEVDatabaseSession, public TNEVSessionSequenceValues {
public:
    TNEVBaseSession() = default;
    ~TNEVBaseSession() override = default;
    TNEVBaseSession(const TNEVBaseSession&) = delete;
    TNEVBaseSession& operator=(const TNEVBaseSession&) = delete;

    // The database data object the session is connected to; nullptr when
    // not connected.
    virtual TNEVTablesDatabaseData* DatabaseData() const = 0;

    void SetObject(std::unique_ptr<TNEVSessionNamedObject> object);
    TNEVSessionNamedObject* GetObjectByID(int32_t objectID) const;
    // False when there was no such object.
    bool DeleteObject(const TNEVSessionNamedObject* object);

    // TNEVSessionSequenceValues
    bool MultiUser() const override { return FMultiUser; }
    void SetSequenceLastValue(int32_t fieldObjectID, int64_t value) override;
    bool GetSequenceLastValue(int32_t fieldObjectID, int64_t& value) const override;

private:
    std::vector<std::unique_ptr<TNEVSessionNamedObject>> FObjects;
};
