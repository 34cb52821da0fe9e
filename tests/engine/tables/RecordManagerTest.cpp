// Record storage on a real database file: slots and pages of the disk
// record manager, walks in physical order, record numbers, repair of the
// record page index.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemoryStream.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/MostUpdatedRecord.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/SmallRecordPage.h"
#include "TemplateTables.h"
#include "tests/TempDir.h"

namespace {

constexpr int32_t kSession = 0;
constexpr int32_t kGamesID = 1;

// Gives the native error code of the exception thrown by f, or 0 when nothing is thrown.
// Exceptions of other types pass through and fail the calling test.
int32_t NativeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ENEVException& e) {
        return e.NativeError();
    }
    return 0;
}

// The games table of the template on a fresh 4056-byte-page database.
class RecordManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FDir.File("games.bbp");
        FPM.CreateAndOpenDatabase(FPath, {}, 4056, 8);
        OpenManagers();
        // A new table needs its record page index before the first insert. Committing it under the
        // system session keeps it out of the changes that the tests make as kSession.
        FRecords->CreateRecordPageIndex();
        FPM.ApplyChanges(kNEVSystemSessionID);
    }

    // The order matters: the offsets are derived from the assigned definitions, Init takes its
    // sizes from them, and the record manager is built on FFields, which must therefore exist
    // first and live longer.
    void OpenManagers() {
        const auto tables = BuildTemplateTables();
        FFields = std::make_unique<TNEVBaseFieldManager>();
        FFields->FieldDefs().Assign(tables[0].Metadata->FieldDefs());
        FFields->RecalcFieldOffsets();
        FFields->InitLastAutoIncValues();
        FRecords = std::make_unique<TNEVDiskRecordManager>(FPM, nullptr, nullptr, *FFields, kGamesID);
        FRecords->Init(FFields->FieldDefs().GetMemoryRecordBufferSize(),
                       FFields->FieldDefs().GetDiskRecordBufferSize(), FFields->FieldCount());
    }

    // A record whose nomer is `nomer`, every other field set too.
    std::vector<uint8_t> Game(uint32_t nomer) {
        // The memory form is 50 bytes: the null bitmap in bytes 0 and 1, nomer in 2 to 5, rasmer
        // in 34 to 41, and a one-byte field at 49. The stored form takes 42.
        std::vector<uint8_t> buffer(50);
        FFields->InitRecordBuffer(buffer.data());
        for (int32_t i = 0; i < 12; ++i) NEVSetFieldNull(buffer.data(), i, false);
        std::memcpy(&buffer[2], &nomer, 4);
        const uint64_t rasmer = 0x1122334455667788ull + nomer;
        std::memcpy(&buffer[34], &rasmer, 8);
        // Only the low byte fits, so this value repeats every 256 records; nomer and rasmer still
        // tell the records apart.
        buffer[49] = uint8_t(nomer);
        return buffer;
    }

    static uint32_t NomerOf(const std::vector<uint8_t>& buffer) {
        uint32_t nomer = 0;
        // Offset 2 is not aligned for a 32-bit read, hence the copy.
        std::memcpy(&nomer, &buffer[2], 4);
        return nomer;
    }

    // Adds without committing, so the change stays in the session until a test calls ApplyChanges.
    // If AddRecord throws, the test is marked failed but goes on with a zeroed id.
    TNEVPageItemID Add(uint32_t nomer) {
        TNEVPageItemID id{};
        const std::vector<uint8_t> record = Game(nomer);
        EXPECT_NO_THROW(FRecords->AddRecord(kSession, record.data(), id));
        return id;
    }

    // The nomers in physical order, walking forward (or backward).
    std::vector<uint32_t> Walk(bool forward) {
        std::vector<uint32_t> nomers;
        std::vector<uint8_t> buffer(50);
        TNEVNavigationInfo info;
        info.RecordBuffer = buffer.data();
        info.GetRecordMode = forward ? grmNext : grmPrior;
        // Exactly one flag is set: a forward walk starts before the first record and a backward
        // walk after the last. Later calls continue from the id left in info.
        info.FirstPosition = forward;
        info.LastPosition = !forward;
        while (true) {
            FRecords->GetRecordBuffer(kSession, info);
            if (info.GetRecordResult != grrOK) break;
            nomers.push_back(NomerOf(buffer));
        }
        // The walk has to end at the proper end of the table, so an error result can't pass for a
        // complete list.
        EXPECT_EQ(info.GetRecordResult, forward ? grrEOF : grrBOF);
        return nomers;
    }

    testing_support::TempDir FDir;
    std::string FPath;
    TNEVDiskPageManager FPM;
    std::unique_ptr<TNEVBaseFieldManager> FFields;
    std::unique_ptr<TNEVDiskRecordManager> FRecords;
};

TEST_F(RecordManagerTest, SlotsFillPagesAndThe96thRecordStartsASecondPage) {
    // For 95 slots the bitmap takes 12 bytes and the records 95 * 42 = 3990, together 4002 of the
    // page's 4016 data bytes.
    ASSERT_EQ(FRecords->MaxRecordsOnPage(), 95);
    std::vector<TNEVPageItemID> ids;
    for (uint32_t n = 1; n <= 96; ++n) ids.push_back(Add(n));
    const int32_t first = ids[0].PageNo;
    for (int i = 0; i < 95; ++i) {
        // The unary plus yields a temporary value, so the assertion's reference parameter binds to
        // that and not to the id's own member.
        EXPECT_EQ(+ids[size_t(i)].PageNo, first);
        EXPECT_EQ(+ids[size_t(i)].PageItemNo, i);
    }
    EXPECT_NE(+ids[95].PageNo, first);
    EXPECT_EQ(+ids[95].PageItemNo, 0);
    EXPECT_EQ(FRecords->RecordCount(), 96);
    EXPECT_EQ(FRecords->TableState(), 96);

    // The page carries the table id and its slot bitmap; slot 95 does not exist.
    TNEVPageGuard page = FPM.GetPageGuarded(kSession, first, true, ptTableRecord);
    EXPECT_EQ(+page->PageHeader()->ObjectID, kGamesID);
    TNEVSmallRecordPage view(page.get(), 95, 42);
    EXPECT_EQ(view.GetRecordCount(), 95);
    EXPECT_EQ(view.RecordDataOffset(), 12);
    // Slot n is bit n % 8 of byte n / 8, lowest bit first. Slot 94 is bit 6 of byte 11, the last
    // bitmap byte, and bit 7 stays clear.
    EXPECT_EQ(page->PageData()[11], 0x7F);  // slots 88..94
    std::vector<uint8_t> out(42);
    // Reading a slot beyond the page's capacity returns false instead of raising an error, however
    // large the number is.
    EXPECT_FALSE(view.GetRecordBuffer({first, 95}, out.data()));
    EXPECT_FALSE(view.GetRecordBuffer({first, 60000}, out.data()));
    // Here every slot is in use and the id names an occupied one; the add must raise an error and
    // not overwrite the record.
    EXPECT_EQ(NativeErrorOf([&] { view.AddRecord(out.data(), ids[0]); }), 20141);
    // 96 slots of 42 bytes and their bitmap would pass the page's 4016 data bytes.
    EXPECT_EQ(NativeErrorOf([&] { TNEVSmallRecordPage tooMany(page.get(), 96, 42); }), 20140);
}

TEST_F(RecordManagerTest, EmptiedPageIsFreedAndTheNextInsertFillsTheSecondPage) {
    std::vector<TNEVPageItemID> ids;
    for (uint32_t n = 1; n <= 96; ++n) ids.push_back(Add(n));
    const int32_t first = ids[0].PageNo, second = ids[95].PageNo;
    for (int i = 0; i < 95; ++i) EXPECT_TRUE(FRecords->DeleteRecord(kSession, ids[size_t(i)]));
    EXPECT_EQ(FRecords->RecordCount(), 1);
    const TNEVSessionPageInfo* session = FPM.Session(kSession);
    ASSERT_NE(session, nullptr);
    // Deleting the last record on a page puts the page on the session's removed list, once only,
    // even before the commit.
    EXPECT_EQ(std::count(session->RemovedPageNumbers.begin(), session->RemovedPageNumbers.end(), first), 1);
    int32_t pageNo = -1;
    ASSERT_TRUE(FRecords->RecordPageIndex().GetFirstRecordPage(kSession, pageNo));
    // The page must leave the record page index at the same time, or walks and inserts would still
    // be sent to it.
    EXPECT_EQ(pageNo, second);

    const TNEVPageItemID next = Add(500);
    EXPECT_EQ(+next.PageNo, second);
    // Slot 0 of the second page holds record 96, so the new record takes slot 1; neither the freed
    // page nor a new one is used.
    EXPECT_EQ(+next.PageItemNo, 1);
    EXPECT_EQ(Walk(true), (std::vector<uint32_t>{96, 500}));
    EXPECT_FALSE(FRecords->DeleteRecord(kSession, ids[3]));  // on a freed page: nothing to delete
    FPM.ApplyChanges(kSession);
    // The allocation state is checked only after the commit; until then the removal is just noted
    // in the session.
    EXPECT_FALSE(FPM.FreeSpaceManager()->GetPageUsageFromPFS(first));
    EXPECT_TRUE(FPM.FreeSpaceManager()->GetPageUsageFromPFS(second));
    // The capacity covers every page number from 0 up to the highest record page, whether or not
    // it holds records. If second were 20, the result would be 21 * 95 = 1995.
    EXPECT_EQ(FRecords->GetRecordBitCapacity(kSession), (int64_t(second) + 1) * 95);
}

TEST_F(RecordManagerTest, DeletedSlotIsReusedAndOtherIdsStay) {
    std::vector<TNEVPageItemID> ids;
    for (uint32_t n = 1; n <= 10; ++n) ids.push_back(Add(n));
    EXPECT_TRUE(FRecords->DeleteRecord(kSession, ids[3]));
    // A slot that is already free gives false for a delete, and below for an update too, so a
    // stale id can't bring a record back.
    EXPECT_FALSE(FRecords->DeleteRecord(kSession, ids[3]));
    const std::vector<uint8_t> update = Game(77);
    EXPECT_FALSE(FRecords->UpdateRecord(kSession, update.data(), ids[3]));
    EXPECT_TRUE(FRecords->UpdateRecord(kSession, update.data(), ids[4]));

    const TNEVPageItemID reused = Add(44);
    EXPECT_EQ(+reused.PageNo, +ids[3].PageNo);
    // The hole at slot 3 is filled before slot 10, which has not been used yet.
    EXPECT_EQ(+reused.PageItemNo, 3);
    // Order follows the slots and not the time of insertion: 44 stands where 4 was, and 77
    // replaced 5 in place.
    EXPECT_EQ(Walk(true), (std::vector<uint32_t>{1, 2, 3, 44, 77, 6, 7, 8, 9, 10}));

    // Every other record still answers at its old id, with its own content.
    std::vector<uint8_t> buffer(50);
    for (size_t i = 0; i < ids.size(); ++i) {
        // These two slots now hold 44 and 77, so their content no longer matches the index.
        if (i == 3 || i == 4) continue;
        TNEVNavigationInfo info;
        info.GetRecordMode = grmCurrent;
        info.RecordID = ids[i];
        info.RecordBuffer = buffer.data();
        FRecords->GetRecordBuffer(kSession, info);
        ASSERT_EQ(info.GetRecordResult, grrOK);
        EXPECT_EQ(buffer, Game(uint32_t(i + 1)));
    }
}

// Forward and backward walks across pages, position flags, record numbers.
TEST_F(RecordManagerTest, WalksInPhysicalOrderAndNumbersRecords) {
    TNEVNavigationInfo empty;
    empty.FirstPosition = true;
    FRecords->GetRecordBuffer(kSession, empty);
    // On an empty table the first step already reports the end, with no record to return.
    EXPECT_EQ(empty.GetRecordResult, grrEOF);

    std::vector<TNEVPageItemID> ids;
    for (uint32_t n = 1; n <= 250; ++n) ids.push_back(Add(n));
    // Holes on every page, and the first page emptied except one record.
    for (int i = 1; i < 95; ++i) FRecords->DeleteRecord(kSession, ids[size_t(i)]);
    // The 250 records fill pages of 95, 95 and 60. This loop removes indexes 100, 107 and so on up
    // to 247, 22 records in all, from the second and third page.
    for (int i = 100; i < 250; i += 7) FRecords->DeleteRecord(kSession, ids[size_t(i)]);
    std::vector<uint32_t> expected;
    for (uint32_t n = 1; n <= 250; ++n)
        if (n == 1 || n > 95) {
            // The index into ids is n - 1, so the first number skipped is 101. Of 1 and 96 to 250,
            // 156 records, 134 remain.
            if (n - 1 >= 100 && (n - 1 - 100) % 7 == 0) continue;
            expected.push_back(n);
        }
    EXPECT_EQ(Walk(true), expected);
    std::vector<uint32_t> backward(expected.rbegin(), expected.rend());
    EXPECT_EQ(Walk(false), backward);

    // Position flags: prior before the first is BOF, next after the last
    // EOF, current with a flag an error.
    TNEVNavigationInfo info;
    info.FirstPosition = true;
    info.GetRecordMode = grmPrior;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrBOF);
    info.GetRecordMode = grmCurrent;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrError);
    info = {};
    info.LastPosition = true;
    info.GetRecordMode = grmNext;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrEOF);

    // Moving without a buffer, then record numbers both ways.
    info = {};
    info.FirstPosition = true;
    FRecords->GetRecordBuffer(kSession, info);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    // The flag is cleared by a successful move; if it stayed set, the next call would start from
    // the beginning again.
    EXPECT_FALSE(info.FirstPosition);
    for (size_t k = 0; k < expected.size(); k += 13) {
        TNEVPageItemID id{};
        FRecords->SetRecNo(kSession, id, int64_t(k + 1));
        // Record numbers start at 1 and count only existing records. For k = 13, number 14 is
        // nomer 110 because 101 and 108 are gone, so the id must equal ids[109].
        EXPECT_EQ(FRecords->CompareRecordID(id, ids[expected[k] - 1]), 0) << k;
        int64_t recNo = 0;
        FRecords->GetRecNo(kSession, id, recNo);
        EXPECT_EQ(recNo, int64_t(k + 1));
    }
    TNEVPageItemID beyond{};
    // One past the last record, number 135, is an error and is not clamped to the end.
    EXPECT_EQ(NativeErrorOf([&] { FRecords->SetRecNo(kSession, beyond, int64_t(expected.size() + 1)); }), 20113);
}

// A record id on a page that is no record page of the table: the walk ends
// there and reading it is an error.
TEST_F(RecordManagerTest, InvalidRecordPagesEndTheWalk) {
    const TNEVPageItemID id = Add(1);
    const int32_t foreign = FRecords->RecordPageIndex().RootPageNo();  // an index page
    TNEVNavigationInfo info;
    // No position flag is set, so each of the following calls starts from this id.
    info.RecordID = {foreign, 0};
    info.GetRecordMode = grmNext;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrEOF);
    info.GetRecordMode = grmCurrent;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrError);
    info.GetRecordMode = grmPrior;  // restarts from the last record
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrOK);
    // The table holds a single record, so the last record must be the one added above.
    EXPECT_EQ(+info.RecordID.PageNo, +id.PageNo);

    // Another table's id in the page header.
    {
        TNEVPageGuard page = FPM.GetPageGuarded(kSession, id.PageNo, true, ptTableRecord);
        // A record page is accepted only if its header names the table; 20 is simply an id other
        // than kGamesID.
        page->PageHeader()->ObjectID = 20;
        // The page is marked as changed, and the guard releases it at the end of this block,
        // before the record is read again.
        page.MarkDirty();
    }
    info = {};
    info.RecordID = id;
    info.GetRecordMode = grmCurrent;
    FRecords->GetRecordBuffer(kSession, info);
    EXPECT_EQ(info.GetRecordResult, grrError);
}

// Twelve fields set in a fresh buffer leave the four unused bits set; the
// stored record keeps the bitmap, and a BLOB field's last 4 memory bytes
// come back as 0.
TEST_F(RecordManagerTest, NullBitmapAndRecordForms) {
    std::vector<uint8_t> record = Game(5);
    EXPECT_EQ(record[0], 0x00);
    EXPECT_EQ(record[1], 0xF0);
    // In memory the field covers bytes 14 to 23. Only 14 to 19 are stored, so the last four 0xAB
    // bytes should be lost on the way to disk.
    std::memset(&record[14], 0xAB, 10);  // Pos_mas: 6 reference bytes + 4 more
    NEVSetFieldNull(record.data(), 6, true);

    std::vector<uint8_t> disk(42);
    FFields->MemRecordBufferToDiskRecordBuffer(record.data(), disk.data());
    // Field 6 is bit 6 of the first bitmap byte, 0x40. Its data bytes are still copied, as the
    // 0xAB at disk offset 19 shows.
    EXPECT_EQ(disk[0], 0x40);
    EXPECT_EQ(disk[1], 0xF0);
    EXPECT_EQ(disk[14 + 5], 0xAB);
    EXPECT_EQ(disk[20], 0x00);  // kom_name follows the 6 reference bytes

    TNEVPageItemID id{};
    ASSERT_NO_THROW(FRecords->AddRecord(kSession, record.data(), id));
    // The buffer is filled with 0x55 so that zeros found at 20 to 23 must have been written by the
    // read.
    std::vector<uint8_t> back(50, 0x55);
    TNEVNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.RecordID = id;
    info.RecordBuffer = back.data();
    FRecords->GetRecordBuffer(kSession, info);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_EQ(back[19], 0xAB);
    EXPECT_EQ(std::vector<uint8_t>(back.begin() + 20, back.begin() + 24), std::vector<uint8_t>(4, 0));
    // The records count as equal although bytes 20 to 23 hold 0xAB in one and 0 in the other.
    EXPECT_TRUE(FFields->CompareRecordBuffers(record.data(), back.data()));
    back[47] ^= 1;  // rnd
    EXPECT_FALSE(FFields->CompareRecordBuffers(record.data(), back.data()));
}

// The records reach the file with the session's commit and are found again
// through the index root stored in the metadata stream.
TEST_F(RecordManagerTest, RecordsSurviveCommitAndReopen) {
    for (uint32_t n = 1; n <= 120; ++n) Add(n);
    FPM.ApplyChanges(kSession);
    TNEVMemoryStream metadata;
    FRecords->SaveMetadata(metadata);
    // The counts are kept apart from the index root, so both this block and the metadata stream
    // are needed to open the table again.
    const std::vector<uint8_t> mostUpdated = NEVBuildMostUpdatedRecord(*FFields, *FRecords);
    EXPECT_EQ(mostUpdated.size(), size_t(4 + 12 * 8 + 8));
    // The file is closed first, and a second page manager then opens it, so the records have to
    // come from the file and not from pages held by FPM.
    FPM.CloseDatabase();

    TNEVDiskPageManager reopened;
    TNEVOpenMode mode{};
    reopened.OpenDatabase(FPath, {}, mode);
    TNEVDiskRecordManager records(reopened, nullptr, nullptr, *FFields, kGamesID);
    records.Init(50, 42, 12);
    // Saving left the stream positioned at its end; loading has to start from the beginning.
    metadata.SetPosition(0);
    records.LoadMetadata(metadata);
    NEVLoadMostUpdatedRecord(*FFields, records, mostUpdated.data(), int32_t(mostUpdated.size()));
    EXPECT_EQ(records.RecordCount(), 120);
    EXPECT_EQ(records.TableState(), 120);
    // Throws if the total in the record page index differs from the count loaded just above.
    records.ValidateRecordPageIndex(kSession);

    std::vector<uint8_t> buffer(50);
    TNEVNavigationInfo info;
    info.FirstPosition = true;
    info.RecordBuffer = buffer.data();
    uint32_t expected = 1;
    for (records.GetRecordBuffer(kSession, info); info.GetRecordResult == grrOK;
         records.GetRecordBuffer(kSession, info))
        EXPECT_EQ(buffer, Game(expected++));
    // The counter moves on once per record read, so 121 means exactly 120 records came back.
    EXPECT_EQ(expected, 121u);
    reopened.CloseDatabase();
}

// The index's counts against the most-updated record count, and the repair.
TEST_F(RecordManagerTest, ValidateAndRebuildTheRecordPageIndex) {
    for (uint32_t n = 1; n <= 95; ++n) Add(n);
    std::vector<uint8_t> mostUpdated = NEVBuildMostUpdatedRecord(*FFields, *FRecords);
    // The last four bytes hold the record count, low byte first. Since 95 fits in one byte,
    // changing that byte alone makes it 94.
    mostUpdated[mostUpdated.size() - 4] = 94;  // stored record count 94
    NEVLoadMostUpdatedRecord(*FFields, *FRecords, mostUpdated.data(), int32_t(mostUpdated.size()));
    try {
        FRecords->ValidateRecordPageIndex(kSession);
        // Reached only if validation raised nothing; it ends the test at once.
        FAIL();
    } catch (const ENEVException& e) {
        EXPECT_EQ(e.NativeError(), 20292);
        EXPECT_NE(std::string(e.what()).find("RecordPageIndex.RecordCount=95, MostUpdated.RecordCount=94"),
                  std::string::npos)
            << e.what();
    }

    // The 105 further inserts raise the falsified count from 94 to 199, while the pages really
    // hold 200 records.
    for (uint32_t n = 96; n <= 200; ++n) Add(n);
    FPM.ApplyChanges(kSession);
    FRecords->RebuildRecordPageIndex(kSession);
    EXPECT_EQ(FRecords->RecordCount(), 200);  // recounted from the pages, not the stored 199
    FRecords->ValidateRecordPageIndex(kSession);
    const std::vector<uint32_t> walked = Walk(true);
    EXPECT_EQ(walked.size(), size_t(FRecords->RecordCount()));
    EXPECT_EQ(walked.front(), 1u);
    EXPECT_EQ(walked.back(), 200u);

    // A freed record page stays out of the rebuilt index, also while
    // repairing with the header checks suppressed.
    TNEVNavigationInfo info;
    info.FirstPosition = true;
    FRecords->GetRecordBuffer(kSession, info);
    const int32_t firstPage = info.RecordID.PageNo;
    // The rebuild must leave the record ids unchanged, so the 95 slots can be addressed by page
    // and number.
    for (uint16_t slot = 0; slot < 95; ++slot) ASSERT_TRUE(FRecords->DeleteRecord(kSession, {firstPage, slot}));
    FPM.ApplyChanges(kSession);
    FPM.FreeSpaceManager()->SetSuppressDBHeaderErrors(true);
    FRecords->RebuildRecordPageIndex(kSession);
    // Suppression is switched back on only for the rebuild; the checks apply again from here on.
    FPM.FreeSpaceManager()->SetSuppressDBHeaderErrors(false);
    // The freed page held 95 of the 200 records, so 105 remain and the first is 96.
    EXPECT_EQ(FRecords->RecordCount(), 105);
    EXPECT_EQ(Walk(true).front(), 96u);
}

TEST_F(RecordManagerTest, EmptyRemovesEveryRecordPage) {
    for (uint32_t n = 1; n <= 300; ++n) Add(n);
    FRecords->Empty(kSession);
    EXPECT_EQ(FRecords->RecordCount(), 0);
    EXPECT_EQ(FRecords->TableState(), 0);
    // 300 records take three full pages of 95 and a fourth with 15. With no commit yet, all four
    // are still listed as removed in the session.
    EXPECT_EQ(FPM.Session(kSession)->RemovedPageNumbers.size(), 4u);
    EXPECT_TRUE(Walk(true).empty());
    const TNEVPageItemID id = Add(1);
    // The emptied table accepts records again, starting at the first slot of a page.
    EXPECT_EQ(+id.PageItemNo, 0);
}

TEST(RecordManagerInit, RecordsThatDoNotFitAPageAndTablesWithoutFields) {
    testing_support::TempDir dir;
    TNEVDiskPageManager pm;
    pm.CreateAndOpenDatabase(dir.File("x.bbp"), {}, 4056, 8);
    TNEVBaseFieldManager fields;
    TNEVDiskRecordManager records(pm, nullptr, nullptr, fields, 1);
    // A record needs its bytes plus at least one bitmap byte within the 4016 data bytes; 4014 is
    // the largest size accepted here, and then one record fills a page.
    EXPECT_EQ(NativeErrorOf([&] { records.Init(4015, 4015, 1); }), 20174);
    records.Init(4014, 4014, 1);
    EXPECT_EQ(records.MaxRecordsOnPage(), 1);
    // The size would fit easily, so it is the field count of 0 that is refused, with an error code
    // of its own.
    EXPECT_EQ(NativeErrorOf([&] { records.Init(1, 1, 0); }), 20142);
    pm.CloseDatabase();
}

}  // namespace
