// Two processes in multi-user mode on one file, through the table data
// operations: another process's ltS blocks ltRW but not ltSIRW, and a
// record inserted by one process is counted by the other.

#include <sys/wait.h>
#include <unistd.h>

#include "tests/engine/tables/TableDataTestSupport.h"

namespace {

using namespace tabledata_test;
using testing_support::TempDir;

// A database that allows four connections, with the desktop schema.
std::string CreateMultiUserDatabase(const TempDir& dir) {
    const std::string path = dir.File("multi.bbp");
    TNEVTablesDatabaseData data(path);
    data.SetMaxSessionCount(4);
    data.CreateDatabase();
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    NEVCreateDesktopSchemaTables(data, session);
    data.DisconnectSession(session);
    return path;
}

// A read that brings no byte returns '\0', which is none of the letters exchanged below, so the
// waiting side's comparison fails instead of passing by accident.
char Receive(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : '\0';
}
void Send(int fd, char c) { (void)!write(fd, &c, 1); }

TEST(TableDataMultiUserTest, LocksAndChangesBetweenTwoProcesses) {
    TempDir dir;
    const std::string path = CreateMultiUserDatabase(dir);
    // One pipe for each direction. The order is: child 'S' (ltS held), parent 'G' (release it),
    // child 'U' (released), parent 'I' (record inserted), child the record count as a digit.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    // The fork comes before either side opens the database, so each process has its own connection
    // and session and inherits none.
    const pid_t pid = fork();
    if (pid == 0) {
        // The exit code tells the parent where the child stopped: 10 to 12 for a failed step, 13
        // for an exception, 0 for success.
        int code = 1;
        try {
            OpenTable players(path, "p_name", true);
            const int32_t session = players.Session.FSessionID;
            if (!players.Table->Locks().LockTable(session, ltS, false, 2, 2)) _exit(10);
            Send(toParent[1], 'S');
            if (Receive(toChild[0]) != 'G') _exit(11);
            players.Table->Locks().UnlockTable(session, ltS, false);
            Send(toParent[1], 'U');
            if (Receive(toChild[0]) != 'I') _exit(12);
            // The count travels as one character, so one record arrives as '1'; this holds for
            // counts up to 9.
            Send(toParent[1], char('0' + players.Table->InternalGetRecordCount(*players.Cursor)));
            code = 0;
        } catch (...) {
            code = 13;
        }
        // _exit ends the child here, so it does not run on into the parent's half of the test or
        // the rest of the test program.
        _exit(code);
    }
    {
        OpenTable players(path, "p_name", true);
        const int32_t session = players.Session.FSessionID;
        ASSERT_EQ(Receive(toParent[0]), 'S');
        EXPECT_FALSE(players.Table->Locks().LockTable(session, ltRW, false, 2, 3)) << "the other process reads";
        EXPECT_TRUE(players.Table->Locks().LockTable(session, ltSIRW, false, 2, 3));
        EXPECT_TRUE(players.Table->Locks().UnlockTable(session, ltSIRW, false));
        Send(toChild[1], 'G');
        // Waiting for 'U' makes sure that ltS is released before ltRW is asked for again.
        ASSERT_EQ(Receive(toParent[0]), 'U');
        ASSERT_TRUE(players.Table->Locks().LockTable(session, ltRW, false, 2, 3));
        EXPECT_TRUE(players.InsertName(5, u"Karpov"));
        EXPECT_TRUE(players.Table->Locks().UnlockTable(session, ltRW, false));
        // Sent after the insert and the unlock, so the child counts when the change is complete.
        Send(toChild[1], 'I');
        EXPECT_EQ(Receive(toParent[0]), '1') << "the other process counts the new record";
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
