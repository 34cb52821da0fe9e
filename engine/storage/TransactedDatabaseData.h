#pragma once
// When a session's changes reach the database file.
//
// Outside a transaction every change the table storage makes ends with a
// commit of that session's pages. Inside one (StartTransaction) the
// changed pages stay in the session's private dirty list until Commit
// writes them all in one commit or Rollback drops them. There is no
// journal: a commit writes the pages in place under the header's
// WriteChangesState marker (the protocol, and what a crash or a power loss
// leaves behind, is stated in DiskPageManager.h).
//
// TNEVTransactedDatabaseData is the database data object with the table
// lock manager of multi-user mode: the manager exists while the database
// is open, and Commit / Rollback take and clear the transaction's table
// locks around the page manager's ApplyChanges / CancelChanges.

#include <cstdint>
#include <memory>

#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/TableLockManager.h"

class TNEVTransactedDatabaseData : public TNEVDiskDatabaseData {
public:
    using TNEVDiskDatabaseData::TNEVDiskDatabaseData;
    ~TNEVTransactedDatabaseData() override;

    // Connecting the first session opens the database and creates the lock
    // manager; disconnecting the last one frees it.
    void ConnectSession(TNEVDatabaseSession& session) override;
    void DisconnectSession(TNEVDatabaseSession& session) override;

    // Multi-user: the session's ltXIRW locks are raised to ltRW first
    // (failure: 20233, and the changes stay uncommitted); then the pages are
    // applied, the file flushed when asked, and the transaction's locks
    // dropped.
    void Commit(int32_t sessionID, bool doFlushBuffers) override;
    // Multi-user: the transaction's locks are dropped first; then the
    // session's pages are cancelled and every open table rolls back.
    void Rollback(int32_t sessionID) override;

    // The lock manager of the open database, or nullptr while it is closed.
    TNEVDatabaseTableLockManager* TableLockManager() const { return FTableLockManager.get(); }

private:
    std::unique_ptr<TNEVDatabaseTableLockManager> FTableLockManager;
};

// The session's transaction: StartTransaction sets the flag; Commit and
// Rollback outside a transaction fail with 20229, else they go to the
// database data and clear the flag (a failed commit keeps it, so that the
// caller can still roll back).
void NEVStartTransaction(TNEVDatabaseSession& session);
void NEVCommitTransaction(TNEVTransactedDatabaseData& databaseData, TNEVDatabaseSession& session,
                          bool doFlushBuffers);
void NEVRollbackTransaction(TNEVTransactedDatabaseData& databaseData, TNEVDatabaseSession& session);
