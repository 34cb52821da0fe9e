// A process killed in the middle of a long run of inserts: the file it
// leaves either asks for repair when opened, or opens clean with every
// committed record and an intact structure (record page index, every
// index tree, the stored count).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "engine/components/NEVDatabaseRepair.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/RecordIndex.h"
#include "tests/engine/tables/TableDataTestSupport.h"

namespace {

using namespace tabledata_test;
using testing_support::TempDir;

// Inserts games 1, 2, ... into BParty and reports each committed number on
// `ackFd`; never returns.
[[noreturn]] void InsertForever(const std::string& path, int ackFd) {
    // The child is a forked copy of the test runner, so an exception leaving this function would
    // let it carry on as a second runner. The _exit codes 2, 3 and 4 tell an exception, a refused
    // insert and a failed report apart in the parent's message.
    try {
        OpenTable games(path, "BParty");
        for (uint32_t nomer = 1;; ++nomer) {
            games.NewRecord();
            games.Set<uint32_t>("nomer", nomer);
            games.Set<uint16_t>("w_name", uint16_t(nomer * 7919u));
            // The value can be worked out from nomer, so the parent can tell a torn record from a
            // whole one: nomer 3 goes with 3145728.
            games.Set<int64_t>("rasmer", int64_t(nomer) << 20);
            if (!games.Insert()) _exit(3);
            // The number is sent after Insert has returned, so whatever the parent reads was
            // already reported as committed.
            if (write(ackFd, &nomer, sizeof nomer) != sizeof nomer) _exit(4);
        }
    } catch (...) {
        _exit(2);
    }
}

// The file holds `committed` records, or one more (the insert the kill
// interrupted may have committed before its number was reported), with the
// record page index, every index tree and the stored count intact.
void ExpectIntactWithCommittedRecords(const std::string& path, uint32_t committed) {
    OpenTable games(path, "BParty");
    const int32_t session = games.Session.FSessionID;
    const int64_t count = games.Table->InternalGetRecordCount(*games.Cursor);
    EXPECT_TRUE(count == committed || count == committed + 1) << count;
    games.Table->DiskRecordManager()->ValidateRecordPageIndex(session);
    TNEVBaseIndexManager& indexes = *games.Table->IndexManager();
    for (int32_t i = 0; i < indexes.IndexDefs().GetCount(); ++i) {
        auto& index = static_cast<TNEVBTreeRecordIndex&>(indexes.OpenIndex(indexes.IndexDefs().GetIndexDef(i).ObjectID()));
        index.CheckIntegrity(session);
        EXPECT_EQ(index.GetEntryCount(session), count) << indexes.IndexDefs().GetIndexDef(i).Name();
    }
    int64_t walked = 0;
    games.Cursor->First();
    while (games.Table->GetRecordBuffer(*games.Cursor, grmNext) == grrOK) {
        ++walked;
        EXPECT_EQ(games.Get<int64_t>("rasmer"), int64_t(games.Get<uint32_t>("nomer")) << 20);
    }
    EXPECT_EQ(walked, count);
}

TEST(TableDataCrashTest, KilledInsertsLeaveARepairableOrCleanFile) {
    std::mt19937 random(20261220);
    for (int round = 0; round < 4; ++round) {
        TempDir dir;
        const std::string path = dir.File("crash.bbp");
        NEVCreateDesktopTemplate(path);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            InsertForever(path, pipeFds[1]);
        }
        close(pipeFds[1]);
        const uint32_t killAfter = 100 + random() % 700;
        uint32_t committed = 0, nomer = 0;
        while (committed < killAfter && read(pipeFds[0], &nomer, sizeof nomer) == sizeof nomer) committed = nomer;
        usleep(random() % 3000);  // somewhere inside a later insert or commit
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << status;
        while (read(pipeFds[0], &nomer, sizeof nomer) == sizeof nomer) committed = nomer;
        close(pipeFds[0]);

        TNEVOpenMode mode{};
        {
            TNEVDiskPageManager pm;
            pm.OpenDatabase(path, {}, mode);
            pm.CloseDatabase();
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", committed " + std::to_string(committed) +
                     (mode.RepairNeeded ? ", repair needed" : ", clean"));
        // A file that asks for repair must be repairable: every committed
        // record comes back in an intact structure, as from a clean file.
        if (mode.RepairNeeded) {
            // (The header may count the insert the kill cut short: what the
            // repair reports lost beyond the committed records is that one.)
            NEVRepairDatabaseFile(path);
        }
        ExpectIntactWithCommittedRecords(path, committed);
    }
}

}  // namespace
