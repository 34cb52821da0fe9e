/*
 * Keeps the process's named sessions and the databases registered with each, and counts the
 * references held on those databases. A request enters at TNEVSession::OpenDatabase, which
 * activates the session, finds or makes the database, opens it and adds a reference; CloseDatabase
 * takes that reference back and decides whether the database stays connected, closes or is freed.
 * Close and both of these calls run under the process-wide session lock, while the session list
 * guards its vectors with a lock of its own. Both locks are recursive because methods holding them
 * call others that take them again.
 */
#include "engine/components/NEVSession.h"

#include <algorithm>
#include <cctype>

#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVDatabaseDataList.h"
#include "engine/components/NEVEngineError.h"
#include "engine/foundation/NEVExcept.h"

namespace {
using SessionGuard = std::lock_guard<std::recursive_mutex>;
}

// ---------------------------------------------------------------------------
// TNEVSession

TNEVSession::TNEVSession(std::string sessionName) : FSessionName(std::move(sessionName)) {}

TNEVSession::~TNEVSession() {
    try {
        Close();
    } catch (...) {
    }
    // Close returns at once on an inactive session and may also have thrown, so temporary
    // databases can still be waiting here.
    std::vector<std::unique_ptr<TNEVDatabase>> temporary = std::move(FTemporaryDatabases);
    FTemporaryDatabases.clear();
    temporary.clear();
    if (!FDefault) Sessions().RemoveSession(*this);
}

// OnStartup runs before the name check, so a handler can still supply the name. The handle is made
// last: if any earlier step throws, the session stays inactive. Active() is therefore false while
// the handler runs, and the handler must not open this same session.
void TNEVSession::Open() {
    if (Active()) return;
    if (OnStartup) OnStartup(*this);
    if (FSessionName.empty()) throw EDatabaseError("Session name missing");
    TNEVSession& def = Sessions().DefaultSession();
    if (&def != this) def.Open();
    FHandle = std::make_unique<TNEVSessionComponentManager>(*this);
}

void TNEVSession::Close() {
    if (!Active()) return;
    SessionGuard lock(Sessions().SessionLock());
    // A temporary database closes as it is freed; the list is emptied first
    // so that releases made while they close find nothing to free twice.
    std::vector<std::unique_ptr<TNEVDatabase>> temporary = std::move(FTemporaryDatabases);
    FTemporaryDatabases.clear();
    temporary.clear();
    // The loop walks a copy because closing a database may change FDatabases. The handle goes
    // after the loop, so the session still counts as active while its databases close.
    for (TNEVDatabase* db : std::vector<TNEVDatabase*>(FDatabases)) db->Close();
    FHandle.reset();
}

void TNEVSession::SetSessionName(const std::string& name) {
    // A change of case only, such as "main" to "Main", skips the duplicate search, which would
    // find this very session.
    if (NEVSameName(name, FSessionName)) {
        FSessionName = name;
        return;
    }
    // An empty name must skip the search, since FindSession answers it with the default session.
    if (!name.empty() && Sessions().FindSession(name))
        throw EDatabaseError("Duplicate session name '" + name + "'");
    FSessionName = name;
}

TNEVDatabase* TNEVSession::FindDatabase(const std::string& databaseName) const {
    for (TNEVDatabase* db : FDatabases)
        if (NEVSameName(db->DatabaseName(), databaseName)) return db;
    return nullptr;
}

// The lock spans lookup and creation, so two threads asking for the same new name cannot both make
// a component. The reference is added only after Open succeeds; a call that throws owes no
// CloseDatabase, and one that returns owes exactly one.
TNEVDatabase& TNEVSession::OpenDatabase(const std::string& databaseName) {
    SessionGuard lock(Sessions().SessionLock());
    Open();
    TNEVDatabase* db = FindDatabase(databaseName);
    if (!db) {
        auto temp = std::make_unique<TNEVDatabase>();
        temp->Temporary = true;
        temp->SilentMode = true;
        temp->KeepConnection = FKeepConnections;
        temp->SetSessionName(FSessionName);
        temp->SetDatabaseName(databaseName);
        // Without a component of that name, the name is the file's path.
        temp->SetDatabaseFileName(databaseName);
        db = temp.get();
        FTemporaryDatabases.push_back(std::move(temp));
    }
    db->Open();
    db->AddRef();
    return *db;
}

void TNEVSession::CloseDatabase(TNEVDatabase& database) {
    SessionGuard lock(Sessions().SessionLock());
    // With two references, the first call leaves one and returns below; the second reaches zero
    // and goes on to close. A temporary database copies FKeepConnections, true by default, so it
    // normally outlives its last reference and is freed when the session closes.
    database.Release();
    // A database that is closing closes its datasets itself.
    if (database.RefCount() > 0 || database.KeepConnection || database.Closing()) return;
    if (!database.Temporary) {
        database.Close();
        return;
    }
    // Erasing the entry destroys the component, so `database` must not be touched afterwards. A
    // registered database is not owned here and was only closed above.
    const auto it = std::find_if(FTemporaryDatabases.begin(), FTemporaryDatabases.end(),
                                 [&](const auto& d) { return d.get() == &database; });
    if (it != FTemporaryDatabases.end()) FTemporaryDatabases.erase(it);
}

// Adding the same component twice does nothing. Several unnamed databases may coexist, as only
// non-empty names are checked. The notification follows the insertion, so a handler already finds
// the database in the list.
void TNEVSession::AddDatabase(TNEVDatabase& database) {
    if (std::find(FDatabases.begin(), FDatabases.end(), &database) != FDatabases.end()) return;
    if (!database.DatabaseName().empty() && FindDatabase(database.DatabaseName()))
        throw EDatabaseError("Duplicate database name '" + database.DatabaseName() + "'");
    FDatabases.push_back(&database);
    DBNotify(dbAdd, database);
}

void TNEVSession::RemoveDatabase(TNEVDatabase& database) {
    const auto it = std::find(FDatabases.begin(), FDatabases.end(), &database);
    if (it == FDatabases.end()) return;
    FDatabases.erase(it);
    DBNotify(dbRemove, database);
}

void TNEVSession::DBNotify(TNotifyKind kind, TNEVDatabase& database) {
    if (OnDBNotify) OnDBNotify(kind, database);
}

// ---------------------------------------------------------------------------
// TNEVSessionList

TNEVSessionList::TNEVSessionList() {
    // The list of open files is made first so that it outlives the sessions
    // (statics go in the reverse order they were made): databases still
    // connected at exit disconnect through it.
    TNEVDatabaseDataList::Instance();
    // The list's static is still being initialised here, so the TNEVSession constructor must not
    // call Sessions(): re-entering that initialisation is undefined behaviour. FSessions holds
    // plain pointers for lookup; FOwnedSessions decides lifetime.
    auto def = std::make_unique<TNEVSession>("Default");
    def->FDefault = true;
    FDefaultSession = def.get();
    FSessions.push_back(def.get());
    FOwnedSessions.push_back(std::move(def));
}

TNEVSessionList& TNEVSessionList::Instance() {
    static TNEVSessionList list;
    return list;
}

// The lock covers the search, not the returned pointer; the caller must know that the session
// stays alive.
TNEVSession* TNEVSessionList::FindSession(const std::string& sessionName) const {
    std::lock_guard lock(FListLock);
    if (sessionName.empty()) return FDefaultSession;
    for (TNEVSession* s : FSessions)
        if (NEVSameName(s->SessionName(), sessionName)) return s;
    return nullptr;
}

TNEVSession& TNEVSessionList::GetSessionByName(const std::string& sessionName) const {
    TNEVSession* s = FindSession(sessionName);
    if (!s) NEVRaise(20002, "Invalid session name '%s'", sessionName);
    return *s;
}

// The list lock is held from the search to the insertion, so a name is created once. If Open
// throws, the new session stays listed but inactive, and the next call finds it and tries again.
TNEVSession& TNEVSessionList::OpenSession(const std::string& sessionName) {
    std::lock_guard lock(FListLock);
    TNEVSession* s = FindSession(sessionName);
    if (!s) {
        auto owned = std::make_unique<TNEVSession>(sessionName);
        s = owned.get();
        FOwnedSessions.push_back(std::move(owned));
        FSessions.push_back(s);
    }
    s->Open();
    return *s;
}

size_t TNEVSessionList::Count() const {
    std::lock_guard lock(FListLock);
    return FSessions.size();
}

// An index out of range throws std::out_of_range. Count and this method lock separately, so a
// count may be outdated by the time it is used as a bound.
TNEVSession& TNEVSessionList::Sessions(size_t index) const {
    std::lock_guard lock(FListLock);
    return *FSessions.at(index);
}

void TNEVSessionList::AddSession(TNEVSession& session) {
    std::lock_guard lock(FListLock);
    if (!session.SessionName().empty() && FindSession(session.SessionName()))
        throw EDatabaseError("Duplicate session name '" + session.SessionName() + "'");
    FSessions.push_back(&session);
}

void TNEVSessionList::RemoveSession(TNEVSession& session) {
    std::lock_guard lock(FListLock);
    // The default session stays listed because empty names resolve to it.
    if (&session == FDefaultSession) return;
    FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), &session), FSessions.end());
}
