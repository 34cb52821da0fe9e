// Internal files: transacted chains, direct-access files with byte locks,
// the system directory, the table list, the locks file primitives.

#include "engine/foundation/NEVCompression.h"
#include "engine/storage/DirectAccessFile.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TableListFile.h"
#include "engine/storage/TableLocksFile.h"
#include "engine/storage/TransactedFile.h"
#include "platform/AnsiCodePage.h"
#include "tests/engine/storage/StorageTestSupport.h"

namespace {

using namespace storage_test;
using testing_support::TempDir;

// The tests that work through FPM do their changes and commits under this one session.
constexpr int32_t kSys = kNEVSystemSessionID;

// Each test gets a new database in its own directory and sees it in two ways: through FPM, with
// its cache, and through ReadValue and WriteValue, which go to the file itself. A typical test
// changes an internal file through FPM, commits with ApplyChanges, then checks the bytes on disk.
// The page header takes 40 bytes, with the type at offset 8 and the next-page link at 10; the
// first page of an internal file spends 10 more on a file header.
class InternalFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("db.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
        // 4056 - 40 = 4016. The sizes and offsets written into the tests rest on this number, so
        // another page size would invalidate them.
        ASSERT_EQ(FPM.PageDataSize(), 4016);
    }

    // Chain of a transacted file, read from the file itself.
    std::vector<int32_t> ChainInFile(int32_t start) {
        std::vector<int32_t> chain;
        // Follows the link at offset 10 until -1. The limit of 100 ends the walk on a chain that
        // loops, so a broken chain gives a wrong length and not a hang. Uncommitted changes are
        // not seen here.
        for (int32_t p = start; p != -1 && chain.size() < 100; p = ReadValue<int32_t>(FPath, FPM.GetPageOffset(p) + 10))
            chain.push_back(p);
        return chain;
    }

    // Declared first and so destroyed last: the directory outlives the manager that has a file
    // open in it.
    TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager FPM;
};

// Stores contents of different sizes one after another in the same file, so each round also has to
// grow or shrink the chain left by the one before.
TEST_F(InternalFilesTest, TransactedFilePageCountFollowsTheStoredSize) {
    TNEVInternalDBTransactedAccessFile file(&FPM, ptTableMetaData);
    file.CreateFile(kSys);
    const int32_t start = file.StartPageNo();
    // The first page holds 4016 - 10 = 4006 bytes of content, a later one 4016. So 4006 fits one
    // page and 4007 needs two; 8022 fills two exactly and 8023 needs a third. An empty file keeps
    // its first page, and the closing 10 checks that the extra pages are given up.
    const struct {
        int32_t size;
        size_t pages;
    } cases[] = {{0, 1}, {4006, 1}, {4007, 2}, {4006 + 4016, 2}, {4006 + 4016 + 1, 3}, {10, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> content(size_t(c.size));
        // The pattern repeats every 256 bytes, and 4016 is no multiple of 256, so the second and
        // third pages differ and a swap would show.
        for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + 1);
        file.WriteFile(kSys, content.data(), 0, 0, c.size);
        FPM.ApplyChanges(kSys);
        EXPECT_EQ(ChainInFile(start).size(), c.pages) << c.size;
        EXPECT_EQ(file.GetSize(kSys), c.size);
        EXPECT_EQ(file.ReadAll(kSys, true), content) << c.size;
    }
    // The file now holds the last case, 10 bytes. Its file header starts right behind the 40-byte
    // page header.
    EXPECT_EQ(ReadValue<uint8_t>(FPath, FPM.GetPageOffset(start) + 40), 10);
    EXPECT_EQ(ReadValue<int32_t>(FPath, FPM.GetPageOffset(start) + 41), 10);  // stored size
    EXPECT_EQ(ReadValue<int32_t>(FPath, FPM.GetPageOffset(start) + 45), 10);  // decompressed size
    char buffer[16];
    // Asking for one byte more than is stored is an error, not a short read.
    EXPECT_NEV_ERROR(file.ReadFile(kSys, buffer, true, 11), 30387, "Cannot read internal file. FileSize=10. ReadSize=11");
}

// Sets sizes without writing content, so the chain alone is tested: 9000 = 4006 + 4016 + 978 takes
// three pages, 100 takes one.
TEST_F(InternalFilesTest, GrowingToThreePagesLinksTwoAndShrinkingEndsTheChain) {
    TNEVInternalDBTransactedAccessFile file(&FPM, ptTableMostUpdated);
    file.CreateFile(kSys);
    const int32_t start = file.StartPageNo();
    file.SetFileSize(kSys, 9000, 0, 9000);
    FPM.ApplyChanges(kSys);
    const std::vector<int32_t> grown = ChainInFile(start);
    ASSERT_EQ(grown.size(), 3u);
    for (int32_t p : grown) EXPECT_EQ(ReadValue<uint16_t>(FPath, FPM.GetPageOffset(p) + 8), ptTableMostUpdated);
    file.SetFileSize(kSys, 100, 0, 100);
    FPM.ApplyChanges(kSys);
    // Compared by page number as well as length: the start page must not move, because the file is
    // found again by it.
    EXPECT_EQ(ChainInFile(start), (std::vector<int32_t>{start}));
    // A closed file refuses its operations.
    TNEVInternalDBTransactedAccessFile closed(&FPM, ptTableMostUpdated);
    EXPECT_NEV_ERROR(closed.GetSize(kSys), 30389, "Cannot perform this operation (GetSize) on closed internal file");
    EXPECT_NEV_ERROR(file.CreateFile(kSys), 30383, "File already exists. StartPageNo=" + std::to_string(start));
    // InitFileHeader does not report a closed file as GetSize does; with no start page it ends in
    // the page number error.
    EXPECT_NEV_ERROR(closed.InitFileHeader(kSys), 20301, "Invalid page number");
}

TEST_F(InternalFilesTest, CompressedContentRoundTripsAndDamageIsReported) {
    TNEVInternalDBTransactedAccessFile file(&FPM, ptTableMetaData);
    file.CreateFile(kSys);
    std::string text;
    // 2000 phrases in 17 variants make 38820 bytes of repetitive text, so the limit of a quarter,
    // 9705 bytes, is a wide margin for ZLIB.
    for (int i = 0; i < 2000; ++i) text += "field definition " + std::to_string(i % 17) + ";";
    file.WriteFile(kSys, text.data(), 6, acaZLIB, int32_t(text.size()));
    FPM.ApplyChanges(kSys);
    int32_t stored = 0, decompressed = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    file.GetFileSize(kSys, true, stored, changed, algorithm, decompressed);
    EXPECT_EQ(algorithm, acaZLIB);
    EXPECT_EQ(decompressed, int32_t(text.size()));
    EXPECT_LT(stored, decompressed / 4);
    const std::vector<uint8_t> back = file.ReadAll(kSys, true);
    EXPECT_EQ(std::string(back.begin(), back.end()), text);

    // Flip bytes of the stored stream: decompression fails with the engine error.
    const int64_t at = FPM.GetPageOffset(file.StartPageNo()) + 40 + 10 + 20;
    WriteValue<uint32_t>(FPath, at, 0xDEADBEEF);
    // WriteValue does not touch the cache. Without this call the pages cached earlier could still
    // be served and the damage would go unnoticed.
    FPM.ClearCache();
    EXPECT_NEV_ERROR(file.ReadAll(kSys, true), 20189, "Table file decompression error. Possible table corruption");
}

TEST_F(InternalFilesTest, ChainThatLoopsIsReportedNotWalkedForever) {
    TNEVInternalDBTransactedAccessFile file(&FPM, ptTableMetaData);
    file.CreateFile(kSys);
    const std::vector<uint8_t> content(9000, 0x42);
    file.WriteFile(kSys, content.data(), 0, 0, int32_t(content.size()));
    FPM.ApplyChanges(kSys);
    const std::vector<int32_t> chain = ChainInFile(file.StartPageNo());
    ASSERT_EQ(chain.size(), 3u);
    // The second page points back at the first, and the head claims a
    // gigabyte: the walk finds the loop, having held only what it read.
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[1]) + 10, chain[0]);
    // A stored size of 1 << 30 would need some 267,000 pages, so the size gives the walk no early
    // end.
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[0]) + 41, 1 << 30);
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[0]) + 45, 1 << 30);
    FPM.ClearCache();
    EXPECT_NEV_ERROR(file.ReadAll(kSys, true), 30479, "its page chain loops or is longer than the database");
    std::vector<uint8_t> small(9000);
    // The true sizes go back in, so that the link is the one thing wrong.
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[0]) + 41, 9000);
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[0]) + 45, 9000);
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[1]) + 10, chain[1]);  // a page pointing at itself
    FPM.ClearCache();
    // DeleteFile follows the chain as well and has to stop at the repeated page.
    EXPECT_NEV_ERROR(file.DeleteFile(kSys), 30479, "its page chain loops");
    // A link into the free-space map is refused, not read as a chain page.
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(chain[1]) + 10, 1);
    FPM.ClearCache();
    EXPECT_NEV_ERROR(file.ReadFile(kSys, small.data(), true, 9000), 30434, "PageNo=1");
}

// Position p on the first page lies at 40 + 10 + p, so 4005 lands on 4055. Of the 5000 bytes, 4006
// lie there and 994 on the second page.
TEST_F(InternalFilesTest, DirectFileBytesSitAtTheirPagesAndOffsets) {
    TNEVInternalDBDirectAccessFile file(&FPM, ptTableLocks);
    file.CreateFile(5000);
    ASSERT_EQ(file.FilePages().size(), 2u);
    FPM.ApplyChanges(kSys);
    EXPECT_EQ(file.PageIndexOf(4005), 0);
    EXPECT_EQ(file.PageOffsetOf(4005), 4055);  // the last byte of the first page
    EXPECT_EQ(file.PageIndexOf(4006), 1);
    EXPECT_EQ(file.PageOffsetOf(4006), 40);  // the first data byte of the second page

    TNEVInternalDBDirectAccessFile opened(&FPM, ptTableLocks);
    opened.OpenFile(file.StartPageNo());
    EXPECT_EQ(opened.GetSize(), 5000);
    EXPECT_EQ(opened.FilePages(), file.FilePages());
    // Two bytes at 4005 straddle the page boundary. WriteBuffer reaches the file at once: the
    // checks below find both bytes with no ApplyChanges in between.
    opened.WriteBuffer("xy", 2, 4005);
    EXPECT_EQ(ReadValue<char>(FPath, FPM.GetPageOffset(file.FilePages()[0]) + 4055), 'x');
    EXPECT_EQ(ReadValue<char>(FPath, FPM.GetPageOffset(file.FilePages()[1]) + 40), 'y');
    char two[2];
    opened.ReadBuffer(two, 2, 4005);
    EXPECT_EQ(std::string(two, 2), "xy");
    // 4999 + 2 = 5001 passes the end by one byte. Writing does not extend a direct file.
    EXPECT_NEV_ERROR(opened.WriteBuffer("ab", 2, 4999), 20158,
                     "Cannot write after end of file. FileSize=5000. Position=4999, Count=2");
    EXPECT_NEV_ERROR(opened.ReadBuffer(two, 1, 5001), 20159, "Seek position bigger than file size. FileSize=5000");
    // A chain that ends after its first page is usable only as far as that page goes.
    WriteValue<int32_t>(FPath, FPM.GetPageOffset(file.FilePages()[0]) + 10, -1);
    TNEVInternalDBDirectAccessFile cut(&FPM, ptTableLocks);
    cut.OpenFile(file.StartPageNo());
    // GetSize gives the size stored in the file header, while FileSize gives what the pages found
    // in the chain can hold. Position 4006 is inside the first but not the second, and is refused.
    EXPECT_EQ(cut.GetSize(), 5000);
    EXPECT_EQ(cut.FileSize(), 4006);
    EXPECT_NEV_ERROR(cut.ReadBuffer(two, 1, 4006), 20159, "FileSize=4006. Position=4006");
    TNEVInternalDBDirectAccessFile wrongType(&FPM, ptActiveSessionList);
    // A failed type check leaves the object closed, so LockByte then gives the closed-file error.
    EXPECT_NEV_ERROR(wrongType.OpenFile(file.StartPageNo()), 20155, "Invalid PageType found: 7 but expecting: 5");
    EXPECT_NEV_ERROR(wrongType.LockByte(0), 20156, "(LockByte) on closed internal file");
    EXPECT_NEV_ERROR(file.CreateFile(3), 20157, "File already exists");
}

TEST_F(InternalFilesTest, DirectFileLocksExcludeOtherHandlesAcrossPages) {
    TNEVInternalDBDirectAccessFile file(&FPM, ptTableLocks);
    file.CreateFile(5000);
    FPM.ApplyChanges(kSys);
    // The creating manager lets go of the file before two others, standing for two users, open it.
    // After this, file serves just for its remembered start page number.
    FPM.CloseDatabase();
    TNEVOpenMode mode{.MultiUser = true};
    TNEVDiskPageManager a, b;
    a.OpenDatabase(FPath, {}, mode);
    b.OpenDatabase(FPath, {}, mode);
    TNEVInternalDBDirectAccessFile fa(&a, ptTableLocks), fb(&b, ptTableLocks);
    fa.OpenFile(file.StartPageNo());
    fb.OpenFile(file.StartPageNo());
    ASSERT_TRUE(fa.LockFile());
    EXPECT_FALSE(fb.LockFile());
    fb.OpenFile(file.StartPageNo());  // reading the chain skips the locked byte 0
    EXPECT_EQ(fb.FileSize(), 5000);
    ASSERT_TRUE(fa.LockByte(4006));  // on the second page
    EXPECT_TRUE(fb.IsByteLocked(4006));
    EXPECT_FALSE(fb.IsByteLocked(4005));
    // The region 4000 to 4009 has six bytes on the first page and four on the second, among them
    // the locked 4006. With length 6 it ends at 4005, short of the lock, and length 0 covers
    // nothing even when it starts on the locked byte.
    EXPECT_TRUE(fb.IsRegionLocked(4000, 10)) << "a region across the page boundary";
    EXPECT_FALSE(fb.IsRegionLocked(4000, 6));
    EXPECT_FALSE(fb.IsRegionLocked(4006, 0));
    // A byte held through the other handle gives false, not an error, and can be taken once fa
    // unlocks it.
    EXPECT_FALSE(fb.LockByte(4006));
    EXPECT_TRUE(fa.UnlockByte(4006));
    EXPECT_TRUE(fb.LockByte(4006));
    EXPECT_TRUE(fa.UnlockFile());
}

TEST_F(InternalFilesTest, TableListNamesCompareCaseInsensitively) {
    TNEVTableListFile list(&FPM);
    // CreateFile leaves the list closed, so OpenFile has to follow.
    const int32_t start = list.CreateFile();
    list.OpenFile(start);
    EXPECT_NEV_ERROR(list.OpenFile(start), 30393, "Table list file already opened.");
    list.AddTable(1, "BParty", 10, 11, 12);
    // Letters outside ASCII: the upper-case lookup below works only if case folding covers the
    // ANSI code page, not just A to Z.
    const std::string cyrillic = platform::Utf16ToAnsi(u"Игроки");
    list.AddTable(20, cyrillic, 13, 14, 15);
    // Save and the commit are both needed before another list object can read the entries.
    list.Save();
    FPM.ApplyChanges(kSys);
    EXPECT_EQ(ReadValue<int32_t>(FPath, FPM.GetPageOffset(start) + 41), 2 * 272);

    TNEVTableListFile reread(&FPM);
    reread.OpenFile(start);
    std::vector<std::string> names;
    reread.GetTablesList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"BParty", cyrillic}));
    int32_t id = 0, locks = 0, mostUpdated = 0, metadata = 0;
    reread.OpenTable("bparty", id, locks, mostUpdated, metadata);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(locks, 10);
    EXPECT_EQ(mostUpdated, 11);
    EXPECT_EQ(metadata, 12);
    EXPECT_TRUE(reread.TableExists(platform::Utf16ToAnsi(u"ИГРОКИ")));
    // The id 2 is new, but a name that differs only in case counts as the same table.
    EXPECT_NEV_ERROR(reread.AddTable(2, "BPARTY", 0, 0, 0), 30395, "Cannot create table. Table 'BPARTY' already exists");
    EXPECT_NEV_ERROR(reread.OpenTable("nothing", id, locks, mostUpdated, metadata), 30396,
                     "Table 'nothing' does not exist.");
    EXPECT_NEV_ERROR(reread.RemoveTable("nothing"), 30405, "does not exist");
    EXPECT_NEV_ERROR(reread.RenameTable("nothing", "x"), 30397, "does not exist");
    EXPECT_NEV_ERROR(reread.AddTable(3, std::string(256, 'a'), 0, 0, 0), 30480, "longer than 255 characters");
    // From here the changes are checked in this object's own list and are not saved.
    reread.RenameTable("BPARTY", "Games");
    reread.RemoveTable(cyrillic);
    EXPECT_EQ(reread.Entries().size(), 1u);
    EXPECT_EQ(reread.Entries()[0].TableName, "Games");
}

// The directory's place is fixed, so it must be the first page added to a new database, and
// LoadDirectory needs no page number. The 3 and 4 are just numbers recorded for two files; no
// pages are added for them.
TEST_F(InternalFilesTest, SystemDirectoryMustStartAtPageTwo) {
    TNEVSystemDirectory directory(&FPM);
    directory.CreateDirectory();
    directory.CreateFile(dbftActiveSessionsList, 3);
    directory.CreateFile(dbftTablesList, 4);
    directory.SaveDirectory();
    FPM.ApplyChanges(kSys);
    TNEVSystemDirectory loaded(&FPM);
    loaded.LoadDirectory();
    EXPECT_EQ(loaded.GetFileFirstPageNo(dbftTablesList), 4);
    EXPECT_EQ(loaded.GetFileFirstPageNo(dbftActiveSessionsList), 3);
    EXPECT_EQ(loaded.GetFileFirstPageNo(dbftUnknown), -1);
    TNEVSystemDirectory second(&FPM);
    // Page 2 is taken, so the page added here is 3 and is refused. It belongs to the session until
    // CancelChanges gives it back.
    EXPECT_NEV_ERROR(second.CreateDirectory(), 30392,
                     "Error creating SystemDirectory. SystemDirectoryPageNo=2. Real PageNo=3.");
    FPM.CancelChanges(kSys);
}

TEST_F(InternalFilesTest, LocksFilePrimitives) {
    TNEVTableLocksFile creator(&FPM);
    // Room for 3 sessions, so session numbers run from 0 to 2 and 3 is an error below.
    const int32_t start = creator.CreateFile(3);
    FPM.ApplyChanges(kSys);
    FPM.CloseDatabase();
    TNEVOpenMode mode{.MultiUser = true};
    TNEVDiskPageManager a, b;
    a.OpenDatabase(FPath, {}, mode);
    b.OpenDatabase(FPath, {}, mode);
    TNEVTableLocksFile la(&a), lb(&b);
    EXPECT_NEV_ERROR(la.LockTable(0, ltS), 10489, "Nil pointer occured");
    EXPECT_NEV_ERROR(la.GetStartPageNo(), 10483, "Nil pointer occured");
    la.OpenFile(start);
    lb.OpenFile(start);
    EXPECT_EQ(la.MaxSessionCount(), 3);
    EXPECT_NEV_ERROR(la.LockTable(3, ltS), 20200, "Cannot set table lock.");

    EXPECT_TRUE(la.LockTable(0, ltRW));
    // A lock that is not granted gives false and takes nothing away: RW is still held, as lb sees
    // next.
    EXPECT_FALSE(la.LockTable(0, ltX));
    EXPECT_TRUE(lb.IsTableLockedByAnyOtherSession(1, ltRW));
    EXPECT_FALSE(lb.IsTableLockedByAnyOtherSession(0, ltRW)) << "session 0's own byte does not count";
    EXPECT_FALSE(lb.IsTableLockAllowed(1, ltS, false)) << "RW held excludes S";
    EXPECT_TRUE(lb.IsTableLockAllowed(1, ltIS, false));
    EXPECT_TRUE(la.UnlockTable(0, ltRW));
    EXPECT_TRUE(la.LockTable(0, ltSIRW));
    EXPECT_FALSE(lb.IsTableLockAllowed(1, ltXIRW, false));
    EXPECT_TRUE(lb.IsTableLockAllowed(1, ltXIRW, true)) << "SIRW tolerated for XIRW when allowed";

    const TNEVPageItemID record{42, 7};
    // Differs from record in the second number alone, so a lock on one must not show for the
    // other.
    const TNEVPageItemID other{42, 8};
    EXPECT_TRUE(la.LockRecord(0, record));
    EXPECT_TRUE(lb.IsRecordLockedByAnyOtherSession(2, record));
    EXPECT_FALSE(lb.IsRecordLockedByAnyOtherSession(2, other));
    // Session 0 still holds SIRW from above besides the record lock. RW is allowed next to both,
    // in line with the RW and SIRW pair at the end.
    EXPECT_FALSE(lb.IsTableLockAllowed(2, ltX, false)) << "a record lock blocks only ltX";
    EXPECT_TRUE(lb.IsTableLockAllowed(2, ltRW, false));
    EXPECT_TRUE(la.UnlockRecord(0, record));
    EXPECT_FALSE(lb.IsRecordLockedByAnyOtherSession(2, record));
    EXPECT_FALSE(NEVLocksCompatible(ltX, ltIS));
    EXPECT_TRUE(NEVLocksCompatible(ltRW, ltSIRW));
}

}  // namespace
