// Table and record locks of multi-user mode: the lock list's bookkeeping,
// the compatibility of kinds between sessions (sessions of one handle and
// of two handles, which lock like two processes), the exclusive lock that
// keeps the file-wide lock, covering and physical entries, record locks
// with their stored id, and the locks of a commit.

#include <sys/wait.h>
#include <unistd.h>

#include "engine/storage/TableLockManager.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

// The locks files created in SetUp and the lock managers of the handles both get this count, so
// they agree on the number of sessions. The tests use session numbers 0 to 2, all below it.
constexpr int32_t kSessions = 4;

class TableLockTest : public ::testing::Test {
protected:
    // The pages of both locks files are created in the system session, so they are committed
    // before this page manager closes. The handles opened later by the tests find the files only
    // by the two stored numbers.
    void SetUp() override {
        FPath = FDir.File("locks.bbp");
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(FPath, {}, 4096, 8);
        FTableA = TNEVTableLocksFile(&pm).CreateFile(kSessions);
        FTableB = TNEVTableLocksFile(&pm).CreateFile(kSessions);
        pm.ApplyChanges(kNEVSystemSessionID);
        pm.CloseDatabase();
    }

    // One open database handle with its lock manager and the two tables'
    // locks files; two of them lock against each other like two processes.
    struct Handle {
        // Locks, A and B are built on a pointer to PageManager. Members are destroyed in reverse
        // order of declaration, so PageManager must stay first to outlive them.
        TNEVDiskPageManager PageManager;
        std::unique_ptr<TNEVDatabaseTableLockManager> Locks;
        std::unique_ptr<TNEVTableLocksFile> A, B;

        Handle(const std::string& path, int32_t tableA, int32_t tableB, bool exclusive = false) {
            TNEVOpenMode mode{.Exclusive = exclusive, .MultiUser = true};
            // Refusal is an expected result in many tests, so this and the retries below are kept
            // short. The lock retry is set before the database is opened.
            PageManager.SetLockRetry(2, 1);
            PageManager.OpenDatabase(path, {}, mode);
            Locks = std::make_unique<TNEVDatabaseTableLockManager>(kSessions, &PageManager);
            Locks->SetUnlockRetry(3, 1);
            Locks->SetTransactionRetry(3, 2);
            A = std::make_unique<TNEVTableLocksFile>(&PageManager);
            A->OpenFile(tableA);
            B = std::make_unique<TNEVTableLocksFile>(&PageManager);
            B->OpenFile(tableB);
        }
        bool Lock(int32_t session, TNEVLockType type, TNEVTableLocksFile& file, bool allowXIRWAfterSIRW = false) {
            return Locks->LockTable(session, type, allowXIRWAfterSIRW, false, 2, 3, file);
        }
        // The fixed false before the file makes an unlock without a matching entry raise error
        // 20202. A test that wants this tolerated calls UnlockTable directly with true.
        bool Unlock(int32_t session, TNEVLockType type, TNEVTableLocksFile& file, bool ignoreCount = false) {
            return Locks->UnlockTable(session, type, ignoreCount, false, file);
        }
        // The session's byte of that kind is held in the file (by this handle).
        bool ByteHeld(int32_t session, TNEVLockType type, TNEVTableLocksFile& file) {
            // Locking the byte again through the same handle is refused
            // exactly when the handle holds it.
            if (file.LockTable(session, type)) {
                // The probe has just taken the byte itself. Without giving it back, the check
                // would leave a lock in the file that no session's list knows of.
                file.UnlockTable(session, type);
                return false;
            }
            return true;
        }
        // Finds the session's list entry by kind and start page number. A missing entry fails the
        // test without ending it, so the index falls back to 0 instead of staying negative. The
        // tests read the result at once, before another call can change the list.
        const TNEVTableLockItem& Entry(int32_t session, TNEVLockType type, TNEVTableLocksFile& file) {
            const TNEVTableLockList& list = Locks->SessionLockList(session);
            const int32_t i = list.Find(type, file.GetStartPageNo());
            EXPECT_GE(i, 0);
            return list.Item(i < 0 ? 0 : i);
        }
    };

    // Each call gives an independent handle on the same file. The handles are locals of the test
    // bodies, so they are gone before the fixture's directory object is destroyed.
    std::unique_ptr<Handle> Open(bool exclusive = false) {
        return std::make_unique<Handle>(FPath, FTableA, FTableB, exclusive);
    }

    TempDir FDir;
    std::string FPath;
    // Besides opening the locks files, these numbers are the table key in the lock lists, which is
    // why tests can pass them to LockExists.
    int32_t FTableA = -1, FTableB = -1;
};

TEST(TableLockListTest, CountsRemovesAndCovers) {
    TNEVTableLockList list;
    list.AddLock(ltS, 7, false, true);
    // The count goes to 2, then to 1 and 0 with the two removals below. The entry stays physical
    // from the first call although this one passes false, so the last removal still returns true.
    list.AddLock(ltS, 7, false, false);  // re-entry: the count only
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).Count, 2);
    EXPECT_FALSE(list.RemoveLock(ltS, 7, false)) << "the entry stays: no physical lock given up";
    EXPECT_TRUE(list.RemoveLock(ltS, 7, false)) << "the last removal reports the physical lock";
    EXPECT_NEV_ERROR(list.RemoveLock(ltS, 7, false), 20202, "Cannot remove table lock. Lock not found");

    list.AddLock(ltRW, 7, true, true);
    EXPECT_TRUE(list.StrongerLockExists(ltS, 7));
    EXPECT_TRUE(list.StrongerLockExists(ltSIRW, 7));
    EXPECT_FALSE(list.StrongerLockExists(ltXIRW, 7)) << "ltRW does not cover ltXIRW";
    EXPECT_FALSE(list.StrongerLockExists(ltS, 8)) << "another table";
    EXPECT_FALSE(list.StrongerLockExists(ltRW, 7)) << "an entry of the same kind is not a stronger one";
    EXPECT_TRUE(list.LockExists(ltRW, 7, true));
    EXPECT_FALSE(list.LockExists(ltRW, 7, false));
    list.AddLock(ltS, 7, false, false);
    // Index 1 is the ltS entry just added without a physical lock, behind ltRW at index 0. It is
    // weaker than ltRW but not weaker than ltIS, so only the first question is answered with true.
    EXPECT_TRUE(list.IsWeakerNonPhysicalLock(1, ltRW));
    EXPECT_FALSE(list.IsWeakerNonPhysicalLock(1, ltIS));
    EXPECT_NEV_ERROR(list.CheckEmpty(), 20201, "Some table locks still exist");
    list.RemoveLock(ltRW, 7, true);
    list.RemoveLock(ltS, 7, true);
    // With both entries removed this must return normally; an entry left over would raise 20201
    // and fail the test.
    list.CheckEmpty();
}

// The expected values fit a simple reading of the compatibility table below: a kind covers another
// if it refuses at least everything the other refuses. ltRW refuses ltS, ltXIRW, ltRW and ltX,
// while ltS refuses only ltRW and ltX, so ltRW covers ltS. ltXIRW lets ltS pass, which ltRW does
// not, so it cannot cover ltRW.
TEST(TableLockListTest, CoverageFollowsTheCompatibilityTable) {
    EXPECT_TRUE(NEVLockCovers(ltRW, ltS));
    EXPECT_TRUE(NEVLockCovers(ltXIRW, ltSIRW));
    EXPECT_FALSE(NEVLockCovers(ltS, ltRW));
    EXPECT_FALSE(NEVLockCovers(ltXIRW, ltRW));
    for (int k = ltIS; k <= ltX; ++k) {
        EXPECT_TRUE(NEVLockCovers(TNEVLockType(k), TNEVLockType(k)));
        EXPECT_TRUE(NEVLockCovers(ltX, TNEVLockType(k)));
    }
}

// Row: held by the other handle; column: requested. 1 = granted.
TEST_F(TableLockTest, KindsBetweenTwoHandlesFollowTheCompatibilityTable) {
    // Rows and columns of the table below use this order, so both must change together. For
    // example, granted[4][2] is 1: ltSIRW is granted while the other handle holds ltRW.
    // granted[4][1] is 0: a held ltRW refuses ltS. The table is symmetric, so it does not matter
    // which side came first.
    const TNEVLockType kinds[] = {ltIS, ltS, ltSIRW, ltXIRW, ltRW, ltX};
    const bool granted[6][6] = {
        {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 0}, {1, 1, 1, 0, 1, 0},
        {1, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    auto one = Open();
    auto two = Open();
    for (int h = 0; h < 6; ++h) {
        ASSERT_TRUE(one->Lock(0, kinds[h], *one->A));
        for (int r = 0; r < 6; ++r) {
            EXPECT_EQ(two->Lock(1, kinds[r], *two->A), granted[h][r]) << "held " << h << " requested " << r;
            // Only a granted request has an entry to remove; unlocking a refused one would raise
            // an error. Unlocking here also makes the next kind meet just the one lock held by the
            // other handle.
            if (granted[h][r]) {
                EXPECT_TRUE(two->Unlock(1, kinds[r], *two->A));
            }
            // The other table is not affected.
            ASSERT_TRUE(two->Lock(1, kinds[r], *two->B));
            ASSERT_TRUE(two->Unlock(1, kinds[r], *two->B));
        }
        ASSERT_TRUE(one->Unlock(0, kinds[h], *one->A));
    }
    one->Locks->CheckNoLocks();
    two->Locks->CheckNoLocks();
}

TEST_F(TableLockTest, XIRWAfterSIRWIsRefusedUnlessAllowed) {
    auto one = Open();
    ASSERT_TRUE(one->Lock(0, ltSIRW, *one->A));
    // Both sessions belong to one handle here, so the rule that refuses ltXIRW beside ltSIRW
    // between handles also holds within one. With the flag the same request is granted, and the
    // entry records that it was allowed.
    EXPECT_FALSE(one->Lock(1, ltXIRW, *one->A));
    EXPECT_TRUE(one->Lock(1, ltXIRW, *one->A, true));
    EXPECT_TRUE(one->Entry(1, ltXIRW, *one->A).IsXIRWAfterSIRWAllowed);
}

TEST_F(TableLockTest, ExclusiveTableCannotEvenBeInspected) {
    auto one = Open();
    auto two = Open();
    ASSERT_TRUE(one->Lock(0, ltX, *one->A));
    EXPECT_FALSE(two->A->LockFile()) << "ltX keeps the file-wide lock";
    EXPECT_FALSE(one->Lock(1, ltIS, *one->A)) << "another session of the same handle";
    EXPECT_FALSE(two->Lock(1, ltIS, *two->A));
    // Its holder's own locks on the table need no byte.
    EXPECT_TRUE(one->Lock(0, ltS, *one->A));
    EXPECT_FALSE(one->Entry(0, ltS, *one->A).HasPhysicalLock);
    // ltS goes first, while ltX still covers it, so there is no lock left to be made physical when
    // ltX is released.
    EXPECT_TRUE(one->Unlock(0, ltS, *one->A));
    EXPECT_TRUE(one->Unlock(0, ltX, *one->A));
    EXPECT_TRUE(two->A->LockFile());
    EXPECT_TRUE(two->A->UnlockFile());
}

TEST_F(TableLockTest, CoveringLocksAddNonPhysicalEntriesOnTheSameTableOnly) {
    auto one = Open();
    ASSERT_TRUE(one->Lock(0, ltRW, *one->A));
    // ltRW on table A says nothing about table B, so this lock needs its own byte, unlike the same
    // request on A below.
    ASSERT_TRUE(one->Lock(0, ltS, *one->B));
    EXPECT_TRUE(one->Entry(0, ltS, *one->B).HasPhysicalLock);
    EXPECT_TRUE(one->ByteHeld(0, ltS, *one->B));
    ASSERT_TRUE(one->Lock(0, ltS, *one->A));
    EXPECT_FALSE(one->Entry(0, ltS, *one->A).HasPhysicalLock);
    EXPECT_FALSE(one->ByteHeld(0, ltS, *one->A));

    // Releasing ltRW makes the remaining ltS physical.
    ASSERT_TRUE(one->Unlock(0, ltRW, *one->A));
    EXPECT_TRUE(one->Entry(0, ltS, *one->A).HasPhysicalLock);
    EXPECT_TRUE(one->ByteHeld(0, ltS, *one->A));
    EXPECT_FALSE(one->ByteHeld(0, ltRW, *one->A));
}

TEST_F(TableLockTest, ReentriesCountAndASecondRecordEditIsRefused) {
    auto one = Open();
    ASSERT_TRUE(one->Lock(0, ltS, *one->A));
    ASSERT_TRUE(one->Lock(0, ltS, *one->A));
    ASSERT_TRUE(one->Unlock(0, ltS, *one->A));
    EXPECT_TRUE(one->ByteHeld(0, ltS, *one->A)) << "released only by the second unlock";
    ASSERT_TRUE(one->Unlock(0, ltS, *one->A));
    EXPECT_FALSE(one->ByteHeld(0, ltS, *one->A));

    ASSERT_TRUE(one->Lock(0, ltSIRW, *one->A));
    // ltS may be taken again by its own session, but ltSIRW may not, although the same session
    // already holds it.
    EXPECT_FALSE(one->Lock(0, ltSIRW, *one->A));
    EXPECT_NEV_ERROR(one->Unlock(0, ltRW, *one->A), 20202, "Lock not found");
    EXPECT_TRUE(one->Locks->UnlockTable(0, ltRW, false, true, *one->A)) << "IgnoreIfNoLock";
}

TEST_F(TableLockTest, RecordLocksStoreTheRecordID) {
    auto one = Open();
    auto two = Open();
    // The ids differ only in their second number, so a comparison of the first number alone would
    // fail this test.
    const TNEVPageItemID record{17, 3}, other{17, 4};
    ASSERT_TRUE(one->Locks->LockRecord(0, *one->A, 1, 2, record));
    EXPECT_FALSE(one->Locks->LockRecord(0, *one->A, 1, 2, other)) << "one record lock per session and table";
    EXPECT_TRUE(two->Locks->IsRecordLocked(1, *two->A, record));
    EXPECT_FALSE(two->Locks->IsRecordLocked(1, *two->A, other));
    EXPECT_FALSE(one->Locks->IsRecordLocked(0, *one->A, record)) << "its own lock";
    EXPECT_FALSE(two->Locks->LockRecord(1, *two->A, 1, 3, record));
    EXPECT_TRUE(two->Locks->LockRecord(1, *two->A, 1, 3, other));
    // A record lock of another session blocks only ltX.
    EXPECT_TRUE(two->Lock(1, ltRW, *two->A));
    EXPECT_FALSE(two->Lock(1, ltX, *two->A));
    EXPECT_TRUE(one->Locks->UnlockRecord(0, *one->A, record));
    // Unlike a table unlock without an entry, which raises an error, a missing record lock is
    // reported by returning false.
    EXPECT_FALSE(one->Locks->UnlockRecord(0, *one->A, record)) << "no record lock any more";
    EXPECT_FALSE(two->Locks->IsRecordLocked(1, *two->A, record));
}

TEST_F(TableLockTest, RecordLockUnderExclusiveLockNeedsNoByte) {
    auto one = Open();
    ASSERT_TRUE(one->Lock(0, ltX, *one->A));
    ASSERT_TRUE(one->Locks->LockRecord(0, *one->A, 1, 2, TNEVPageItemID{5, 1}));
    // The record lock is listed as kind ltU.
    EXPECT_FALSE(one->Entry(0, ltU, *one->A).HasPhysicalLock);
    // Giving up ltX makes the record lock physical, with its record id.
    ASSERT_TRUE(one->Unlock(0, ltX, *one->A));
    EXPECT_TRUE(one->Entry(0, ltU, *one->A).HasPhysicalLock);
    auto two = Open();
    EXPECT_TRUE(two->Locks->IsRecordLocked(1, *two->A, TNEVPageItemID{5, 1}));
}

TEST_F(TableLockTest, ExclusivelyOpenedDatabaseAnswersAtOnce) {
    auto one = Open(true);
    EXPECT_TRUE(one->Lock(0, ltX, *one->A));
    // In multi-user mode this second ltX would be refused. Here both sessions get it, because no
    // other handle is to be kept out and nothing is recorded.
    EXPECT_TRUE(one->Lock(1, ltX, *one->A));
    EXPECT_EQ(one->Locks->SessionLockList(0).Count(), 0) << "nothing is listed";
    // A real ltX would keep the file-wide lock, so being able to take it shows that the grants
    // above left the file alone.
    EXPECT_TRUE(one->A->LockFile()) << "no byte was touched";
    EXPECT_TRUE(one->A->UnlockFile());
    // ltRW was never locked; in multi-user mode this would raise 20202.
    EXPECT_TRUE(one->Unlock(0, ltRW, *one->A));
}

TEST_F(TableLockTest, CommitRaisesXIRWToRWAndClearsTransactionLocks) {
    auto one = Open();
    ASSERT_TRUE(one->Lock(0, ltXIRW, *one->A));
    ASSERT_TRUE(one->Lock(0, ltXIRW, *one->B));
    ASSERT_TRUE(one->Locks->LockRecord(0, *one->A, 1, 2, TNEVPageItemID{9, 0}));
    // Must run before ClearTransactionLocks, which then removes the ltRW locks together with the
    // ltXIRW ones.
    ASSERT_TRUE(one->Locks->AddRWLocksBeforeCommit(0));
    EXPECT_TRUE(one->ByteHeld(0, ltRW, *one->A));
    EXPECT_TRUE(one->ByteHeld(0, ltRW, *one->B));
    ASSERT_TRUE(one->Locks->ClearTransactionLocks(0));
    const TNEVTableLockList& list = one->Locks->SessionLockList(0);
    EXPECT_FALSE(list.LockExists(ltXIRW, FTableA));
    EXPECT_FALSE(list.LockExists(ltRW, FTableB));
    EXPECT_FALSE(one->ByteHeld(0, ltRW, *one->A));
    EXPECT_FALSE(one->ByteHeld(0, ltXIRW, *one->B));
    // The record still being edited keeps its table's edit lock.
    EXPECT_TRUE(list.LockExists(ltSIRW, FTableA));
    EXPECT_TRUE(one->ByteHeld(0, ltSIRW, *one->A));
    EXPECT_TRUE(list.LockExists(ltU, FTableA));
}

// ltRW on A alone could be granted, but a commit needs it on every table the transaction changes.
// When B fails, the lock on A must go too, or readers of A would stay blocked by a commit that did
// not happen.
TEST_F(TableLockTest, CommitLocksFailingReleaseEveryRWLock) {
    auto one = Open();
    auto two = Open();
    ASSERT_TRUE(one->Lock(0, ltXIRW, *one->A));
    ASSERT_TRUE(one->Lock(0, ltXIRW, *one->B));
    ASSERT_TRUE(two->Lock(1, ltS, *two->B));  // a reader blocks ltRW on B
    EXPECT_FALSE(one->Locks->AddRWLocksBeforeCommit(0));
    const TNEVTableLockList& list = one->Locks->SessionLockList(0);
    EXPECT_FALSE(list.LockExists(ltRW, FTableA));
    EXPECT_FALSE(one->ByteHeld(0, ltRW, *one->A));
    EXPECT_TRUE(list.LockExists(ltXIRW, FTableA)) << "the transaction keeps its intent locks";
}

// Two processes on one file: another process's ltS blocks ltRW but not ltSIRW.
TEST_F(TableLockTest, TwoProcesses) {
    // One pipe for each direction: the child reports its result through toParent and waits on
    // toChild for permission to end.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // No handle is open at this point, so each process opens the database for itself and shares
    // none with the other.
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        // Declared outside the try block so that the handle, and with it ltS, lives on while the
        // child waits.
        std::unique_ptr<Handle> other;
        try {
            other = Open();
            if (other->Lock(2, ltS, *other->A)) code = 0;
        } catch (...) {
        }
        char c = char(code);
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);  // hold the lock until the parent is done
        // Leaves without running destructors or the test framework's remaining code in the child.
        // The lock therefore ends with the process, which the last expectation relies on.
        _exit(code);
    }
    char c = 1;
    // Blocks until the child has tried its lock, so the requests below cannot run ahead of it.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 0) << "the child took ltS";
    auto one = Open();
    EXPECT_FALSE(one->Lock(0, ltRW, *one->A));
    EXPECT_TRUE(one->Lock(0, ltSIRW, *one->A));
    (void)!write(toChild[1], &c, 1);
    int status = 0;
    // The child must have ended before ltRW is asked for again, or its ltS could still be in the
    // way.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(one->Lock(0, ltRW, *one->A)) << "the child's locks went with it";
}

}  // namespace
