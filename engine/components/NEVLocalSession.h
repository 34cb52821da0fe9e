#pragma once
// TNEVLocalSession: the engine session a connected database component
// holds. It carries copies of the component's settings and, while
// connected, a reference to the shared database data object of its file
// (TNEVDatabaseDataList).

#include <cstdint>
#include <string>

#include "engine/components/NEVBaseSession.h"
#include "engine/storage/DiskFormat.h"

struct TNEVLocalSessionSettings {
    std::string DatabaseName;
    std::string FileName;
    TNEVPassword Password;  // single-byte text
    uint16_t PageSize = kNEVDefaultPageSize;
    uint16_t PageCountInExtent = kNEVDefaultPageCountInExtent;
    int32_t MaxSessionCount = TNEVDiskDatabaseData::kDefaultMaxSessionCount;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool MultiUser = false;
    std::string SessionName;  // used in multi-user mode only
};

class TNEVLocalSession : public TNEVBaseSession {
public:
    explicit TNEVLocalSession(TNEVLocalSessionSettings settings);
    ~TNEVLocalSession() override;

    // Finds or creates the file's database data object and connects to it
    // (which opens the file on the first connection). Takes over the
    // object's read-only flag, password, page size, extent size and maximum
    // session count. An encrypted file already open with another password:
    // 20298 "Database password is invalid.".
    void Connect();
    void Disconnect();
    bool Connected() const { return LDatabaseData != nullptr; }

    // Creates the file with the settings; 20092 "Cannot create database.
    // Database is already open" when the file is open in the process.
    void CreateDatabase();

    TNEVTablesDatabaseData* DatabaseData() const override { return LDatabaseData; }
    const TNEVLocalSessionSettings& Settings() const { return FSettings; }
    bool RepairNeeded() const { return FRepairNeeded; }
    bool ReadOnly() const { return FReadOnly; }

private:
    std::string ListSessionName() const {
        return FSettings.MultiUser ? FSettings.SessionName : std::string();
    }

    TNEVLocalSessionSettings FSettings;
    TNEVTablesDatabaseData* LDatabaseData = nullptr;
};
