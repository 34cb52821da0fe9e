#pragma once
// The session registry of the component layer.
//
// TNEVSessionList: one per process (Sessions()), created on first use with
// the default session "Default" as its first member. Its session lock (one
// recursive critical section for the process) serialises every session and
// database operation; the list itself has a lock of its own.
//
// TNEVSession: a named session; the database components register with it
// by name (compared case-insensitively). Datasets find their database
// through OpenDatabase, which makes a temporary database component when no
// registered one has the name, and release it through CloseDatabase.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/components/NEVNames.h"

class TNEVDatabase;
class TNEVSessionList;

// The session's engine handle: present while the session is active.
class TNEVSessionComponentManager {
public:
    explicit TNEVSessionComponentManager(class TNEVSession& session) : FSession(session) {}
    TNEVSession& Session() const { return FSession; }

private:
    TNEVSession& FSession;
};

class TNEVSession {
public:
    // Notification kinds of OnDBNotify.
    enum TNotifyKind { dbOpen = 0, dbClose = 1, dbAdd = 2, dbRemove = 3 };

    explicit TNEVSession(std::string sessionName = std::string());
    ~TNEVSession();
    TNEVSession(const TNEVSession&) = delete;
    TNEVSession& operator=(const TNEVSession&) = delete;

    // Activating runs OnStartup, needs a name ("Session name missing"),
    // activates the default session first and obtains the handle.
    // Deactivating frees the temporary databases, closes the others and
    // releases the handle.
    void Open();
    void Close();
    bool Active() const { return FHandle != nullptr; }
    void SetActive(bool value) { value ? Open() : Close(); }

    const std::string& SessionName() const { return FSessionName; }
    // "Duplicate session name '%s'" when another session has it.
    void SetSessionName(const std::string& name);
    bool KeepConnections() const { return FKeepConnections; }
    void SetKeepConnections(bool value) { FKeepConnections = value; }
    bool IsDefault() const { return FDefault; }

    // A registered database with that name (case-insensitive), or nullptr.
    TNEVDatabase* FindDatabase(const std::string& databaseName) const;
    // Finds or makes (temporary) the database, connects it and counts one reference.
    TNEVDatabase& OpenDatabase(const std::string& databaseName);
    // One reference less; the last one closes a database that does not keep
    // its connection and frees a temporary one.
    void CloseDatabase(TNEVDatabase& database);


    std::function<void(TNEVSession&)> OnStartup;
    std::function<void(TNotifyKind, TNEVDatabase&)> OnDBNotify;

    // Registration of database components (TNEVDatabase calls these).
    // "Duplicate database name '%s'" when a named database is already there.
    void AddDatabase(TNEVDatabase& database);
    void RemoveDatabase(TNEVDatabase& database);
    void DBNotify(TNotifyKind kind, TNEVDatabase& database);
    // Kept without a caller: the session's Databases property, the list AddDatabase and RemoveDatabase keep.
    const std::vector<TNEVDatabase*>& Databases() const { return FDatabases; }

private:
    friend class TNEVSessionList;

    std::unique_ptr<TNEVSessionComponentManager> FHandle;
    std::vector<TNEVDatabase*> FDatabases;
    std::vector<std::unique_ptr<TNEVDatabase>> FTemporaryDatabases;
    bool FKeepConnections = true;
    bool FDefault = false;
    std::string FSessionName;
    int32_t FSessionNumber = 0;
};

class TNEVSessionList {
public:
    static TNEVSessionList& Instance();

    // Empty name: the default session. nullptr when there is none.
    TNEVSession* FindSession(const std::string& sessionName) const;
    // As FindSession; none raises 20002 "Invalid session name '%s'".
    TNEVSession& GetSessionByName(const std::string& sessionName) const;
    // Finds or creates the session, then activates it.
    // Kept without a caller: the session list's OpenSession operation (the program uses one session).
    TNEVSession& OpenSession(const std::string& sessionName);
    size_t Count() const;
    TNEVSession& Sessions(size_t index) const;
    TNEVSession& DefaultSession() const { return *FDefaultSession; }

    // The process-wide session lock.
    std::recursive_mutex& SessionLock() { return FSessionLock; }

    // Registration (TNEVSession calls these).
    void AddSession(TNEVSession& session);
    void RemoveSession(TNEVSession& session);

private:
    TNEVSessionList();

    mutable std::recursive_mutex FListLock;
    std::recursive_mutex FSessionLock;
    std::vector<TNEVSession*> FSessions;
    std::vector<std::unique_ptr<TNEVSession>> FOwnedSessions;
    TNEVSession* FDefaultSession = nullptr;
};

// The process-wide session list.
inline TNEVSessionList& Sessions() {
    return TNEVSessionList::Instance();
}
