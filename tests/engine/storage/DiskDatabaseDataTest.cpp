// The database data object: creating a database, connecting sessions in
// single-user and multi-user mode (in one process and between two), the
// table list under the data lock, commit and rollback.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "engine/storage/DatabaseInfo.h"
#include "engine/storage/DiskDatabaseData.h"
#include "platform/AnsiCodePage.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

// Builds a database file in a temporary directory and checks it from three sides: raw bytes at
// computed offsets, the data object's own answers, and what a forked second process gets. Create
// leaves a closed file and returns its path; Data wraps that path in a fresh object, which opens
// the file when a session connects and closes it when the last one disconnects. Table list changes
// are made for the system session and stored by Commit, so a test reopens the file with a new
// object to see what was kept.
class DiskDatabaseDataTest : public ::testing::Test {
protected:
    std::string Create(int32_t maxSessionCount = 500, uint16_t pageSize = 4096) {
        const std::string path = FDir.File("db.bbp");
        TNEVDiskDatabaseData data(path);
        data.SetMaxSessionCount(maxSessionCount);
        data.SetPageSize(pageSize);
        data.CreateDatabase();
        EXPECT_FALSE(data.IsOpened()) << "creating leaves the database closed";
        return path;
    }

    static std::unique_ptr<TNEVDiskDatabaseData> Data(const std::string& path) {
        auto data = std::make_unique<TNEVDiskDatabaseData>(path);
        data->SetLockRetry(2, 1);
        return data;
    }

    // Runs `child` in a forked process; its return value is the exit status.
    template <typename Child>
    static int InChild(Child&& child) {
        // The child is a copy of the whole test process, so a gtest failure recorded there never
        // reaches the parent. Its findings have to travel in the exit status.
        const pid_t pid = fork();
        if (pid == 0) {
            // 99 remains if something other than an ENEVException is thrown. Error 20094 becomes
            // 94 and other engine errors 98, above the small codes the callers return.
            int code = 99;
            try {
                code = child();
            } catch (const ENEVException& e) {
                code = e.NativeError() == 20094 ? 94 : 98;
            } catch (...) {
            }
            // _exit runs no destructors or atexit handlers, so the child neither continues into
            // the remaining tests nor destroys its copies of the fixture and of the parent's
            // sessions.
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status; -1 matches no code a test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir FDir;
};

TEST_F(DiskDatabaseDataTest, NewDatabaseHasSixPagesAndTheDirectoryItems) {
    const std::string path = Create(500, 4056);
    const TNEVDBHeader h = ReadHeader(path);
    // The unary plus hands EXPECT_EQ a copy of the value, since the macro would otherwise bind a
    // reference to the header field itself.
    EXPECT_EQ(+h.TotalPageCount, 6);
    EXPECT_EQ(+h.LastUsedPageNo, 4);
    EXPECT_EQ(+h.WriteChangesState, 2);
    // Page n starts at 380 + n * page size, because the database header takes the first 380 bytes.
    // Six pages of 4056 give 24716 bytes.
    EXPECT_EQ(int64_t(std::filesystem::file_size(path)), 380 + 6 * 4056);
    const int64_t page2 = 380 + 2 * 4056;
    EXPECT_EQ(ReadValue<uint16_t>(path, page2 + 8), ptFileSystemDirectory);
    // Content starts at page offset 50: a 40-byte page header, then a 10-byte file header whose
    // size field sits at 41. An item is a type byte and a 4-byte page number, so the two items
    // begin at 50 and 55.
    EXPECT_EQ(ReadValue<int32_t>(path, page2 + 41), 10);  // two 5-byte items
    EXPECT_EQ(ReadValue<uint8_t>(path, page2 + 50), dbftActiveSessionsList);
    EXPECT_EQ(ReadValue<int32_t>(path, page2 + 51), 3);
    EXPECT_EQ(ReadValue<uint8_t>(path, page2 + 55), dbftTablesList);
    EXPECT_EQ(ReadValue<int32_t>(path, page2 + 56), 4);
    const int64_t page3 = 380 + 3 * 4056;
    EXPECT_EQ(ReadValue<uint16_t>(path, page3 + 8), ptActiveSessionList);
    EXPECT_EQ(ReadValue<uint8_t>(path, page3 + 40), 10);
    // The sessions file is as many bytes long as there are allowed sessions, one lock byte per
    // session.
    EXPECT_EQ(ReadValue<int32_t>(path, page3 + 41), 500);
    const int64_t page4 = 380 + 4 * 4056;
    EXPECT_EQ(ReadValue<uint16_t>(path, page4 + 8), ptTableList);
    EXPECT_EQ(ReadValue<int32_t>(path, page4 + 41), 0);
    EXPECT_EQ(ReadValue<uint32_t>(path, 380 + 5 * 4056), 0u) << "page 5 is free and was never written";

    auto data = Data(path);
    TNEVDatabaseSession session;
    data->ConnectSession(session);
    EXPECT_EQ(session.FSessionID, 0);
    EXPECT_FALSE(session.FRepairNeeded);
    EXPECT_FALSE(session.FReadOnly);
    EXPECT_EQ(data->MaxSessionCount(), 500);
    EXPECT_EQ(data->PageSize(), 4056);
    // The list starts with a stray entry, so an empty result also proves that GetTablesList clears
    // what it is given.
    std::vector<std::string> tables{"x"};
    data->GetTablesList(tables);
    EXPECT_TRUE(tables.empty());
    EXPECT_EQ(data->GetDBFileConnectionsCount(), 500) << "single-user holds every byte";
    data->DisconnectSession(session);
    EXPECT_FALSE(data->IsOpened());
}

TEST_F(DiskDatabaseDataTest, TableListChangesReachTheFileAtCommit) {
    const std::string path = Create();
    {
        auto data = Data(path);
        TNEVDatabaseSession session;
        data->ConnectSession(session);
        data->LockTables();
        const int32_t id = data->GetNewObjectId();
        EXPECT_EQ(id, 1);
        // The numbers after the name are the locks, most-updated and metadata pages, in that
        // order.
        data->AddTableToList(id, "BParty", 10, 11, 12);
        data->AddTableToList(data->GetNewObjectId(), "Event", 13, 14, 15);
        data->Commit(kNEVSystemSessionID, true);
        // Added after the commit, so the rollback has exactly this entry to drop while the two
        // committed ones stay.
        data->AddTableToList(data->GetNewObjectId(), "Dropped", 1, 1, 1);
        data->Rollback(kNEVSystemSessionID);
        data->UnlockTables();
        // One LockTables pairs with one UnlockTables; a further unlock is an error, not a no-op.
        EXPECT_NEV_ERROR(data->UnlockTables(), 20211, "Cannot unlock database tables");
        data->DisconnectSession(session);
    }
    // A second object has no memory of the first one's list, so what it returns was read from the
    // file.
    auto data = Data(path);
    TNEVDatabaseSession session;
    data->ConnectSession(session);
    std::vector<std::string> tables;
    data->GetTablesList(tables);
    EXPECT_EQ(tables, (std::vector<std::string>{"BParty", "Event"}));
    int32_t id = 0, locks = 0, mostUpdated = 0, metadata = 0;
    // Lookup ignores case: "EVENT" finds "Event", the second table, with id 2 and the last number
    // it was added with, 15.
    data->GetTableFromList("EVENT", id, locks, mostUpdated, metadata);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(metadata, 15);
    data->RenameTableInList("event", "Site");
    data->RemoveTableFromList("bparty");
    data->Commit(kNEVSystemSessionID, false);
    data->GetTablesList(tables);
    EXPECT_EQ(tables, (std::vector<std::string>{"Site"}));
    data->DisconnectSession(session);
    // This object never connects a session, so it has no table list to work on, and the two calls
    // fail with different codes.
    TNEVDiskDatabaseData closed(path);
    EXPECT_NEV_ERROR(closed.GetTablesList(tables), 20129, "Pointer is nil");
    EXPECT_NEV_ERROR(closed.RemoveTableFromList("Site"), 20131, "Pointer is nil");
}

TEST_F(DiskDatabaseDataTest, SingleUserGivesASecondProcessTheFileReadOnly) {
    const std::string path = Create();
    auto data = Data(path);
    TNEVDatabaseSession first, second;
    data->ConnectSession(first);
    data->ConnectSession(second);  // same process: also session 0, not read-only
    EXPECT_EQ(second.FSessionID, 0);
    EXPECT_FALSE(second.FReadOnly);

    // The parent still holds its two sessions while the child runs, and the child opens the file
    // through an object of its own.
    const int status = InChild([&] {
        auto other = Data(path);
        TNEVDatabaseSession session;
        other->ConnectSession(session);
        // Each failed expectation sets its own bit, so a non-zero status tells which ones failed:
        // 5, for example, means the session was not read-only and the file was closed or writable.
        int code = session.FReadOnly ? 0 : 1;
        if (session.FSessionID != 0) code |= 2;
        if (!other->PageManager()->DatabaseFile().IsOpened() || other->PageManager()->DatabaseFile().IsWritable())
            code |= 4;
        // The single-user session must go first, or the next connect would fail for mixing modes
        // (20235) instead of for the file being held (20094).
        other->DisconnectSession(session);
        // In multi-user mode the process is refused altogether.
        TNEVDatabaseSession multi;
        multi.FMultiUser = true;
        try {
            other->ConnectSession(multi);
            code |= 8;
        } catch (const ENEVException& e) {
            if (e.NativeError() != 20094) code |= 16;
        }
        return code;
    });
    EXPECT_EQ(status, 0);
    // Both sessions have to leave before the file is given up.
    data->DisconnectSession(second);
    data->DisconnectSession(first);

    // Released: the next process gets the file for writing.
    EXPECT_EQ(InChild([&] {
                  auto other = Data(path);
                  TNEVDatabaseSession session;
                  other->ConnectSession(session);
                  return session.FReadOnly ? 1 : 0;
              }),
              0);
}

TEST_F(DiskDatabaseDataTest, MultiUserWithOneConnectionRefusesTheSecondSession) {
    const std::string path = Create(1);
    auto data = Data(path);
    TNEVDatabaseSession first;
    first.FMultiUser = true;
    data->ConnectSession(first);
    EXPECT_EQ(first.FSessionID, 0);
    EXPECT_TRUE(data->MultiUser());

    TNEVDatabaseSession second;
    second.FMultiUser = true;
    // The session limit is 1 and session 0 is taken, so a second one is refused even on the same
    // object.
    EXPECT_NEV_ERROR(data->ConnectSession(second), 20094,
                     "Cannot connect session. Maximum connections quantity exceeded or database is open in "
                     "single-user mode");
    TNEVDatabaseSession single;
    // No session is free here either, yet the mode conflict is the error reported.
    EXPECT_NEV_ERROR(data->ConnectSession(single), 20235,
                     "Cannot open database in multi-user and signle-user mode at the same time");

    // 94 is InChild's code for error 20094; a connection that succeeded would return 0.
    EXPECT_EQ(InChild([&] {
                  auto other = Data(path);
                  TNEVDatabaseSession session;
                  session.FMultiUser = true;
                  other->ConnectSession(session);
                  return 0;
              }),
              94);
    // The refused sessions left nothing registered, so this single disconnect closes the database.
    data->DisconnectSession(first);
    EXPECT_FALSE(data->IsOpened());

    // With the byte free again another process connects.
    EXPECT_EQ(InChild([&] {
                  auto other = Data(path);
                  TNEVDatabaseSession session;
                  session.FMultiUser = true;
                  other->ConnectSession(session);
                  return session.FSessionID == 0 ? 0 : 1;
              }),
              0);
}

TEST_F(DiskDatabaseDataTest, FailedOpenLeavesNothingOpen) {
    const std::string path = Create();
    // Offset 51 is the page number of the first directory item. Its type byte at 50 stays, so the
    // item is still there but leads to no page.
    WriteValue<int32_t>(path, 380 + 2 * 4096 + 51, -1);  // directory loses its sessions file
    auto data = Data(path);
    TNEVDatabaseSession session;
    EXPECT_NEV_ERROR(data->ConnectSession(session), 30482, "lacks its sessions file");
    EXPECT_FALSE(data->IsOpened());
    EXPECT_EQ(data->SessionCount(), 0u);
    // The file is not held: it can be replaced.
    TNEVDiskDatabaseData again(path);
    again.CreateDatabase();
}

}  // namespace

namespace {

TEST_F(DiskDatabaseDataTest, InfoReportsHeaderFactsAndTablesAsJson) {
    const std::string path = Create(1, 4056);
    {
        auto data = Data(path);
        TNEVDatabaseSession session;
        data->ConnectSession(session);
        // These page numbers are just stored in the list; the file still has six pages, so pages
        // such as 10 do not exist. Locks page comes first here and last in the JSON.
        data->AddTableToList(data->GetNewObjectId(), "BParty", 7, 6, 5);
        // The name is stored in the ANSI code page, and its quotes make the JSON writer escape
        // them.
        data->AddTableToList(data->GetNewObjectId(), platform::Utf16ToAnsi(u"Игра \"1\""), 10, 9, 8);
        data->Commit(kNEVSystemSessionID, false);
        data->DisconnectSession(session);
    }
    const TNEVDesktopDatabaseInfo info = NEVReadDesktopDatabaseInfo(path);
    EXPECT_DOUBLE_EQ(info.Version, 7.94);
    EXPECT_EQ(info.PageSize, 4056);
    EXPECT_EQ(info.TotalPageCount, 6);
    EXPECT_EQ(info.LastUsedPageNo, 4);
    EXPECT_EQ(info.LastObjectID, 2);
    EXPECT_EQ(info.MaxSessionCount, 1);
    ASSERT_EQ(info.Tables.size(), 2u);
    EXPECT_EQ(info.Tables[1].Name, "Игра \"1\"");
    const std::string json = NEVDesktopDatabaseInfoToJson(info);
    // The state is taken from the result itself, so the JSON check does not depend on its value.
    const int32_t state = info.State;
    EXPECT_EQ(json,
              "{\"edition\": \"desktop\", \"header\": {\"version\": 7.94, \"page_size\": 4056, "
              "\"page_count_in_extent\": 8, \"total_page_count\": 6, \"last_used_page_no\": 4, \"state\": " +
                  std::to_string(state) +
                  ", \"write_changes_state\": 2, \"encrypted\": false, \"last_object_id\": 2, \"header_offset\": 0, "
                  "\"max_session_count\": 1, \"repair_needed\": false}, \"tables\": [{\"name\": \"BParty\", \"id\": 1, "
                  "\"metadata_file_page\": 5, \"most_updated_file_page\": 6, \"locks_file_page\": 7}, {\"name\": "
                  "\"Игра \\\"1\\\"\", \"id\": 2, \"metadata_file_page\": 8, \"most_updated_file_page\": 9, "
                  "\"locks_file_page\": 10}]}");
    EXPECT_EQ(ReadValue<int32_t>(path, 376), 2) << "reading the facts changes nothing";
    const std::string text = FDir.File("text.bbp");
    // Fourteen bytes are fewer than the 380-byte header, and the reader must still answer with a
    // format error.
    testing_support::WriteAll(text, "not a database");
    EXPECT_NEV_ERROR(NEVReadDesktopDatabaseInfo(text), 10470, "Invalid file format.");
}

}  // namespace
