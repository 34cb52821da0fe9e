// The database file format and the file-level operations of the disk page
// manager: header records, page offsets, whole pages, regions, object ids,
// the header search, the reopen rule and the lock results.

#include <cerrno>
#include <filesystem>

#include "engine/storage/DatabaseFile.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageCipher.h"
#include "engine/storage/PageCiphers.h"
#include "tests/support/FileFaultInjection.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

// Checks the on-disk format by creating small databases, patching or cutting raw bytes at fixed
// offsets, and opening the result through the page manager or the plain file class. The first
// fixture builds plain files with NewDatabase and reopens them with a separate manager, so what is
// checked has passed through the file and not just through memory. Injected faults and a second
// handle exercise retries and locks. The encrypted fixture swaps the process-wide page cipher
// around its tests and compares stored bytes with cached pages. An open mode is passed by
// reference and changed by the open, so tests read it afterwards for the read-only, multi-user and
// repair results.
class DatabaseFileTest : public ::testing::Test {
protected:
    // The name is fixed, so a second call in one test replaces the file that an earlier returned
    // path points to. With the default lastUsedPageNo of -1 no page is added and the file stays at
    // 380 bytes. The manager is closed before returning, which leaves the file free for raw
    // patching.
    std::string NewDatabase(uint16_t pageSize = 4056, int32_t lastUsedPageNo = -1) {
        const std::string path = FDir.File("db.bbp");
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, {}, pageSize, 8);
        if (lastUsedPageNo >= 0) AddCommittedPages(pm, lastUsedPageNo);
        pm.CloseDatabase();
        return path;
    }

    static void Open(TNEVDiskPageManager& pm, const std::string& path, TNEVOpenMode& mode) {
        pm.OpenDatabase(path, {}, mode);
    }

    // A fixture member outlives the managers a test body declares as locals, so their files are
    // closed before the directory goes.
    TempDir FDir;
};

TEST_F(DatabaseFileTest, NewFileIsTheHeaderAreaAlone) {
    const std::string path = NewDatabase(4096);
    EXPECT_EQ(std::filesystem::file_size(path), 380u);
    const TNEVDBHeader h = ReadHeader(path);
    EXPECT_EQ(std::string(h.Signature, 16), "NEV0RATEDATABASE");
    // The unary plus on the header fields below makes a temporary copy. The fields are packed and
    // gtest takes its arguments by reference, which cannot bind to a packed member. It also
    // promotes one-byte fields to int, so a failure prints a number and not a character.
    EXPECT_EQ(+h.HeaderSize, 76);
    EXPECT_DOUBLE_EQ(+h.Version, 7.94);
    EXPECT_EQ(+h.PageSize, 4096);
    EXPECT_EQ(+h.PageCountInExtent, 8);
    EXPECT_EQ(+h.TotalPageCount, 0);
    EXPECT_EQ(+h.LastUsedPageNo, -1);
    EXPECT_EQ(+h.WriteChangesState, 2);
    EXPECT_EQ(+h.Encrypted, 0);
    // The areas follow each other without gaps: 76 header bytes, 280 encryption bytes from 76 to
    // 355, 20 lock bytes from 356 to 375, and the 4-byte object id counter at 376. That gives 380,
    // where page 0 starts.
    EXPECT_EQ(ReadValue<int16_t>(path, 76), 280);   // CryptoHeaderSize
    EXPECT_EQ(ReadValue<int16_t>(path, 356), 20);   // LockedByteSize
    EXPECT_EQ(ReadValue<int32_t>(path, 376), 0);    // object id counter

    // RepairNeeded starts as true so that the check below proves the open cleared it, not that it
    // was left alone.
    TNEVOpenMode mode{.RepairNeeded = true};
    TNEVDiskPageManager pm;
    Open(pm, path, mode);
    EXPECT_FALSE(mode.ReadOnly);
    EXPECT_FALSE(mode.RepairNeeded);
    EXPECT_EQ(pm.GetPageCount(), 0);
    EXPECT_EQ(pm.OffsetToFirstPage(), 380);
}

TEST_F(DatabaseFileTest, PageOffsetsRegionsAndPageStates) {
    const std::string path = NewDatabase(4056, 10);
    TNEVOpenMode mode{};
    TNEVDiskPageManager pm;
    Open(pm, path, mode);
    EXPECT_EQ(pm.GetPageOffset(0), 380);
    EXPECT_EQ(pm.GetPageOffset(7), 380 + 7 * 4056);
    // 2000000 * 4056 is 8112000000, which does not fit in 32 bits. The file has no such page, so
    // the offset is plain arithmetic with no check against the page count.
    EXPECT_EQ(pm.GetPageOffset(2000000), 380 + int64_t(2000000) * 4056);  // 64-bit arithmetic
    EXPECT_NEV_ERROR(pm.GetPageOffset(-1), 10471, "Invalid PageNo = -1");
    // Every page in use starts with its signature (spare pages at the end are zero).
    for (int p = 0; p <= pm.DBHeader()->LastUsedPageNo; ++p)
        EXPECT_EQ(ReadBytes(path, 380 + int64_t(p) * 4056, 4), "NEVP") << p;

    char region[20] = {};
    // The limit applies to the end of the region, and the message reports that end: 4050 + 20 =
    // 4070, past the page size of 4056.
    EXPECT_NEV_ERROR(pm.ReadPageRegion(region, 3, 4050, 20), 10476,
                     "Error - invalid page offset = 4070, page size = 4056");
    EXPECT_NEV_ERROR(pm.WritePageRegion(region, 3, 4050, 20), 10477, "invalid page offset = 4070");
    // 4053 + 3 = 4056 ends exactly at the page boundary, the last region that is still accepted.
    pm.WritePageRegion("abc", 3, 4053, 3);
    pm.ReadPageRegion(region, 3, 4053, 3);
    EXPECT_EQ(std::string(region, 3), "abc");
    EXPECT_EQ(ReadBytes(path, 380 + 3 * 4056 + 4053, 3), "abc");

    pm.InternalWritePageState(4, 12345);
    EXPECT_EQ(pm.InternalReadPageState(4), 12345);
    // 0x7FFFFFFF stands for a state that could not be read, which is why a page write must not
    // store it as a real state; the wrap test below covers that.
    EXPECT_EQ(pm.InternalReadPageState(5000), 0x7FFFFFFF);  // beyond the end: unreadable
}

TEST_F(DatabaseFileTest, PageWriteAdvancesStateAndWrapsBelowTheInvalidMarker) {
    const std::string path = NewDatabase(4056, 3);
    TNEVOpenMode mode{};
    TNEVDiskPageManager pm;
    Open(pm, path, mode);
    TNEVPage page(&pm);
    page.SetPageNo(3);
    ASSERT_TRUE(pm.InternalReadPage(&page));
    EXPECT_TRUE(page.Reloaded());
    const struct {
        // The last two rows are the edge: 0x7FFFFFFB still advances to 0x7FFFFFFC, but the next
        // write goes to 0. The marker itself, if found in a page, also becomes 0.
        int32_t before;
        int32_t after;
    } cases[] = {{5, 6}, {0x7FFFFFFB, 0x7FFFFFFC}, {0x7FFFFFFC, 0}, {0x7FFFFFFF, 0}};
    for (const auto& c : cases) {
        page.PageHeader()->State = c.before;
        // The write advances State in the page buffer as well as in the file, so the cached page
        // and the stored one agree afterwards. State lies 4 bytes into the page, right after the
        // signature.
        pm.InternalWritePage(&page);
        EXPECT_EQ(page.PageHeader()->State, c.after);
        EXPECT_EQ(ReadValue<int32_t>(path, pm.GetPageOffset(3) + 4), c.after);
    }
}

TEST_F(DatabaseFileTest, HeaderFoundBehindOtherDataMovesEveryOffset) {
    const std::string original = NewDatabase(4056, 4);
    const std::string bytes = testing_support::ReadAll(original);
    const std::string shifted = FDir.File("shifted.bbp");
    // With 5000 bytes in front, the header is at 5000, the locked bytes at 5000 + 356 = 5356 and
    // page 0 at 5000 + 380 = 5380.
    testing_support::WriteAll(shifted, std::string(5000, 'x') + bytes);

    TNEVOpenMode mode{.RepairNeeded = true};
    TNEVDiskPageManager pm;
    Open(pm, shifted, mode);
    EXPECT_FALSE(mode.RepairNeeded);
    EXPECT_EQ(pm.OffsetToDBHeader(), 5000);
    EXPECT_EQ(pm.OffsetToFirstPage(), 5380);
    EXPECT_EQ(pm.OffsetToLockedBytes(), 5356);
    // Reading a page through the manager shows that page reads use the shifted base too: page 3 is
    // at 5380 + 3 * 4056 = 17548.
    TNEVPageGuard page = pm.GetPageGuarded(0, 3, true, ptTableRecord);
    EXPECT_EQ(std::string(page->PageHeader()->Signature, 4), "NEVP");
    EXPECT_EQ(+page->PageHeader()->PageType, ptTableRecord);

    // A header straddling the end of the first 10000-byte window is found too.
    const std::string straddling = FDir.File("straddling.bbp");
    // The 16 signature bytes occupy 9983 to 9998 and still fit in the window, while the 76-byte
    // header runs on to 10058.
    testing_support::WriteAll(straddling, std::string(9983, 'y') + bytes);
    TNEVDiskPageManager pm2;
    TNEVOpenMode mode2{};
    Open(pm2, straddling, mode2);
    EXPECT_EQ(pm2.OffsetToDBHeader(), 9983);
}

TEST_F(DatabaseFileTest, MarkerOrOldVersionAsksForRepair) {
    // Each row departs from a new file in one field only, either the write marker (1 where a new
    // file has 2) or the version, so each is shown to ask for repair by itself. The open succeeds
    // in both cases and reports through the mode.
    const struct {
        int64_t at;
        double version;
        uint8_t writeChangesState;
    } cases[] = {{kWriteChangesStateAt, 7.94, 1}, {kVersionAt, 2.5, 2}};
    for (const auto& c : cases) {
        const std::string path = NewDatabase(4056, 2);
        WriteValue<double>(path, kVersionAt, c.version);
        WriteValue<uint8_t>(path, kWriteChangesStateAt, c.writeChangesState);
        TNEVOpenMode mode{};
        TNEVDiskPageManager pm;
        Open(pm, path, mode);
        EXPECT_TRUE(mode.RepairNeeded) << c.version << " " << int(c.writeChangesState);
        EXPECT_DOUBLE_EQ(+pm.DBHeader()->Version, c.version);  // never rewritten
    }
}

TEST_F(DatabaseFileTest, DamagedHeadersGiveEngineErrors) {
    // One manager serves all the failing opens. This works only because a failed open leaves it
    // closed; a file still open would make the next attempt fail with a different error.
    TNEVDiskPageManager pm;
    TNEVOpenMode mode{};
    const std::string noMagic = FDir.File("nomagic.bbp");
    testing_support::WriteAll(noMagic, "Just some text file" + std::string(30000, 'z'));
    EXPECT_NEV_ERROR(Open(pm, noMagic, mode), 10470,
                     "Invalid file format. Found signature: 'Just some text f', expected: 'NEV0RATEDATABASE'");
    EXPECT_FALSE(pm.IsOpened());

    const std::string empty = FDir.File("empty.bbp");
    testing_support::WriteAll(empty, "");
    EXPECT_NEV_ERROR(Open(pm, empty, mode), 10470, "Found signature: ''");

    // The magic and nothing else: the encryption header cannot be read.
    const std::string cut = FDir.File("cut.bbp");
    // The 100 bytes kept hold the whole 76-byte header and 24 of the 280 encryption bytes, so the
    // signature is found and the following read comes up short.
    testing_support::WriteAll(cut, testing_support::ReadAll(NewDatabase()).substr(0, 100));
    EXPECT_NEV_ERROR(Open(pm, cut, mode), 30439, "Cannot Read from file:");

    const std::string badSize = NewDatabase();
    WriteValue<int16_t>(badSize, 76, 200);  // CryptoHeaderSize
    EXPECT_NEV_ERROR(Open(pm, badSize, mode), 20237, "Invalid database format");

    const std::string zeroPage = NewDatabase();
    WriteValue<uint16_t>(zeroPage, 26, 0);  // PageSize 0 would divide by zero later
    EXPECT_NEV_ERROR(Open(pm, zeroPage, mode), 30475, "PageSize=0");

    const std::string encrypted = NewDatabase();
    WriteValue<uint8_t>(encrypted, kEncryptedAt, 0xFF);
    // The cipher is global to the process. It is put back right after the check, since later opens
    // of encrypted files, in this test and others, depend on it.
    NEVSetPageCipher(nullptr);
    EXPECT_NEV_ERROR(Open(pm, encrypted, mode), 30470, "encrypted with cipher 0, which is not available");
    NEVSetPageCipher(&NEVStandardPageCipher());
    EXPECT_FALSE(pm.IsOpened());
    // With the ciphers installed, a control block that was never encrypted
    // with this password is a wrong password.
    EXPECT_NEV_ERROR(Open(pm, encrypted, mode), 30445, "Cannot open database - incorrect password");
    EXPECT_FALSE(pm.IsOpened());
}

TEST_F(DatabaseFileTest, ReadOnlyAttributeOpensReadOnlySingleUserWithRandomObjectIds) {
    const std::string path = NewDatabase(4056, 2);
    {
        TNEVOpenMode mode{};
        TNEVDiskPageManager pm;
        Open(pm, path, mode);
        EXPECT_EQ(pm.GetNextObjectID(), 1);
        EXPECT_EQ(pm.GetNextObjectID(), 2);
    }
    // Clearing this attribute at the end of the test matters on systems where a read-only file
    // cannot be deleted with its directory.
    ASSERT_TRUE(platform::FileSystem::Default().SetReadOnly(path, true).ok());
    // MultiUser is requested on purpose: the open has to turn it off when the file can only be
    // read.
    TNEVOpenMode mode{.MultiUser = true};
    TNEVDiskPageManager pm;
    pm.OpenDatabase(path, {}, mode);
    EXPECT_TRUE(mode.ReadOnly);
    EXPECT_FALSE(mode.MultiUser);
    const int32_t a = pm.GetNextObjectID();
    const int32_t b = pm.GetNextObjectID();
    // The stored counter is 2 and cannot be advanced, so ids are drawn from 3 to 10002. Both draws
    // use the same base and could coincide, so the test does not require a and b to differ.
    EXPECT_GE(a, 3);
    EXPECT_LT(a, 3 + 10000);
    EXPECT_GE(b, 3);
    EXPECT_LT(b, 3 + 10000);
    EXPECT_EQ(ReadValue<int32_t>(path, 376), 2);  // nothing stored
    pm.CloseDatabase();
    ASSERT_TRUE(platform::FileSystem::Default().SetReadOnly(path, false).ok());
}

TEST_F(DatabaseFileTest, ClosedAndOpenedFileMisuseAndBlankName) {
    TNEVDatabaseFile file;
    char b[4];
    // The last argument is the code to report when the read itself fails. Using a closed file is
    // reported with its own code, 30376, instead.
    EXPECT_NEV_ERROR(file.ReadBuffer(b, 4, 0, 10464), 30376, "Cannot perform this operation (ReadBuffer) on a closed file");
    EXPECT_NEV_ERROR(file.CreateAndOpenFile(""), 30374, "Cannot create file with blank FileName");
    EXPECT_NEV_ERROR(file.OpenFile(FDir.File("missing.bbp"), amReadOnly, smShareDenyNone), 30364,
                     "Error code: 2. ErrorMessage: No such file or directory");
    file.CreateAndOpenFile(FDir.File("f.bin"));
    EXPECT_NEV_ERROR(file.OpenFile(FDir.File("f.bin"), amReadOnly, smShareDenyNone), 30377,
                     "Cannot perform this operation (OpenFile) on a opened file");
    // The new file is empty, so reading 4 bytes fails with the caller's code 10464. Getting that
    // code and not 30376 also shows that the refused OpenFile left the file open.
    EXPECT_NEV_ERROR(file.ReadBuffer(b, 4, 0, 10464), 10464, "Position = 0, Count = 4");
    TNEVDiskPageManager pm;
    EXPECT_NEV_ERROR(pm.GetNextObjectID(), 30399, "Error - database file is not opened.");
    EXPECT_NEV_ERROR(pm.LoadDBHeader(), 10459, "Error - database file is not opened.");
}

TEST_F(DatabaseFileTest, FailedCallsAreRetriedAfterReopenAndOnlyTheSecondFailureIsReported) {
    const std::string path = NewDatabase(4056, 3);
    platform::FaultInjectionFileSystem fs(platform::FileSystem::Default());
    TNEVDiskPageManager pm(fs);
    TNEVOpenMode mode{};
    pm.OpenDatabase(path, {}, mode);

    // A read fails twice (at once, then after the reopen check) and then works.
    fs.FailNth(platform::FileOperation::Read, 1, EIO, 2);
    // Two failed reads are survived here, whereas two failed writes below are reported.
    pm.LoadDBHeader();
    EXPECT_EQ(+pm.DBHeader()->TotalPageCount, 6);

    // A handle that no longer answers its size is reopened, and the write retried.
    fs.FailNth(platform::FileOperation::Write, 1, EIO);
    // Failing the size query makes the handle look dead, which leads to the reopen that the count
    // of Open calls confirms.
    fs.FailNth(platform::FileOperation::GetSize, 1, EBADF);
    const int opensBefore = fs.CallCount(platform::FileOperation::Open);
    pm.SaveDBHeader();
    EXPECT_EQ(fs.CallCount(platform::FileOperation::Open), opensBefore + 1);

    // Failing twice is reported with the caller's code and the system's error.
    fs.FailNth(platform::FileOperation::Write, 1, ENOSPC, 2);
    EXPECT_NEV_ERROR(pm.SaveDBHeader(), 10462, "ErrorCode:28. ErrorMessage: No space left on device");
    // Reads need three faults to fail for good, one more than the case above that recovered.
    fs.FailNth(platform::FileOperation::Read, 1, EIO, 3);
    EXPECT_NEV_ERROR(pm.LoadDBHeader(), 10464, "ErrorCode:5. ErrorMessage: Input/output error");

    // A short write is a failure, not a success.
    fs.ShortenNth(platform::FileOperation::Write, 1, 10, 2);
    EXPECT_NEV_ERROR(pm.SaveDBHeader(), 10462, "Cannot Write to file:");
}

TEST_F(DatabaseFileTest, FailedLockCallsReportNotLocked) {
    const std::string path = NewDatabase(4056, 2);
    platform::FaultInjectionFileSystem fs(platform::FileSystem::Default());
    TNEVDiskPageManager pm(fs);
    FastLocks(pm);
    TNEVOpenMode mode{.MultiUser = true};
    pm.OpenDatabase(path, {}, mode);
    // A broken handle's lock call fails both before and after the reopen: the
    // caller hears "not locked", never a lock that nobody holds.
    fs.FailNth(platform::FileOperation::Lock, 1, EIO, 2);
    EXPECT_FALSE(pm.LockTables());
    EXPECT_TRUE(pm.DatabaseFile().WasCriticalError());
    // The two injected faults are used up, so locking works again on the same manager without
    // reopening the database by hand.
    EXPECT_TRUE(pm.LockTables());
    EXPECT_TRUE(pm.UnlockTables());
    // So many faults outlast the retries. The failed lock then surfaces as each operation's own
    // error: 20236 for the page count, 30401 for the object id.
    fs.FailNth(platform::FileOperation::Lock, 1, EIO, 1000);
    EXPECT_NEV_ERROR(pm.GetPageCount(), 20236, "Database is locked");
    EXPECT_NEV_ERROR(pm.GetNextObjectID(), 30401, "Cannot get NextObjectID. File area is Locked.");
}

TEST_F(DatabaseFileTest, HeaderLockExcludesASecondHandleAndIsReentrant) {
    const std::string path = NewDatabase(4056, 2);
    TNEVOpenMode mode{.MultiUser = true};
    // Both managers live in one process, so the lock has to exclude by handle. Classic POSIX
    // record locks belong to the process and would not keep b out.
    TNEVDiskPageManager a, b;
    FastLocks(a);
    FastLocks(b);
    a.OpenDatabase(path, {}, mode);
    b.OpenDatabase(path, {}, mode);
    ASSERT_TRUE(a.LockDBHeader());
    // Locks are counted per manager: after two locks, the first unlock below must leave b excluded
    // and only the second lets it in.
    ASSERT_TRUE(a.LockDBHeader());
    EXPECT_NEV_ERROR(b.GetPageCount(), 20236, "Database is locked");
    EXPECT_NEV_ERROR(b.AddPage(0, ptTableRecord), 20231, "Database is locked");
    EXPECT_TRUE(a.UnlockDBHeader());
    EXPECT_NEV_ERROR(b.GetPageCount(), 20236, "Database is locked");  // still held once
    EXPECT_TRUE(a.UnlockDBHeader());
    EXPECT_EQ(b.GetPageCount(), 6);
}

TEST(PageTypes, DisplayNamesAndChecks) {
    EXPECT_EQ(NEVPageTypeName(ptPFS), "PFS Page");
    EXPECT_EQ(NEVPageTypeName(ptTableIndex), "TableIndex Page");
    EXPECT_NEV_ERROR(NEVPageTypeName(13), 30382, "Unknown Page Type: (13)");
    // The third argument is the code to throw on a mismatch, so a caller can tell which of its
    // checks failed. When the types match, as in the last call, nothing is thrown.
    EXPECT_NEV_ERROR(NEVCheckPageType(ptTableList, ptPFS, 30423), 30423,
                     "Wrong page type. Found 'TableList Page', but expecting: 'PFS Page'");
    NEVCheckPageType(ptEAM, ptEAM, 1);
}

}  // namespace

namespace {

// A stand-in cipher for the encryption path: XOR with the password's bytes.
class XorCipher final : public TNEVPageCipher {
public:
    bool Supports(uint8_t algorithm) const override { return algorithm == craBlowfish; }
    void EncryptBuffer(uint8_t, const std::string& password, void* buffer, size_t size) override {
        Apply(password, buffer, size);
    }
    void DecryptBuffer(uint8_t, const std::string& password, void* buffer, size_t size) override {
        Apply(password, buffer, size);
    }

private:
    static void Apply(const std::string& password, void* buffer, size_t size) {
        auto* b = static_cast<uint8_t*>(buffer);
        // XOR undoes itself, so encryption and decryption share this loop. Adding the index varies
        // the key stream: with "s3cret", byte 0 uses 's' (115) and byte 6 uses 's' + 6 = 121, and
        // sums above 255 wrap. The password must not be empty, because the modulo would divide by
        // zero.
        for (size_t i = 0; i < size; ++i) b[i] ^= uint8_t(password[i % password.size()] + i);
    }
};

class EncryptedFileTest : public ::testing::Test {
protected:
    void SetUp() override { NEVSetPageCipher(&FCipher); }
    // The installed pointer refers to a fixture member, so it must be replaced before the fixture
    // is destroyed. TearDown also runs after a fatal assertion, which a reset at the end of a test
    // body would not.
    void TearDown() override { NEVSetPageCipher(&NEVStandardPageCipher()); }

    XorCipher FCipher;
    testing_support::TempDir FDir;
};

TEST_F(EncryptedFileTest, PagesAreStoredEncryptedAndCheckedOnRead) {
    const std::string path = FDir.File("secret.bbp");
    const TNEVPassword password{"s3cret", craBlowfish};
    {
        TNEVDiskPageManager pm;
        pm.CreateAndOpenDatabase(path, password, 4096, 8);
        TNEVPageGuard page = pm.AddPageGuarded(0, ptTableRecord);
        std::memcpy(page->PageData(), "clear text", 10);
        page.Release();
        pm.ApplyChanges(0);
        // Pages 0 and 1 are the map pages, so the first page handed out is number 2.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(pm.SharedPages().Find(2)->PageData()), 10), "clear text")
            << "the cached page stays in clear";
    }
    EXPECT_EQ(+ReadHeader(path).Encrypted, 0xFF);
    EXPECT_EQ(ReadValue<uint8_t>(path, 76 + 2), craBlowfish);
    const int64_t page2 = 380 + 2 * 4096;
    // Only the data after the 40-byte page header is encrypted. The header stays readable,
    // including the cipher code checked next at byte 20.
    EXPECT_NE(ReadBytes(path, page2 + 40, 10), "clear text");
    EXPECT_EQ(ReadValue<uint8_t>(path, page2 + 20), craBlowfish);  // Cipherype
    EXPECT_EQ(ReadBytes(path, 380 + 1 * 4096, 4), "NEVP");
    EXPECT_EQ(ReadValue<uint8_t>(path, 380 + 1 * 4096 + 40), 1) << "map pages are never encrypted";

    TNEVOpenMode mode{};
    {
        TNEVDiskPageManager pm;
        // The installed cipher does not support craRijndael_128, so this open can succeed only if
        // the algorithm passed in gives way to the one stored in the file.
        pm.OpenDatabase(path, {"s3cret", craRijndael_128}, mode);
        EXPECT_EQ(pm.Password().CryptoAlgorithm, craBlowfish) << "the file's cipher code is taken";
        TNEVPageGuard page = pm.GetPageGuarded(0, 2, true, ptTableRecord);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(page->PageData()), 10), "clear text");
    }
    TNEVDiskPageManager wrong;
    EXPECT_NEV_ERROR(wrong.OpenDatabase(path, {"guess", craBlowfish}, mode), 30445,
                     "Cannot open database - incorrect password");

    WriteValue<uint8_t>(path, page2 + 40 + 100, 0x55);
    // A new manager has nothing cached, so page 2 comes from the file. The open still succeeds
    // because the changed byte is in that page's data, and the damage shows only when the page is
    // read.
    TNEVDiskPageManager pm;
    pm.OpenDatabase(path, password, mode);
    EXPECT_NEV_ERROR(pm.GetPage(0, 2, true, ptTableRecord), 30446, "Decrypt page error. Check CRC failed. PageNo: 2");
}

// One commit writes a run of consecutive pages with one write: each page
// lands where it belongs, with its State advanced and, in an encrypted
// file, encrypted with its own page number and checked on the way back.
TEST_F(EncryptedFileTest, ARunOfConsecutivePagesIsStoredAsEachPageAlone) {
    for (const TNEVPassword& password : {TNEVPassword{}, TNEVPassword{"s3cret", craBlowfish}}) {
        SCOPED_TRACE(password.Password.empty() ? "plain" : "encrypted");
        const std::string path = FDir.File("run.bbp");
        std::vector<int32_t> numbers;
        std::vector<std::string> cached;
        {
            TNEVDiskPageManager pm;
            pm.CreateAndOpenDatabase(path, password, 4096, 8);
            for (int i = 0; i < 40; ++i) {  // more than one write's worth of pages
                TNEVPageGuard page = pm.AddPageGuarded(0, ptTableRecord);
                // 4056 data bytes plus the 40-byte header fill the 4096-byte page. The pattern
                // starts at i * 31 modulo 256, which differs for all 40 pages, so a page stored in
                // another's place is noticed.
                for (int b = 0; b < 4056; ++b) page->PageData()[b] = uint8_t(i * 31 + b);
                numbers.push_back(page->PageNo());
            }
            // Without consecutive numbers there would be no run to write at once, and the checks
            // below would pass without testing it.
            ASSERT_EQ(numbers.back() - numbers.front(), 39) << "consecutive page numbers";
            pm.ApplyChanges(0);
            for (const int32_t n : numbers) {
                const TNEVPage* page = pm.SharedPages().Find(n);
                ASSERT_NE(page, nullptr);
                EXPECT_FALSE(page->IsDirty());
                // The copy is taken after the commit, so its header already carries the advanced
                // State and can be compared with the stored bytes directly.
                cached.emplace_back(reinterpret_cast<const char*>(page->PageBuffer()), 4096);
            }
        }
        TNEVOpenMode mode{};
        TNEVDiskPageManager pm;
        pm.OpenDatabase(path, password, mode);
        for (size_t i = 0; i < numbers.size(); ++i) {
            const std::string stored = ReadBytes(path, pm.GetPageOffset(numbers[i]), 4096);
            // The 40 header bytes must match in both passes, since they are stored in clear even
            // in an encrypted file. Beyond them, a plain page matches completely and an encrypted
            // one must differ.
            EXPECT_EQ(stored.substr(0, 40), cached[i].substr(0, 40)) << "page " << numbers[i];
            if (password.Password.empty())
                EXPECT_EQ(stored, cached[i]) << "page " << numbers[i];
            else
                EXPECT_NE(stored.substr(40), cached[i].substr(40)) << "page " << numbers[i];
            // The second manager starts with an empty cache, so this read goes through the file
            // and, in the encrypted pass, through decryption and its check, and must give back the
            // whole page as it was cached.
            TNEVPageGuard page = pm.GetPageGuarded(0, numbers[i], true, ptTableRecord);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(page->PageBuffer()), 4096), cached[i])
                << "page " << numbers[i];
        }
    }
}

}  // namespace
