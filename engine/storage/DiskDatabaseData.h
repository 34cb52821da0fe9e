#pragma once
// TNEVDiskDatabaseData: one per open database file and process, shared by
// every engine session that uses the file. It creates a database (page
// manager, system directory, sessions file, table list), opens it when the
// first session connects and closes it when the last one disconnects, and
// guards the table list.
//
// Every operation runs under the data lock (Lock/Unlock, re-entrant), which
// the table layers share, so the internal file objects are used by one
// thread at a time. Between processes: the sessions file's byte locks, the
// tables byte (LockTables) and the header lock of the page manager.
//
// Names of tables are single-byte strings in the ANSI code page.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/ActiveSessionsFile.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TableListFile.h"

// What the database data object needs of an engine session; the session
// layer derives its sessions from it.
class TNEVDatabaseSession {
public:
    virtual ~TNEVDatabaseSession() = default;

    int32_t FSessionID = kNEVInvalidSessionID;  // set by ConnectSession
    bool FMultiUser = false;                   // asked; set to the database's on connect
    bool FExclusive = false;
    bool FInTransaction = false;
    bool FRepairNeeded = false;  // set on connect
    bool FReadOnly = false;      // set on connect: the database is read-only for this process
};

class TNEVDiskDatabaseData {
public:
    // Tries of the table-list guard: 200 tries 20 ms apart (about 4 seconds).
    static constexpr int kTablesLockTryCount = 200;
    static constexpr uint32_t kTablesLockDelayMS = 20;
    // Default number of connections a new database allows.
    static constexpr int32_t kDefaultMaxSessionCount = 500;

    explicit TNEVDiskDatabaseData(std::string databaseName,
                                  platform::FileSystem& fileSystem = platform::FileSystem::Default());
    virtual ~TNEVDiskDatabaseData();
    TNEVDiskDatabaseData(const TNEVDiskDatabaseData&) = delete;
    TNEVDiskDatabaseData& operator=(const TNEVDiskDatabaseData&) = delete;

    // Settings (used by CreateDatabase and by the first connection).
    void SetPassword(const TNEVPassword& password) { FPassword = password; }
    void SetPageSize(uint16_t pageSize) { FPageSize = pageSize; }
    void SetPageCountInExtent(uint16_t count) { FPageCountInExtent = count; }
    void SetMaxSessionCount(int32_t count) { FMaxSessionCount = count; }
    void SetReadOnly(bool readOnly) {
        FReadOnlySetting = readOnly;
        FReadOnly = readOnly;
    }
    // Lock retries of the page manager made for this database (tests shorten them).
    void SetLockRetry(int tryCount, uint32_t delayMS) {
        FLockTryCount = tryCount;
        FLockDelayMS = delayMS;
    }

    // Creates the database file; the object stays closed.
    void CreateDatabase();
    // Opens the database if needed and connects the session.
    virtual void ConnectSession(TNEVDatabaseSession& session);
    virtual void DisconnectSession(TNEVDatabaseSession& session);
    // True when no session is connected any more (the owner may free the object).
    bool FreeIfNoSessionsConnected() const;

    void GetTablesList(std::vector<std::string>& list);
    void LockTables();
    void UnlockTables();
    void AddTableToList(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                        int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo);
    void GetTableFromList(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                          int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo);
    void RemoveTableFromList(const std::string& tableName);
    void RenameTableInList(const std::string& tableName, const std::string& newTableName);
    int32_t GetNewObjectId();
    void TruncateDatabase();
    int32_t GetDBFileConnectionsCount();
    void FlushBuffers();
    // The session's page changes: commit (with a flush when asked) or roll back.
    virtual void Commit(int32_t sessionID, bool doFlushBuffers);
    virtual void Rollback(int32_t sessionID);
    // Bytes of the session's changed pages not committed yet (0 while closed).
    uint64_t UncommittedBytes(int32_t sessionID);
    // The page cache's byte budget (see TNEVPageManager::SetCacheBytes);
    // nothing while closed.
    void SetPageCacheBytes(uint64_t bytes);

    void Lock() { FCSect.lock(); }
    void Unlock() { FCSect.unlock(); }

    const std::string& DatabaseName() const { return FDatabaseName; }
    bool IsOpened() const { return FPageManager && FPageManager->IsOpened(); }
    bool Encrypted() const { return FPageManager && FPageManager->Encrypted(); }
    const TNEVPassword& Password() const { return FPassword; }
    bool ReadOnly() const { return FReadOnly; }
    bool MultiUser() const { return FMultiUser; }
    bool RepairNeeded() const { return FRepairNeeded; }
    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    uint16_t PageSize() const { return FPageSize; }
    uint16_t PageCountInExtent() const { return FPageCountInExtent; }
    bool SuppressDBHeaderErrors() const;
    void SetSuppressDBHeaderErrors(bool suppress);
    size_t SessionCount() const { return FSessions.size(); }
    TNEVDiskPageManager* PageManager() const { return FPageManager.get(); }
    TNEVSystemDirectory* SystemDirectory() const { return FSystemDir.get(); }
    TNEVActiveSessionsFile* ActiveSessionsFile() const { return FActiveSessionsFile.get(); }
    TNEVTableListFile* TableListFile() const { return FTableListFile.get(); }

protected:
    // Each open table's own rollback (the table layer overrides it).
    virtual void RollbackTables(int32_t sessionID);

private:
    std::unique_ptr<TNEVDiskPageManager> MakePageManager();
    void OpenDiskDatabase(TNEVDatabaseSession& session);
    void CloseDiskDatabase();
    TNEVTableListFile& TableList(int32_t errorCode);

    using Guard = std::lock_guard<std::recursive_mutex>;

    std::string FDatabaseName;
    platform::FileSystem& FFileSystem;
    TNEVPassword FPassword;
    uint16_t FPageSize = kNEVDefaultPageSize;
    uint16_t FPageCountInExtent = kNEVDefaultPageCountInExtent;
    int32_t FMaxSessionCount = kDefaultMaxSessionCount;
    bool FReadOnlySetting = false;  // asked for; FReadOnly is what the open gave
    bool FReadOnly = false;
    bool FMultiUser = false;
    bool FRepairNeeded = false;
    bool FSingleUserConnected = false;
    int FLockTryCount = kNEVLockTryCount;
    uint32_t FLockDelayMS = kNEVLockDelayMS;
    std::unique_ptr<TNEVDiskPageManager> FPageManager;
    std::unique_ptr<TNEVSystemDirectory> FSystemDir;
    std::unique_ptr<TNEVActiveSessionsFile> FActiveSessionsFile;
    std::unique_ptr<TNEVTableListFile> FTableListFile;
    std::vector<TNEVDatabaseSession*> FSessions;
    std::recursive_mutex FCSect;
};
