/*
 * Puts the table locks of multi-user mode around the base class's connect, disconnect, commit and
 * rollback. Each of the four overrides runs under the database data lock, and DisconnectSession
 * calls Rollback while holding it, so Lock must be re-enterable by the same thread. The free
 * functions at the end work on the session's FInTransaction flag and hand its FSessionID to the
 * database data; commit and rollback clear the flag only after that call has returned, so an
 * exception leaves the transaction open.
 */
#include "engine/storage/TransactedDatabaseData.h"

#include "engine/foundation/NEVExcept.h"

namespace {

// Holds the database data lock for a scope.
class DataLock {
public:
    explicit DataLock(TNEVDiskDatabaseData& data) : FData(data) { FData.Lock(); }
    ~DataLock() { FData.Unlock(); }
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

private:
    TNEVDiskDatabaseData& FData;
};

}  // namespace

TNEVTransactedDatabaseData::~TNEVTransactedDatabaseData() = default;

void TNEVTransactedDatabaseData::ConnectSession(TNEVDatabaseSession& session) {
    DataLock lock(*this);
    TNEVDiskDatabaseData::ConnectSession(session);
    // Tested after the base call, because that call is what opens the database. A later session
    // finds the manager in place and shares it.
    if (IsOpened() && !FTableLockManager)
        FTableLockManager = std::make_unique<TNEVDatabaseTableLockManager>(MaxSessionCount(), PageManager());
}

void TNEVTransactedDatabaseData::DisconnectSession(TNEVDatabaseSession& session) {
    DataLock lock(*this);
    // The last session's open transaction is rolled back with its locks.
    if (SessionCount() == 1 && session.FInTransaction) {
        Rollback(session.FSessionID);
        session.FInTransaction = false;
    }
    if (MultiUser() && FTableLockManager && session.FSessionID >= 0)
        FTableLockManager->ReleaseSessionLocks(session.FSessionID);
    TNEVDiskDatabaseData::DisconnectSession(session);
    if (!IsOpened()) FTableLockManager.reset();
}

void TNEVTransactedDatabaseData::Commit(int32_t sessionID, bool doFlushBuffers) {
    DataLock lock(*this);
    const bool lockTables = MultiUser() && FTableLockManager;
    if (lockTables && !FTableLockManager->AddRWLocksBeforeCommit(sessionID))
        NEVRaise(20233, "Cannot commit changes. Locks of modified tables failed");
    // The locks outlive this call, so modified tables stay locked while their pages are applied.
    // If it throws, they remain until a rollback clears them.
    TNEVDiskDatabaseData::Commit(sessionID, doFlushBuffers);
    if (lockTables) FTableLockManager->ClearTransactionLocks(sessionID);
}

void TNEVTransactedDatabaseData::Rollback(int32_t sessionID) {
    DataLock lock(*this);
    if (MultiUser() && FTableLockManager) FTableLockManager->ClearTransactionLocks(sessionID);
    TNEVDiskDatabaseData::Rollback(sessionID);
}

void NEVStartTransaction(TNEVDatabaseSession& session) { session.FInTransaction = true; }

void NEVCommitTransaction(TNEVTransactedDatabaseData& databaseData, TNEVDatabaseSession& session,
                          bool doFlushBuffers) {
    if (!session.FInTransaction) NEVRaise(20229, "Database is not within a transaction. Cannot perform operation");
    databaseData.Commit(session.FSessionID, doFlushBuffers);
    session.FInTransaction = false;
}

void NEVRollbackTransaction(TNEVTransactedDatabaseData& databaseData, TNEVDatabaseSession& session) {
    if (!session.FInTransaction) NEVRaise(20229, "Database is not within a transaction. Cannot perform operation");
    databaseData.Rollback(session.FSessionID);
    session.FInTransaction = false;
}
