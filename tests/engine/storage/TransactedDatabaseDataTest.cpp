// Transactions: the session's flag and its errors, commit and rollback of a
// session's pages through the database data, and a multi-user commit whose
// raise of ltXIRW to ltRW fails.

#include "engine/storage/TransactedDatabaseData.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

// Gives each test its own database file in a temporary directory. A test may open that file
// through several data objects at once, and these act as separate clients that meet only through
// the file.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("tx.bbp");
        TNEVDiskDatabaseData data(FPath);
        data.SetMaxSessionCount(4);
        data.CreateDatabase();
    }

    std::unique_ptr<TNEVTransactedDatabaseData> Data() {
        auto data = std::make_unique<TNEVTransactedDatabaseData>(FPath);
        // Small retry values make a refused lock fail quickly instead of slowing the test.
        data->SetLockRetry(2, 1);
        return data;
    }

    static size_t DirtyPages(TNEVTransactedDatabaseData& data, int32_t sessionID) {
        // An unknown session has no page info and counts as zero dirty pages, so a zero result
        // does not prove that the session exists.
        const TNEVSessionPageInfo* info = data.PageManager()->Session(sessionID);
        return info ? info->DirtyPages.Count() : 0;
    }

    TempDir FDir;
    std::string FPath;
};

TEST_F(TransactionTest, CommitAndRollbackNeedATransaction) {
    auto data = Data();
    TNEVDatabaseSession session;
    // The session is connected first, so the two errors below come from the missing transaction
    // and not from a missing connection.
    data->ConnectSession(session);
    EXPECT_NEV_ERROR(NEVCommitTransaction(*data, session, false), 20229,
                     "Database is not within a transaction. Cannot perform operation");
    EXPECT_NEV_ERROR(NEVRollbackTransaction(*data, session), 20229, "Database is not within a transaction");

    NEVStartTransaction(session);
    // Copied out as a plain number because the header field changes when a page is added. It is
    // the baseline for both transactions below, and each page guard ends its block before the
    // rollback or commit runs.
    const int32_t lastUsed = data->PageManager()->DBHeader()->LastUsedPageNo;
    { TNEVPageGuard page = data->PageManager()->AddPageGuarded(session.FSessionID, ptTableRecord); }
    EXPECT_EQ(DirtyPages(*data, session.FSessionID), 1u);
    NEVRollbackTransaction(*data, session);
    EXPECT_FALSE(session.FInTransaction);
    EXPECT_EQ(DirtyPages(*data, session.FSessionID), 0u);
    EXPECT_EQ(int32_t(data->PageManager()->DBHeader()->LastUsedPageNo), lastUsed) << "the added page went back";

    NEVStartTransaction(session);
    { TNEVPageGuard page = data->PageManager()->AddPageGuarded(session.FSessionID, ptTableRecord); }
    NEVCommitTransaction(*data, session, true);
    EXPECT_FALSE(session.FInTransaction);
    EXPECT_EQ(DirtyPages(*data, session.FSessionID), 0u);
    data->DisconnectSession(session);
    // Exactly one page more than the baseline: the rolled back page gave its number back, so only
    // the second transaction's page counts. The session leaves before the file is read directly.
    EXPECT_EQ(int32_t(ReadHeader(FPath).LastUsedPageNo), lastUsed + 1) << "the committed page is in the file";
    EXPECT_EQ(data->TableLockManager(), nullptr) << "freed with the last session";
}

TEST_F(TransactionTest, FailedCommitLocksKeepTheChangesUncommitted) {
    auto one = Data();
    auto two = Data();
    TNEVDatabaseSession writer, reader;
    // Both flags are set before connecting, and the lock manager is expected to exist right
    // afterwards.
    writer.FMultiUser = reader.FMultiUser = true;
    one->ConnectSession(writer);
    two->ConnectSession(reader);
    // The two sessions come from different data objects. With equal IDs their locks would belong
    // to one session and could not conflict.
    ASSERT_NE(writer.FSessionID, reader.FSessionID);
    ASSERT_NE(one->TableLockManager(), nullptr);
    one->TableLockManager()->SetTransactionRetry(2, 1);

    const int32_t table = TNEVTableLocksFile(one->PageManager()).CreateFile(4);
    // The new locks file has to be applied under the system session before the second data object
    // can open it by its page number.
    one->PageManager()->ApplyChanges(kNEVSystemSessionID);
    TNEVTableLocksFile writerFile(one->PageManager()), readerFile(two->PageManager());
    writerFile.OpenFile(table);
    readerFile.OpenFile(table);

    NEVStartTransaction(writer);
    // Order matters here: the writer takes ltXIRW, then the reader still gets ltS beside it. Only
    // the later raise to ltRW collides with the reader.
    ASSERT_TRUE(one->TableLockManager()->LockTable(writer.FSessionID, ltXIRW, false, false, 2, 2, writerFile));
    { TNEVPageGuard page = one->PageManager()->AddPageGuarded(writer.FSessionID, ptTableRecord); }
    ASSERT_TRUE(two->TableLockManager()->LockTable(reader.FSessionID, ltS, false, false, 2, 2, readerFile));

    EXPECT_NEV_ERROR(NEVCommitTransaction(*one, writer, false), 20233,
                     "Cannot commit changes. Locks of modified tables failed");
    // The transaction stays open after the failure, so the same commit can simply be called again
    // once the lock is free.
    EXPECT_TRUE(writer.FInTransaction);
    EXPECT_EQ(DirtyPages(*one, writer.FSessionID), 1u) << "the changes stay uncommitted";
    // A failed raise must not leave ltRW in the writer's list, or the session would appear to hold
    // a lock it was refused.
    EXPECT_FALSE(one->TableLockManager()->SessionLockList(writer.FSessionID).LockExists(ltRW, table));

    // Once the reader is gone the commit goes through and drops the locks.
    ASSERT_TRUE(two->TableLockManager()->UnlockTable(reader.FSessionID, ltS, false, false, readerFile));
    NEVCommitTransaction(*one, writer, false);
    EXPECT_EQ(DirtyPages(*one, writer.FSessionID), 0u);
    // The count covers the ltXIRW taken before the commit as well as the raised lock.
    EXPECT_EQ(one->TableLockManager()->SessionLockList(writer.FSessionID).Count(), 0);
    two->DisconnectSession(reader);
    one->DisconnectSession(writer);
}

TEST_F(TransactionTest, DisconnectingGivesUpTheSessionsLocks) {
    auto one = Data();
    auto two = Data();
    TNEVDatabaseSession leaving, other;
    leaving.FMultiUser = other.FMultiUser = true;
    one->ConnectSession(leaving);
    const int32_t table = TNEVTableLocksFile(one->PageManager()).CreateFile(4);
    one->PageManager()->ApplyChanges(kNEVSystemSessionID);
    TNEVTableLocksFile leavingFile(one->PageManager());
    leavingFile.OpenFile(table);
    ASSERT_TRUE(one->TableLockManager()->LockTable(leaving.FSessionID, ltS, false, false, 2, 2, leavingFile));
    // The same lock is taken twice on purpose: disconnecting has to give up repeated locks too,
    // not just one of them.
    ASSERT_TRUE(one->TableLockManager()->LockTable(leaving.FSessionID, ltS, false, false, 2, 2, leavingFile));
    ASSERT_TRUE(one->TableLockManager()->LockRecord(leaving.FSessionID, leavingFile, 1, 1, TNEVPageItemID{8, 2}));
    TNEVDatabaseSession stays;
    stays.FMultiUser = true;
    one->ConnectSession(stays);  // keeps the database open after the first leaves
    // Saved before the disconnect, so the lock list can still be looked up by the ID the session
    // had while it was connected.
    const int32_t leavingID = leaving.FSessionID;
    one->DisconnectSession(leaving);
    EXPECT_EQ(one->TableLockManager()->SessionLockList(leavingID).Count(), 0);

    two->ConnectSession(other);
    TNEVTableLocksFile otherFile(two->PageManager());
    otherFile.OpenFile(table);
    // ltRW cannot be had while another session holds ltS, so success through the second data
    // object shows that the lock is gone from the shared file and not merely from the first
    // object's list.
    EXPECT_TRUE(two->TableLockManager()->LockTable(other.FSessionID, ltRW, false, false, 2, 2, otherFile))
        << "the reader's byte is free again";
    EXPECT_FALSE(two->TableLockManager()->IsRecordLocked(other.FSessionID, otherFile, TNEVPageItemID{8, 2}));
    two->TableLockManager()->ReleaseSessionLocks(other.FSessionID);
    two->DisconnectSession(other);
    one->DisconnectSession(stays);
}

}  // namespace
