/*
 * Shares one page manager, and the internal file objects built on it, among the sessions of a
 * database. ConnectSession builds them through OpenDiskDatabase for the first session, and
 * DisconnectSession tears them down with CloseDiskDatabase after the last. In between, the
 * table-list and page operations work on these members under the recursive lock; while the
 * database is closed they raise an error, do nothing or return zero. CreateDatabase uses a page
 * manager of its own and leaves the members alone.
 */
#include "engine/storage/DiskDatabaseData.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"

TNEVDiskDatabaseData::TNEVDiskDatabaseData(std::string databaseName, platform::FileSystem& fileSystem)
    : FDatabaseName(std::move(databaseName)), FFileSystem(fileSystem) {}

TNEVDiskDatabaseData::~TNEVDiskDatabaseData() {
    Guard lock(FCSect);
    CloseDiskDatabase();
}

std::unique_ptr<TNEVDiskPageManager> TNEVDiskDatabaseData::MakePageManager() {
    auto pm = std::make_unique<TNEVDiskPageManager>(FFileSystem);
    // The retry settings are copied here, so a SetLockRetry made while the database is open counts
    // from the next open on.
    pm->SetLockRetry(FLockTryCount, FLockDelayMS);
    return pm;
}

void TNEVDiskDatabaseData::RollbackTables(int32_t) {}

bool TNEVDiskDatabaseData::SuppressDBHeaderErrors() const {
    return FPageManager && FPageManager->FreeSpaceManager() && FPageManager->FreeSpaceManager()->SuppressDBHeaderErrors();
}

void TNEVDiskDatabaseData::SetSuppressDBHeaderErrors(bool suppress) {
    if (FPageManager && FPageManager->FreeSpaceManager())
        FPageManager->FreeSpaceManager()->SetSuppressDBHeaderErrors(suppress);
}

void TNEVDiskDatabaseData::CreateDatabase() {
    Guard lock(FCSect);
    auto pm = MakePageManager();
    pm->CreateAndOpenDatabase(FDatabaseName, FPassword, FPageSize, FPageCountInExtent);
    TNEVSystemDirectory directory(pm.get());
    directory.CreateDirectory();
    TNEVActiveSessionsFile sessions(pm.get());
    const int32_t sessionsStart = sessions.CreateFile(FMaxSessionCount);
    TNEVTableListFile tableList(pm.get());
    const int32_t tableListStart = tableList.CreateFile();
    // The directory records where the two files start, which is known only after they have been
    // created; OpenDiskDatabase finds them through these entries.
    directory.CreateFile(dbftActiveSessionsList, sessionsStart);
    directory.CreateFile(dbftTablesList, tableListStart);
    directory.SaveDirectory();
    // The pages added above belong to the system session and reach the file with this call, so it
    // has to come before CloseDatabase.
    pm->ApplyChanges(kNEVSystemSessionID);
    pm->CloseDatabase();
}

void TNEVDiskDatabaseData::OpenDiskDatabase(TNEVDatabaseSession& session) {
    try {
        FPageManager = MakePageManager();
        // The open asks with FReadOnlySetting, not FReadOnly, because FReadOnly may still hold the
        // result of an earlier open, such as the fallback in ConnectSession.
        TNEVOpenMode mode{
            .ReadOnly = FReadOnlySetting, .Exclusive = session.FExclusive, .MultiUser = session.FMultiUser};
        FPageManager->OpenDatabase(FDatabaseName, FPassword, mode);
        FReadOnly = mode.ReadOnly;
        FMultiUser = FPageManager->MultiUser();
        FRepairNeeded = mode.RepairNeeded;
        FPassword = FPageManager->Password();
        FPageSize = FPageManager->DBHeader()->PageSize;
        FPageCountInExtent = FPageManager->DBHeader()->PageCountInExtent;

        FSystemDir = std::make_unique<TNEVSystemDirectory>(FPageManager.get());
        FSystemDir->LoadDirectory();
        const int32_t sessionsStart = FSystemDir->GetFileFirstPageNo(dbftActiveSessionsList);
        const int32_t tableListStart = FSystemDir->GetFileFirstPageNo(dbftTablesList);
        if (sessionsStart < 0 || tableListStart < 0)
            NEVRaise(30482, "Invalid database format: the system directory of '%s' lacks its %s file", FDatabaseName,
                     sessionsStart < 0 ? "sessions" : "table list");
        FActiveSessionsFile = std::make_unique<TNEVActiveSessionsFile>(FPageManager.get());
        FActiveSessionsFile->OpenFile(sessionsStart);
        FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
        FTableListFile = std::make_unique<TNEVTableListFile>(FPageManager.get());
        FTableListFile->OpenFile(tableListStart);
        FTableListFile->Load();
    } catch (...) {
        // Releases whatever was built before the failure, so IsOpened is false again and a later
        // connect starts afresh.
        CloseDiskDatabase();
        throw;
    }
}

void TNEVDiskDatabaseData::CloseDiskDatabase() {
    // The file objects were given a plain pointer to the page manager, so they go before it. Null
    // members are tolerated, which lets this run after a half-finished open or a second time.
    FSystemDir.reset();
    FTableListFile.reset();
    FActiveSessionsFile.reset();
    if (FPageManager) FPageManager->CloseDatabase();
    FPageManager.reset();
    FSingleUserConnected = false;
}

void TNEVDiskDatabaseData::ConnectSession(TNEVDatabaseSession& session) {
    Guard lock(FCSect);
    const bool opening = !IsOpened();
    if (opening) {
        OpenDiskDatabase(session);
    } else if (session.FMultiUser != FMultiUser) {
        // The mode is settled by the session that opened the database. A mismatch is raised before
        // the new session is registered, so the sessions already connected are not disturbed.
        NEVRaise(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    }
    try {
        session.FRepairNeeded = FRepairNeeded;
        session.FMultiUser = FMultiUser;
        if (FMultiUser) {
            session.FSessionID = FActiveSessionsFile->MultiUserConnect();
        } else {
            session.FSessionID = 0;
            // The first session of the process claims the file and later ones share the result. If
            // the claim failed, they stay read-only too, since FSessions is no longer empty and no
            // new attempt is made.
            if (FSessions.empty() && !FSingleUserConnected) {
                FSingleUserConnected = FActiveSessionsFile->SingleUserConnect();
                if (FSingleUserConnected && !FReadOnly) FPageManager->SetHeldAlone(true);
                // Another process has the file open: this one only reads.
                if (!FSingleUserConnected) FReadOnly = true;
            }
        }
        session.FReadOnly = FReadOnly;
        FSessions.push_back(&session);
    } catch (...) {
        if (FSessions.empty()) CloseDiskDatabase();
        throw;
    }
}

void TNEVDiskDatabaseData::DisconnectSession(TNEVDatabaseSession& session) {
    Guard lock(FCSect);
    const auto it = std::find(FSessions.begin(), FSessions.end(), &session);
    if (it == FSessions.end()) return;
    if (FMultiUser) {
        FActiveSessionsFile->MultiUserDisconnect(session.FSessionID);
    } else if (FSingleUserConnected && FSessions.size() == 1) {
        // The session is still in the list here, so a size of 1 means it is the last and the claim
        // can be given up.
        FActiveSessionsFile->SingleUserDisconnect();
        FSingleUserConnected = false;
        FPageManager->SetHeldAlone(FPageManager->Exclusive() && !FReadOnly);
    }
    FSessions.erase(std::find(FSessions.begin(), FSessions.end(), &session));
    if (FSessions.empty()) {
        // Has to precede CloseDiskDatabase, because Rollback returns at once without a page
        // manager. The nested call relies on the lock being recursive.
        if (session.FInTransaction) {
            Rollback(session.FSessionID);
            session.FInTransaction = false;
        }
        CloseDiskDatabase();
    }
    session.FSessionID = kNEVInvalidSessionID;
}

bool TNEVDiskDatabaseData::FreeIfNoSessionsConnected() const { return FSessions.empty(); }

// The caller passes its own error code, so the number raised hints at the kind of operation that
// met a closed database.
TNEVTableListFile& TNEVDiskDatabaseData::TableList(int32_t errorCode) {
    if (!FTableListFile) NEVRaise(errorCode, "Pointer is nil");
    return *FTableListFile;
}

void TNEVDiskDatabaseData::GetTablesList(std::vector<std::string>& list) {
    Guard lock(FCSect);
    TableList(20129).GetTablesList(list);
}

void TNEVDiskDatabaseData::LockTables() {
    Guard lock(FCSect);
    // The data lock is held through all the tries, so other threads of this process wait as well,
    // up to about 4 seconds. A closed database raises the same 20210 at once.
    if (!FPageManager ||
        !TryRepeatedly(kTablesLockTryCount, kTablesLockDelayMS, [this] { return FPageManager->LockTables(); }))
        NEVRaise(20210, "Database tables are locked");
}

void TNEVDiskDatabaseData::UnlockTables() {
    Guard lock(FCSect);
    if (!FPageManager || !FPageManager->UnlockTables()) NEVRaise(20211, "Cannot unlock database tables");
}

// Changes the loaded list and then saves it. LockTables is not called here, so keeping other
// processes out during the change is up to the caller.
void TNEVDiskDatabaseData::AddTableToList(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                                          int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo) {
    Guard lock(FCSect);
    TNEVTableListFile& list = TableList(20129);
    list.AddTable(tableID, tableName, locksFilePageNo, mostUpdatedFilePageNo, metadataFilePageNo);
    list.Save();
}

void TNEVDiskDatabaseData::GetTableFromList(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                                            int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo) {
    Guard lock(FCSect);
    TableList(20130).OpenTable(tableName, tableID, locksFilePageNo, mostUpdatedFilePageNo, metadataFilePageNo);
}

void TNEVDiskDatabaseData::RemoveTableFromList(const std::string& tableName) {
    Guard lock(FCSect);
    TNEVTableListFile& list = TableList(20131);
    list.RemoveTable(tableName);
    list.Save();
}

void TNEVDiskDatabaseData::RenameTableInList(const std::string& tableName, const std::string& newTableName) {
    Guard lock(FCSect);
    TNEVTableListFile& list = TableList(20131);
    list.RenameTable(tableName, newTableName);
    list.Save();
}

int32_t TNEVDiskDatabaseData::GetNewObjectId() {
    Guard lock(FCSect);
    if (!FPageManager) NEVRaise(30768, "Error - database file is not opened.");
    return FPageManager->GetNextObjectID();
}

void TNEVDiskDatabaseData::TruncateDatabase() {
    Guard lock(FCSect);
    if (!FPageManager) NEVRaise(30769, "Error - database file is not opened.");
    FPageManager->TruncateDatabase();
}

int32_t TNEVDiskDatabaseData::GetDBFileConnectionsCount() {
    Guard lock(FCSect);
    if (!FActiveSessionsFile) NEVRaise(30770, "Error - database file is not opened.");
    return FActiveSessionsFile->GetDBFileConnectionsCount();
}

void TNEVDiskDatabaseData::FlushBuffers() {
    Guard lock(FCSect);
    if (FPageManager && FPageManager->IsOpened()) FPageManager->DatabaseFile().FlushFileBuffers();
}

void TNEVDiskDatabaseData::Commit(int32_t sessionID, bool doFlushBuffers) {
    Guard lock(FCSect);
    if (!FPageManager) NEVRaise(30771, "Error - database file is not opened.");
    FPageManager->ApplyChanges(sessionID);
    // Flushed after ApplyChanges so that the pages just written are covered; without the flush
    // they may still sit in the operating system's cache.
    if (doFlushBuffers) FPageManager->DatabaseFile().FlushFileBuffers();
}

uint64_t TNEVDiskDatabaseData::UncommittedBytes(int32_t sessionID) {
    Guard lock(FCSect);
    return FPageManager ? FPageManager->UncommittedBytes(sessionID) : 0;
}

void TNEVDiskDatabaseData::SetPageCacheBytes(uint64_t bytes) {
    Guard lock(FCSect);
    // The budget is not remembered here: set before the open it has no effect, and it has to be
    // set again after a reopen.
    if (FPageManager) FPageManager->SetCacheBytes(bytes);
}

void TNEVDiskDatabaseData::Rollback(int32_t sessionID) {
    Guard lock(FCSect);
    if (!FPageManager) return;
    // The page changes are cancelled first, so an override of RollbackTables runs when they are
    // already gone.
    FPageManager->CancelChanges(sessionID);
    RollbackTables(sessionID);
}
