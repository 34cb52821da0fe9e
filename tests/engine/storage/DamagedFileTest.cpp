// Damaged files: bytes of a real database are flipped at random places and
// the file is opened and read again. Every outcome must be a clean result or
// an engine error; nothing may crash, loop or throw anything else.

#include <random>

#include "engine/foundation/NEVCompression.h"
#include "engine/storage/DatabaseInfo.h"
#include "engine/storage/DirectAccessFile.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/TransactedFile.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

struct Layout {
    int32_t metadataStart = -1;
    int32_t locksStart = -1;
};

// A small database: two table entries, a compressed transacted file and a
// direct file, all committed.
Layout BuildDatabase(const std::string& path) {
    TNEVDiskDatabaseData creator(path);
    creator.SetPageSize(512);  // small pages: many chains and map bytes in a small file
    creator.SetMaxSessionCount(4);
    creator.CreateDatabase();
    TNEVDiskDatabaseData data(path);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    TNEVDiskPageManager& pm = *data.PageManager();
    Layout layout;
    TNEVInternalDBTransactedAccessFile metadata(&pm, ptTableMetaData);
    metadata.CreateFile(kNEVSystemSessionID);
    std::string content;
    for (int i = 0; i < 300; ++i) content += "field " + std::to_string(i * 37 % 101) + ",";
    metadata.WriteFile(kNEVSystemSessionID, content.data(), 6, acaZLIB, int32_t(content.size()));
    layout.metadataStart = metadata.StartPageNo();
    TNEVInternalDBDirectAccessFile locks(&pm, ptTableLocks);
    locks.CreateFile(12 * 60);
    layout.locksStart = locks.StartPageNo();
    data.AddTableToList(data.GetNewObjectId(), "BParty", layout.locksStart, -1, layout.metadataStart);
    data.AddTableToList(data.GetNewObjectId(), "Event", -1, -1, -1);
    data.Commit(kNEVSystemSessionID, false);
    data.DisconnectSession(session);
    return layout;
}

// Opens and reads everything reachable; true when all of it worked.
bool ReadEverything(const std::string& path, const Layout& layout) {
    const TNEVDesktopDatabaseInfo info = NEVReadDesktopDatabaseInfo(path);
    TNEVDiskDatabaseData data(path);
    data.SetLockRetry(2, 1);
    TNEVDatabaseSession session;
    data.ConnectSession(session);
    struct Disconnect {
        TNEVDiskDatabaseData& d;
        TNEVDatabaseSession& s;
        ~Disconnect() {
            try {
                d.DisconnectSession(s);
            } catch (...) {
            }
        }
    } disconnect{data, session};
    TNEVDiskPageManager& pm = *data.PageManager();
    TNEVInternalDBTransactedAccessFile metadata(&pm, ptTableMetaData);
    metadata.OpenFile(layout.metadataStart);
    (void)metadata.ReadAll(0, true);
    TNEVInternalDBDirectAccessFile locks(&pm, ptTableLocks);
    locks.OpenFile(layout.locksStart);
    std::vector<uint8_t> bytes(size_t(std::max(locks.FileSize(), 0)));
    locks.ReadBuffer(bytes.data(), int32_t(bytes.size()), 0);
    // Allocation after damage: the map must hand out a page or say why not.
    {
        TNEVPageGuard page = pm.AddPageGuarded(0, ptTableRecord);
    }
    pm.CancelChanges(0);
    return !info.Tables.empty();
}

TEST(DamagedFile, FlippedBytesGiveResultsOrEngineErrorsOnly) {
    TempDir dir;
    const std::string original = dir.File("original.bbp");
    const Layout layout = BuildDatabase(original);
    ASSERT_TRUE(ReadEverything(original, layout));
    const std::string bytes = testing_support::ReadAll(original);
    const std::string damaged = dir.File("damaged.bbp");

    std::mt19937 random(20261220);
    int engineErrors = 0;
    int clean = 0;
    for (int round = 0; round < 400; ++round) {
        std::string copy = bytes;
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Half the rounds aim at the header area and page headers, where damage matters most.
            size_t at = random() % copy.size();
            if (round % 2 == 0) {
                const size_t page = random() % ((copy.size() - 380) / 512);
                at = random() % 3 == 0 ? random() % 380 : 380 + page * 512 + random() % 50;
            }
            copy[at] = char(copy[at] ^ (1 + random() % 255));
        }
        testing_support::WriteAll(damaged, copy);
        try {
            if (ReadEverything(damaged, layout)) ++clean;
        } catch (const ENEVException&) {
            ++engineErrors;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "round " << round << ": not an engine error: " << e.what();
        }
    }
    // Both outcomes occur: the damage was real, and not every flip is fatal.
    EXPECT_GT(engineErrors, 20);
    EXPECT_GT(clean, 20);
}

TEST(DamagedFile, TruncatedDatabaseReportsTheMissingPages) {
    TempDir dir;
    const std::string path = dir.File("db.bbp");
    const Layout layout = BuildDatabase(path);
    const std::string bytes = testing_support::ReadAll(path);
    // Cuts inside the header area, at the first page, inside the directory
    // page and inside the last used page: each is reported as damage by the
    // read that meets it, naming the bytes or the page that are not there.
    const int32_t lastUsed = ReadHeader(path).LastUsedPageNo;
    const size_t insideLastUsed = size_t(380 + int64_t(lastUsed) * 512 + 100);
    struct Cut {
        size_t keep;
        int32_t code;
        platform::ErrorKind kind;
        std::string names;  // what the message says is missing
    };
    const Cut cuts[] = {
        {100, 30439, platform::ErrorKind::Damaged, "Position = 76, Count = 280, FilePosition = 76, FileSize = 100"},
        {380, 20299, platform::ErrorKind::Damaged, "Page No: 2, type 4"},
        {380 + 512 * 2 + 17, 20299, platform::ErrorKind::Damaged, "Page No: 2, type 4"},
        {insideLastUsed, 20299, platform::ErrorKind::Damaged, "Page No: " + std::to_string(lastUsed) + ","},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut.keep));
        testing_support::WriteAll(path, bytes.substr(0, cut.keep));
        try {
            ReadEverything(path, layout);
            ADD_FAILURE() << "the file was read as whole";
        } catch (const ENEVException& e) {
            EXPECT_EQ(e.NativeError(), cut.code) << e.what();
            EXPECT_EQ(platform::KindOf(e), cut.kind) << e.what();
            EXPECT_NE(std::string(e.what()).find(cut.names), std::string::npos) << e.what();
        }
    }
}

}  // namespace
