// The record index on a database file: order, walks, record numbers,
// uniqueness, searches and entry maintenance.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/tables/RecordBitmap.h"
#include "tests/engine/tables/RecordIndexTestSupport.h"

using namespace index_test;

namespace {


Row Coded(uint16_t code) {
    Row row;
    row.Code = code;
    row.NameNull = true;
    return row;
}

}  // namespace

// The key holds the first 10 of 150 characters; ties of the cut part are
// settled by the whole values, identical values by record id.
TEST(RecordIndex, LongNamesSortByFullValueThenRecordID) {
    IndexedTable t;
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    TNEVPageItemID z, a, a2, shortOne;
    ASSERT_TRUE(t.Insert(Named(LongName(u"Zzz")), &z));
    ASSERT_TRUE(t.Insert(Named(LongName(u"Aaa")), &a));
    ASSERT_TRUE(t.Insert(Named(LongName(u"Aaa")), &a2));
    ASSERT_TRUE(t.Insert(Named(u"Kasparov"), &shortOne));  // shorter than the cut
    EXPECT_EQ(t.Index(byName).KeyRef().ShortKeySize(), 23);

    // Where a record lands decides its ID, so the test asks IDLess which of the two equal ones
    // comes first instead of assuming the order of insertion.
    const auto order = t.Walk(byName);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_TRUE(SameID(order[0], shortOne));
    // Equal values: by record id.
    EXPECT_TRUE(SameID(order[1], IDLess(a, a2) ? a : a2));
    EXPECT_TRUE(SameID(order[2], IDLess(a, a2) ? a2 : a));
    EXPECT_TRUE(SameID(order[3], z));
    auto backward = t.Walk(byName, false);
    std::reverse(backward.begin(), backward.end());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(SameID(order[i], backward[i])) << i;
    t.Index(byName).CheckIntegrity(kSession);
}

TEST(RecordIndex, UniqueIndexRefusesEqualValueAndSecondNull) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", true);
    EXPECT_TRUE(t.Insert(Coded(7)));
    EXPECT_FALSE(t.Insert(Coded(7)));
    // Coded(0) with the flag set is a null, not the value 0. Nulls count as equal to each other
    // here, so the second one is refused.
    Row null = Coded(0);
    null.CodeNull = true;
    EXPECT_TRUE(t.Insert(null));
    EXPECT_FALSE(t.Insert(null));
    EXPECT_TRUE(t.Insert(Coded(8)));
    EXPECT_EQ(t.Index(byCode).GetEntryCount(kSession), 3);

    // Changing a record to its own value is allowed, to another's refused.
    TNEVPageItemID nine;
    ASSERT_TRUE(t.Insert(Coded(9), &nine));
    // The uniqueness check has to pass over the record's own entry, or a record could not be saved
    // with its code unchanged.
    EXPECT_TRUE(t.Update(nine, Coded(9)));
    EXPECT_FALSE(t.Update(nine, Coded(8)));
    EXPECT_TRUE(t.Update(nine, Coded(10)));
    // A non-unique index answers yes to anything.
    const int32_t byName = t.AddIndex("IndexName", "name", false, true);
    EXPECT_TRUE(t.Index(byName).CanInsertRecord(kSession, t.Record(Coded(7)).data()));
}

TEST(RecordIndex, RecordNumbersInIndexOrder) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", true);
    TNEVBTreeRecordIndex& index = t.Index(byCode);
    // Number 1 does not exist in an empty index, which has its own code, 20074; a number above the
    // count of a filled index raises 20075.
    EXPECT_NEV_ERROR_CODE(index.GetRecordIDByRecNo(kSession, 1), 20074);
    TNEVNavigationInfo info;
    info.IndexID = byCode;
    info.FirstPosition = true;
    index.GetRecordBuffer(kSession, info, 0, nullptr);
    EXPECT_EQ(info.GetRecordResult, grrError);

    TNEVPageItemID ids[3];
    // code / 10 - 1 stores the IDs by rank although the codes arrive as 30, 10, 20: 30 goes to
    // ids[2], 10 to ids[0]. So ids[n - 1] is record number n below.
    for (uint16_t code : {30, 10, 20}) ASSERT_TRUE(t.Insert(Coded(code), &ids[code / 10 - 1]));
    EXPECT_NEV_ERROR_CODE(index.GetRecordIDByRecNo(kSession, 4), 20075);
    for (int64_t n = 1; n <= 3; ++n) {
        EXPECT_TRUE(SameID(index.GetRecordIDByRecNo(kSession, n), ids[n - 1]));
        EXPECT_EQ(index.GetRecNoByRecordID(kSession, ids[n - 1], nullptr), n);
    }
    EXPECT_EQ(index.GetRecNoByRecordID(kSession, TNEVPageItemID{ids[0].PageNo, 77}, t.Record(Coded(5)).data()), -1);

    // Across many leaf pages (444 entries of a 16-bit key per leaf).
    for (uint16_t code = 100; code < 1600; ++code) ASSERT_TRUE(t.Insert(Coded(code)));
    // Codes 10, 20 and 30 come first, and 1000 is number 901 of the run that starts at 100, hence
    // 3 + 901 = 904. With 1503 entries and 444 to a leaf there are at least four leaves, so the
    // count has to add up across pages.
    const TNEVPageItemID id1000 = index.GetRecordIDByRecNo(kSession, 3 + 1000 - 100 + 1);
    std::vector<uint8_t> record;
    ASSERT_TRUE(t.Read(id1000, record));
    EXPECT_EQ(t.RowOf(record).Code, 1000);
    EXPECT_EQ(index.GetRecNoByRecordID(kSession, id1000, record.data()), 904);
    EXPECT_NEV_ERROR_CODE(index.GetRecordIDByRecNo(kSession, 1504), 20075);
    index.CheckIntegrity(kSession);
}

TEST(RecordIndex, EqualKeysStepInRecordIDOrder) {
    IndexedTable t;
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    TNEVPageItemID first, second;
    ASSERT_TRUE(t.Insert(Named(u"Tal"), &first));
    ASSERT_TRUE(t.Insert(Named(u"Tal"), &second));
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(t.Read(second, buffer));
    TNEVNavigationInfo info;
    info.IndexID = byName;
    // A step starts from the ID together with the record's bytes, which supply the key; the ID
    // settles which of the equal keys is meant. Each successful step replaces both, so the same
    // info carries the walk on.
    info.RecordID = second;
    info.RecordBuffer = buffer.data();
    info.GetRecordMode = grmPrior;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), nullptr);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_TRUE(SameID(info.RecordID, first));
    // One more step back: before the first, and from there still nothing prior.
    for (int i = 0; i < 2; ++i) {
        // The first pass steps off the front and sets FirstPosition; the second starts from that
        // flag and has to give the same answer.
        t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), nullptr);
        EXPECT_EQ(info.GetRecordResult, grrBOF);
        EXPECT_TRUE(info.FirstPosition);
        EXPECT_FALSE(info.LastPosition);
    }
    // From before the first, the next record is the first one; from after
    // the last there is no next one.
    info.GetRecordMode = grmNext;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), nullptr);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_TRUE(SameID(info.RecordID, first));
    // Set by hand: the flag, not RecordID, is now the starting point, so there is no next record
    // although the current one is the first of two.
    info.LastPosition = true;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), nullptr);
    EXPECT_EQ(info.GetRecordResult, grrEOF);
    EXPECT_TRUE(info.LastPosition);
    // grmCurrent is no index walk.
    info.GetRecordMode = grmCurrent;
    EXPECT_NEV_ERROR_CODE(t.Index(byName).GetRecordBuffer(kSession, info, 0, nullptr), 20053);
}

// The current record deleted through another cursor: the walk goes on at
// the first record whose key is greater (records with the same key are
// passed over), or backward at the last lower one.
TEST(RecordIndex, NextAfterVanishedRecordIsFirstGreaterKey) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    TNEVPageItemID ids[5];
    const uint16_t codes[5] = {10, 20, 20, 30, 40};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.Insert(Coded(codes[i]), &ids[i]));

    std::vector<uint8_t> buffer;
    // The bytes are read before the delete because they are all that is left to search with: once
    // the record is gone, its key can come only from this buffer.
    ASSERT_TRUE(t.Read(ids[1], buffer));  // the cursor stands on the first 20
    t.Delete(ids[1]);                     // another cursor deletes it
    TNEVIndexPositionCache cache;
    TNEVNavigationInfo info;
    info.IndexID = byCode;
    info.RecordID = ids[1];
    info.RecordBuffer = buffer.data();
    info.GetRecordMode = grmNext;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_TRUE(SameID(info.RecordID, ids[3]));
    EXPECT_EQ(t.RowOf(buffer).Code, 30);

    // Now 30 vanishes and the walk turns back. With 10, 20 and 40 left, the last lower key is the
    // 20 of ids[2].
    ASSERT_TRUE(t.Read(ids[3], buffer));
    t.Delete(ids[3]);
    info.RecordID = ids[3];
    info.GetRecordMode = grmPrior;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_TRUE(SameID(info.RecordID, ids[2]));

    // Nothing greater than the vanished last record: the end.
    ASSERT_TRUE(t.Read(ids[4], buffer));
    t.Delete(ids[4]);
    info.RecordID = ids[4];
    info.GetRecordMode = grmNext;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
    EXPECT_EQ(info.GetRecordResult, grrEOF);
    EXPECT_TRUE(info.LastPosition);

    // The table emptied under the cursor: the end too, not an error.
    ASSERT_TRUE(t.Read(ids[0], buffer));
    t.Delete(ids[2]);
    t.Delete(ids[0]);
    info.RecordID = ids[0];
    // The previous step left LastPosition set, which alone would give grrEOF. With it cleared, the
    // walk has to find out from the empty index that nothing follows.
    info.LastPosition = false;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
    EXPECT_EQ(info.GetRecordResult, grrEOF);
}

// The position cache spares the search only while index, record and table
// state all match.
TEST(RecordIndex, PositionCacheFollowsTheWalk) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    // 601 is prime, so c * 7 % 601 gives each code from 1 to 600 once, in scattered order. Record
    // number n therefore has code n, which the 300 and 301 below rely on.
    for (uint16_t c = 1; c <= 600; ++c) ASSERT_TRUE(t.Insert(Coded(uint16_t(c * 7 % 601))));
    std::vector<uint8_t> buffer(static_cast<size_t>(t.RecordSize()), 0);
    TNEVIndexPositionCache cache;
    TNEVNavigationInfo info;
    info.IndexID = byCode;
    info.RecordBuffer = buffer.data();
    info.FirstPosition = true;
    info.GetRecordMode = grmNext;
    uint16_t last = 0;
    int count = 0;
    for (;; ++count) {
        t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
        if (info.GetRecordResult != grrOK) break;
        EXPECT_TRUE(SameID(cache.RecordID, info.RecordID));
        EXPECT_EQ(cache.IndexID, byCode);
        const uint16_t code = t.RowOf(buffer).Code;
        EXPECT_GT(code, last);
        last = code;
    }
    EXPECT_EQ(count, 600);
    // A stale cache (another table state) is not trusted: the walk from the
    // record still finds the right neighbour.
    TNEVPageItemID id300 = t.Index(byCode).GetRecordIDByRecNo(kSession, 300);
    ASSERT_TRUE(t.Read(id300, buffer));
    // The cache names the right record and index, and only its table state is one off, so this
    // tests the state comparison alone.
    cache.RecordID = id300;
    cache.IndexID = byCode;
    cache.TableState = t.Records->TableState() - 1;
    info.RecordID = id300;
    // Both flags are cleared because the finished walk left LastPosition set, and it would win
    // over RecordID.
    info.FirstPosition = info.LastPosition = false;
    t.Indexes->GetRecordBuffer(kSession, info, t.Records->TableState(), &cache);
    ASSERT_EQ(info.GetRecordResult, grrOK);
    EXPECT_EQ(t.RowOf(buffer).Code, 301);
}

TEST(RecordIndex, FindRecordWithStartAndEndConditions) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    for (uint16_t c = 0; c < 50; ++c) ASSERT_TRUE(t.Insert(Coded(uint16_t(c * 2))));  // 0, 2, ..., 98
    TNEVBTreeRecordIndex& index = t.Index(byCode);
    // The condition holds a pointer into storage, not a copy, so the caller's vector must live as
    // long as the condition, and filling s1 again makes an earlier condition built on it unusable.
    // The blocks below therefore finish with one pair before building the next.
    auto bound = [&](TNEVSearchCondition condition, uint16_t code, std::vector<uint8_t>& storage) {
        storage = t.Record(Coded(code));
        TNEVScanSearchCondition c;
        c.Condition = condition;
        c.KeyRecordBuffer = storage.data();
        c.KeyRecordBufferSize = int32_t(storage.size());
        c.KeyFieldCount = 1;
        c.IndexID = byCode;
        return c;
    };
    // id is both input and output: restart is true only for the first call, and every later one
    // goes on from the ID found last. One search info is kept for the whole loop and given back at
    // the end.
    auto codesOf = [&](TNEVScanSearchCondition* start, TNEVScanSearchCondition* end, bool forward) {
        std::vector<uint16_t> codes;
        auto info = index.CreateSearchInfo();
        TNEVPageItemID id{};
        std::vector<uint8_t> record;
        bool restart = true;
        while (index.FindRecord(kSession, restart, info.get(), id, nullptr, start, end, forward)) {
            restart = false;
            EXPECT_TRUE(t.Read(id, record));
            codes.push_back(t.RowOf(record).Code);
        }
        index.FreeSearchInfo(info);
        return codes;
    };
    std::vector<uint8_t> s1, s2;
    // 41 is not stored, so the search starts at the next code, 42; 50 is included. Backward, below
    // 9 begins at 8 and above 2 ends at 4.
    TNEVScanSearchCondition from = bound(scGreaterEqual, 41, s1), to = bound(scLowerEqual, 50, s2);
    EXPECT_EQ(codesOf(&from, &to, true), (std::vector<uint16_t>{42, 44, 46, 48, 50}));
    TNEVScanSearchCondition down = bound(scLower, 9, s1), floor = bound(scGreater, 2, s2);
    EXPECT_EQ(codesOf(&down, &floor, false), (std::vector<uint16_t>{8, 6, 4}));
    // Without an end condition the start condition bounds the search.
    TNEVScanSearchCondition equal = bound(scEqual, 20, s1);
    EXPECT_EQ(codesOf(&equal, nullptr, true), (std::vector<uint16_t>{20}));
    TNEVScanSearchCondition none = bound(scEqual, 21, s1);
    EXPECT_TRUE(codesOf(&none, nullptr, true).empty());
    // No conditions: the whole index.
    EXPECT_EQ(codesOf(nullptr, nullptr, false).size(), 50u);

    // A search that starts at the current record: the next match after it.
    std::vector<uint8_t> record;
    // Record n has code 2 * (n - 1), so number 5 is code 8. It satisfies >= 4 itself, but with
    // restart false the search goes past it to 10.
    TNEVPageItemID current = index.GetRecordIDByRecNo(kSession, 5);  // code 8
    auto info = index.CreateSearchInfo();
    TNEVScanSearchCondition geq4 = bound(scGreaterEqual, 4, s1);
    ASSERT_TRUE(index.FindRecord(kSession, false, info.get(), current, nullptr, &geq4, nullptr, true));
    ASSERT_TRUE(t.Read(current, record));
    EXPECT_EQ(t.RowOf(record).Code, 10);
    // A search info that already served a search cannot be restarted, and a missing one is an
    // error of its own.
    EXPECT_NEV_ERROR_CODE(index.FindRecord(kSession, true, info.get(), current, nullptr, &geq4, nullptr, true), 20078);
    EXPECT_NEV_ERROR_CODE(index.FindRecord(kSession, true, nullptr, current, nullptr, &geq4, nullptr, true), 20077);

    // Range estimate: 42..50 is 5 of 50 records, within the rounding.
    TNEVScanSearchCondition lo = bound(scGreaterEqual, 42, s1), hi = bound(scLowerEqual, 50, s2);
    // The upper condition is passed before the lower one. The result is an estimate, so the test
    // accepts 3 to 6 for the five codes 42, 44, 46, 48 and 50.
    const int64_t approx = index.GetApproxRangeRecordCount(kSession, hi, lo, 50);
    EXPECT_GE(approx, 3);
    EXPECT_LE(approx, 6);
    EXPECT_EQ(index.CompareConditions(scGreater, scLower), -1);
    EXPECT_EQ(index.CompareConditions(scLowerEqual, scGreater), 1);
    EXPECT_EQ(index.CompareConditions(scEqual, scGreater), 0);
}

TEST(RecordIndex, PartialCompareMatchesPrefixes) {
    IndexedTable t;
    const int32_t byName = t.AddIndex("IndexName", "name", false);
    for (const char16_t* n : {u"Karpov", u"Kasparov", u"Kasimdzhanov", u"Kramnik"}) ASSERT_TRUE(t.Insert(Named(n)));
    TNEVBTreeRecordIndex& index = t.Index(byName);
    std::vector<uint8_t> key = t.Record(Named(u"Kas"));
    TNEVScanSearchCondition c;
    c.Condition = scEqual;
    c.KeyRecordBuffer = key.data();
    c.KeyFieldCount = 1;
    // With PartialCompare, scEqual asks only for the given beginning: Kas matches two of the four
    // names, and i sorts before p.
    c.PartialCompare = true;
    auto info = index.CreateSearchInfo();
    TNEVPageItemID id{};
    std::vector<std::u16string> found;
    std::vector<uint8_t> record;
    for (bool restart = true; index.FindRecord(kSession, restart, info.get(), id, nullptr, &c, nullptr, true);
         restart = false) {
        ASSERT_TRUE(t.Read(id, record));
        found.push_back(t.RowOf(record).Name);
    }
    EXPECT_EQ(found, (std::vector<std::u16string>{u"Kasimdzhanov", u"Kasparov"}));
    // The partial lengths do not outlive the search.
    EXPECT_EQ(index.KeyRef().CompareLengths(), std::vector<int32_t>(1, -1));
}

TEST(RecordIndex, DistinctHidesRepeatedKeys) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    for (uint16_t c : {1, 1, 2, 3, 3, 3}) ASSERT_TRUE(t.Insert(Coded(c)));
    TNEVBTreeRecordIndex& index = t.Index(byCode);
    TNEVRecordBitmap bitmap(*t.Records);
    // An index-based bitmap: every position visible.
    const int32_t max = index.GetMaxEntriesPerPage();
    // An entry is a 3-byte key and 4 more bytes, so 4016 / 7 gives 573 to a page, rounded down.
    EXPECT_EQ(max, 4016 / (3 + 4));
    bitmap.Bitmap().SetBitCount(int64_t(max) + 1 + 6 + 1, false);
    // Entry e has bit e + 1 and bit 0 stays clear. In index order the six entries are 1, 1, 2, 3,
    // 3, 3; distinct keeps the first of each run, which leaves bits 1, 3 and 4.
    for (int32_t e = 0; e < 6; ++e) bitmap.Bitmap().SetBit(e + 1, true);
    index.ApplyDistinctToRecordBitmap(kSession, &bitmap, 1);
    std::vector<int64_t> visible;
    for (int64_t b = bitmap.Bitmap().FindNextSetBit(-1); b != -1; b = bitmap.Bitmap().FindNextSetBit(b))
        visible.push_back(b);
    EXPECT_EQ(visible, (std::vector<int64_t>{1, 3, 4}));
    // Positions map back to records.
    TNEVKeyPath position;
    position.FillItemsByBitmapRecNo(4, max);
    TNEVPageItemID id{};
    ASSERT_TRUE(index.GetRecordIDByIndexPosition(kSession, position, id));
    std::vector<uint8_t> record;
    ASSERT_TRUE(t.Read(id, record));
    EXPECT_EQ(t.RowOf(record).Code, 3);
    EXPECT_NEV_ERROR_CODE(index.ApplyDistinctToRecordBitmap(kSession, nullptr, 1), 20076);
}

TEST(RecordIndex, UpdateMovesEntryOnlyWhenKeyChanges) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    TNEVPageItemID id;
    ASSERT_TRUE(t.Insert(Coded(5), &id));
    ASSERT_TRUE(t.Insert(Coded(6)));
    // With two entries the root page is the whole tree, so comparing its bytes shows whether the
    // index was touched at all.
    const int32_t root = t.Indexes->IndexDefs().GetIndexDef(0).RootPageNo();
    auto rootBytes = [&] {
        TNEVPageGuard page = t.Pages.GetPageGuarded(kSession, root, false, ptTableIndex);
        return std::vector<uint8_t>(page->PageData(), page->PageData() + page->PageDataSize());
    };
    const auto before = rootBytes();
    Row same = Coded(5);
    same.NameNull = false;
    same.Name = u"not indexed";
    ASSERT_TRUE(t.Update(id, same));
    EXPECT_EQ(rootBytes(), before);
    ASSERT_TRUE(t.Update(id, Coded(9)));
    EXPECT_NE(rootBytes(), before);
    const auto order = t.Walk(byCode);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_TRUE(SameID(order[1], id));
}

TEST(RecordIndex, MissingEntriesAndMissingRootRaise) {
    IndexedTable t;
    const int32_t byCode = t.AddIndex("IndexCode", "code", false);
    TNEVPageItemID id;
    ASSERT_TRUE(t.Insert(Coded(5), &id));
    IndexCursor cursor(t.RecordSize());
    cursor.ID = id;
    cursor.Current = t.Record(Coded(6));  // a key the index does not hold for it
    // The new code 7 differs from Current, so UpdateRecord has to move an entry. It then misses
    // the old one, code 6, as the index holds 5 for this record.
    cursor.Edit = t.Record(Coded(7));
    TNEVBTreeRecordIndex& index = t.Index(byCode);
    EXPECT_NEV_ERROR_CODE(index.DeleteRecord(cursor), 20027);
    EXPECT_NEV_ERROR_CODE(index.UpdateRecord(cursor, true), 20250);
    t.Pages.CancelChanges(kSession);

    TNEVIndexDef def;
    def.Assign(index.IndexDef());
    // -1 stands for no root page. The definition is also made unique, since a non-unique index
    // answers yes to CanInsertRecord whatever it holds.
    def.SetRootPageNo(-1);
    def.SetUnique(true);
    TNEVBTreeRecordIndex rootless(nullptr, t.Pages, t);
    rootless.OpenIndex(def);
    TNEVNavigationInfo info;
    info.FirstPosition = true;
    // Each operation has its own code for the missing root, so the code tells which one failed.
    EXPECT_NEV_ERROR_CODE(rootless.GetRecordBuffer(kSession, info, 0, nullptr), 20123);
    EXPECT_NEV_ERROR_CODE(rootless.GetClosestRecordBuffer(kSession, info, 0, nullptr), 20293);
    EXPECT_NEV_ERROR_CODE(rootless.CanInsertRecord(kSession, cursor.Current.data()), 20126);
    EXPECT_NEV_ERROR_CODE(rootless.InsertRecord(cursor), 20127);
    EXPECT_NEV_ERROR_CODE(rootless.DropIndex(kSession), 20119);
    EXPECT_NEV_ERROR_CODE(rootless.EmptyIndex(kSession), 20120);
    TNEVKeyPath path;
    EXPECT_NEV_ERROR_CODE(rootless.GetIndexPosition(kSession, id, path, cursor.Current.data()), 20124);
    TNEVScanSearchCondition c;
    EXPECT_NEV_ERROR_CODE(rootless.GetApproxRangeRecordCount(kSession, c, c, 1), 20125);
    EXPECT_NEV_ERROR_CODE(rootless.CompareRecordPositionsInIndex(nullptr, &path), 10384);
    EXPECT_NEV_ERROR_CODE(rootless.CompareRecordPositionsInIndex(&path, nullptr), 10385);
}

// A null value sorts before every value ascending and after every value
// descending; a case-insensitive column treats case variants as equal.
TEST(RecordIndex, NullsDescendingAndCaseInsensitiveColumns) {
    IndexedTable t;
    // The last two flags of AddIndex are descending and case-insensitive; the first is uniqueness,
    // so only the name index can refuse a row.
    const int32_t desc = t.AddIndex("IndexCodeDesc", "code", false, false, true);
    const int32_t nocase = t.AddIndex("IndexNameNoCase", "name", true, false, false, true);
    Row nullCode = Named(u"x");
    nullCode.CodeNull = true;
    TNEVPageItemID nullID, oneID;
    ASSERT_TRUE(t.Insert(nullCode, &nullID));
    ASSERT_TRUE(t.Insert(Named(u"Petrosian", 1), &oneID));
    ASSERT_TRUE(t.Insert(Named(u"Smyslov", 2)));
    // Code 3 is new, so the refusal comes from the name index alone. It must leave no entry in
    // either index: both walks below still give 3.
    EXPECT_FALSE(t.Insert(Named(u"PETROSIAN", 3)));  // equal to "Petrosian" without case
    const auto order = t.Walk(desc);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_TRUE(SameID(order[1], oneID));
    EXPECT_TRUE(SameID(order[2], nullID));
    EXPECT_EQ(t.Walk(nocase).size(), 3u);
}
