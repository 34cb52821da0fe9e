/*
 * Keeps a B-tree index over a table's records and uses its order to step between records, number
 * them, search between bounds and find duplicate keys. A leaf entry pairs a short key, made from a
 * record buffer, with the record id as reference; a search ends in a path of page and entry
 * numbers, the path gives the id, and the record manager reads the record. OpenIndex or
 * CreateIndex must come first, as they set up the shared key reference. Searches on fewer fields
 * change its settings and a guard resets them. Inserts remember a leaf to save the descent.
 */
#include "engine/tables/RecordIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/KeyBuilder.h"
#include "engine/tables/RecordBitmap.h"

namespace {

// The raw bytes of a record id are the reference part of a leaf entry; LeafRecordID copies the
// same bytes back. The pointer is good for as long as recordID itself lives.
const uint8_t* ReferenceBytes(const TNEVPageItemID& recordID) { return reinterpret_cast<const uint8_t*>(&recordID); }

// Restores the key reference's compare-field count and partial lengths
// when a search ends, however it ends.
class TKeyRefSettings {
public:
    // Takes the count as it stands now, so the guard must be built before the search sets its own
    // count.
    explicit TKeyRefSettings(TNEVRecordKeyRef& keyRef) : FKeyRef(keyRef), FCount(keyRef.CompareFieldCount()) {}
    ~TKeyRefSettings() {
        FKeyRef.SetCompareFieldCount(FCount);
        FKeyRef.SetPartialCompare(nullptr, false);
    }
    // A copy would put the settings back a second time, at the end of some other scope.
    TKeyRefSettings(const TKeyRefSettings&) = delete;
    TKeyRefSettings& operator=(const TKeyRefSettings&) = delete;

private:
    TNEVRecordKeyRef& FKeyRef;
    int32_t FCount;
};

}  // namespace

// ---- TNEVIndex ----

TNEVIndex::TNEVIndex(TNEVBaseIndexManager* indexManager) : FIndexManager(indexManager) {}

TNEVIndex::~TNEVIndex() = default;

void TNEVIndex::CreateIndex(TNEVIndexCursor*, TNEVIndexDef& indexDef) { FIndexDef.Assign(indexDef); }

void TNEVIndex::OpenIndex(const TNEVIndexDef& indexDef) { FIndexDef.Assign(indexDef); }

// ---- TNEVBTreeRecordIndex: life cycle ----

TNEVBTreeRecordIndex::TNEVBTreeRecordIndex(TNEVBaseIndexManager* indexManager, TNEVPageManager& pageManager,
                                           TNEVIndexTableData& tableData)
    : TNEVIndex(indexManager),
      LPageManager(&pageManager),
      LTableData(&tableData),
      FKeyRef(std::make_unique<TNEVRecordKeyRef>()) {}

TNEVBTreeRecordIndex::~TNEVBTreeRecordIndex() = default;

// Gives a new view of the root page. The caller passes its own error code, so an index without a
// root reports which operation hit it.
std::unique_ptr<TNEVBTreePage> TNEVBTreeRecordIndex::RootPage(int32_t sessionID, int32_t errorCode) {
    auto root = std::make_unique<TNEVBTreePage>(*LPageManager, *FKeyRef);
    AttachRoot(sessionID, errorCode, *root);
    return root;
}

void TNEVBTreeRecordIndex::AttachRoot(int32_t sessionID, int32_t errorCode, TNEVBTreePage& root) {
    // -1 stands for "no root page": DropIndex leaves the definition in this state until
    // CreateIndex sets a page number again.
    if (FIndexDef.RootPageNo() == -1) NEVRaise(errorCode, "Invalid page number");
    root.GetIndexPage(sessionID, FIndexDef.RootPageNo());
}

void TNEVBTreeRecordIndex::OpenIndex(const TNEVIndexDef& indexDef) {
    TNEVIndex::OpenIndex(indexDef);
    // The key columns come from FIndexDef, so the definition has to be assigned first.
    FKeyRef->Assign(NEVKeyColumnsOfIndexDef(FIndexDef), LTableData);
}

// Builds an empty root leaf, then fills it from the table when a cursor is given. Without a cursor
// the index stays empty and the pages belong to the system session.
void TNEVBTreeRecordIndex::CreateIndex(TNEVIndexCursor* cursor, TNEVIndexDef& indexDef) {
    TNEVIndex::CreateIndex(cursor, indexDef);
    FKeyRef->Assign(NEVKeyColumnsOfIndexDef(FIndexDef), LTableData);
    const int32_t sessionID = cursor ? cursor->SessionID() : kNEVSystemSessionID;
    {
        TNEVBTreePage root(*LPageManager, *FKeyRef);
        root.AddIndexPage(sessionID);
        root.InitAsRoot();
        root.MarkDirty();
        // FillFromTable attaches to the root through FIndexDef, so the page number has to be there
        // before the fill starts.
        FIndexDef.SetRootPageNo(root.PageNo());
    }
    // The caller's definition was assigned before the root page existed and must be given its
    // number separately.
    indexDef.SetRootPageNo(FIndexDef.RootPageNo());
    if (cursor) FillFromTable(sessionID);
}

void TNEVBTreeRecordIndex::FillFromTable(int32_t sessionID) {
    // At least one byte is asked for, even when the table reports a buffer size of 0.
    TNEVMemPtr record = NEVAllocBuffer(uint64_t(std::max(LTableData->MemoryRecordBufferSize(), 1)));
    TNEVNavigationInfo info;
    info.GetRecordMode = grmNext;
    // With grmNext this starts the walk at the table's first record; after that the loop passes
    // the same info back, so the record manager goes on from where it was.
    info.FirstPosition = true;
    info.RecordBuffer = record.get();
    for (;;) {
        LTableData->RecordManager().GetRecordBuffer(sessionID, info);
        if (info.GetRecordResult != grrOK) break;
        InsertEntry(sessionID, record.get(), info.RecordID, 20127);
    }
}

void TNEVBTreeRecordIndex::DropIndex(int32_t sessionID) {
    // The remembered leaf is about to be freed; a later insert must not go to that page.
    FRememberedLeaf = -1;
    RootPage(sessionID, 20119)->FreeAllPages(sessionID, false);
    FIndexDef.SetRootPageNo(-1);
}

void TNEVBTreeRecordIndex::EmptyIndex(int32_t sessionID) {
    FRememberedLeaf = -1;
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20120);
    // Here the root page stays in use and is set up again as an empty root, so the root page
    // number in the definition remains valid. DropIndex passes false and gives up the number.
    root->FreeAllPages(sessionID, true);
    root->InitAsRoot();
    root->MarkDirty();
}

void TNEVBTreeRecordIndex::RebuildTemporaryIndex(TNEVIndexCursor* cursor) {
    const int32_t sessionID = cursor ? cursor->SessionID() : kNEVSystemSessionID;
    // DropIndex raises 20119 on an index without a root, so one that was not created yet skips it.
    if (FIndexDef.RootPageNo() != -1) DropIndex(sessionID);
    // CreateIndex assigns its argument to FIndexDef and writes the new root page number into it,
    // so it gets a separate definition and not FIndexDef itself.
    TNEVIndexDef def;
    def.Assign(FIndexDef);
    CreateIndex(cursor, def);
}

void TNEVBTreeRecordIndex::CheckIntegrity(int32_t sessionID) {
    TNEVKeyPath path;
    RootPage(sessionID, 20268)->CheckIntegrity(sessionID, path);
}

// ---- keys and positions ----

TNEVMemPtr TNEVBTreeRecordIndex::MakeShortKey(const uint8_t* recordBuffer) {
    TNEVMemPtr key = FKeyRef->AllocShortKeyBuffer();
    FKeyRef->MakeShortKeyFromRecordBuffer(recordBuffer, key.get());
    return key;
}

TNEVPageItemID TNEVBTreeRecordIndex::LeafRecordID(int32_t sessionID, const TNEVKeyPath& path) {
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, path.Last().PageNo);
    const int32_t entry = path.Last().EntryNo;
    // A path holds plain page and entry numbers, which may no longer fit the page they name; this
    // catches a page that is not a leaf and an entry outside 0 to EntryCount - 1.
    if (!leaf.IsLeaf() || entry < 0 || entry >= leaf.EntryCount()) NEVRaise(20270, "Index error: invalid position");
    TNEVPageItemID recordID;
    std::memcpy(&recordID, leaf.GetPReference(entry), sizeof recordID);
    return recordID;
}

// Finds the entry of one given record: the key leads to the equal entries and the record id, as
// reference, picks the right one among them. A recordBuffer passed in must hold the key values the
// entry was stored with. The result is false when the record cannot be read or has no such entry.
bool TNEVBTreeRecordIndex::GetIndexPosition(int32_t sessionID, const TNEVPageItemID& recordID,
                                            TNEVKeyPath& indexPosition, const uint8_t* recordBuffer) {
    indexPosition.Clear();
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20124);
    TNEVMemPtr record;
    if (!recordBuffer) {
        // The key comes from the stored record.
        record = NEVAllocBuffer(uint64_t(std::max(LTableData->MemoryRecordBufferSize(), 1)));
        if (!LTableData->ReadRecordForKey(sessionID, recordID, record.get())) return false;
        recordBuffer = record.get();
    }
    const TNEVMemPtr key = MakeShortKey(recordBuffer);
    return root->FindEntry(sessionID, key.get(), indexPosition, ReferenceBytes(recordID));
}

int TNEVBTreeRecordIndex::CompareRecordPositionsInIndex(const TNEVKeyPath* recordPosition1,
                                                        const TNEVKeyPath* recordPosition2) {
    if (!recordPosition1) NEVRaise(10384, "Nil pointer occured");
    if (!recordPosition2) NEVRaise(10385, "Nil pointer occured");
    return recordPosition1->Compare(*recordPosition2);
}

int TNEVBTreeRecordIndex::CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                                      int32_t indexFieldCount) {
    // Full keys are built here, where the tree searches use short ones. Both are made before the
    // compare count is narrowed.
    const TNEVMemPtr key1 = FKeyRef->AllocFullKeyBuffer();
    const TNEVMemPtr key2 = FKeyRef->AllocFullKeyBuffer();
    FKeyRef->MakeFullKeyFromRecordBuffer(buffer1, key1.get());
    FKeyRef->MakeFullKeyFromRecordBuffer(buffer2, key2.get());
    TKeyRefSettings settings(*FKeyRef);
    // The count is held within the parts of the index: with 3 parts, 5 becomes 3 and -1 becomes 0.
    FKeyRef->SetCompareFieldCount(std::clamp(indexFieldCount, 0, FKeyRef->PartCount()));
    return FKeyRef->CompareFullKeys(key1.get(), key2.get());
}

int32_t TNEVBTreeRecordIndex::GetMaxEntriesPerPage() {
    // Rounded down: 4000 bytes of page data and a 16-byte short key give 4000 / 20 = 200.
    // ApplyDistinctToRecordBitmap turns positions into bit numbers with this value, so a bitmap
    // must have been filled with the same one.
    return LPageManager->PageDataSize() / (FKeyRef->ShortKeySize() + 4);
}

// ---- reading in index order ----

void TNEVBTreeRecordIndex::ReadPositionRecord(int32_t sessionID, const TNEVKeyPath& path,
                                              TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                              TNEVIndexPositionCache* indexPositionCache) {
    const TNEVPageItemID recordID = LeafRecordID(sessionID, path);
    navigationInfo.FirstPosition = false;
    navigationInfo.LastPosition = false;
    navigationInfo.RecordID = recordID;
    const TNEVGetRecordMode mode = navigationInfo.GetRecordMode;
    // The path has already settled which record is wanted, so the record manager must read that id
    // and not step on in its own order. The caller's mode is put back afterwards, also when the
    // read throws.
    navigationInfo.GetRecordMode = grmCurrent;
    try {
        LTableData->RecordManager().GetRecordBuffer(sessionID, navigationInfo);
    } catch (...) {
        navigationInfo.GetRecordMode = mode;
        throw;
    }
    navigationInfo.GetRecordMode = mode;
    // The position is kept for a record that was really read, together with the table state it was
    // found at. The next step can then start from it without a search, and a changed state makes
    // it invalid.
    if (indexPositionCache && navigationInfo.GetRecordResult == grrOK) {
        indexPositionCache->IndexID = IndexID();
        indexPositionCache->TableState = tableState;
        indexPositionCache->RecordID = recordID;
        indexPositionCache->Position.Assign(path);
        indexPositionCache->Position.IndexState = tableState;
    }
}

namespace {

// Marks the side on which the walk ran out. After an end in forward direction, another next call
// returns grrEOF at once, while a prior call starts from the last entry.
void SetEndOfWalk(TNEVNavigationInfo& info) {
    if (info.GetRecordMode == grmNext) {
        info.GetRecordResult = grrEOF;
        info.LastPosition = true;
        info.FirstPosition = false;
    } else {
        info.GetRecordResult = grrBOF;
        info.FirstPosition = true;
        info.LastPosition = false;
    }
}

}  // namespace

// Steps to the neighbour of the current record in index order. The starting path comes from one of
// three places: an end of the tree, the cached position, or a search for the current record's
// entry. ReadPositionRecord then loads the record and renews the cache.
void TNEVBTreeRecordIndex::GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                           TNEVIndexPositionCache* indexPositionCache) {
    if (navigationInfo.GetRecordMode == grmCurrent)
        NEVRaise(20053, "Invalid 'get record' mode for index: grmCurrent");
    if (FIndexDef.RootPageNo() == -1) NEVRaise(20123, "Invalid page number");
    // Before the first record there is nothing prior, after the last nothing next.
    const bool next = navigationInfo.GetRecordMode == grmNext;
    if ((navigationInfo.FirstPosition && !next) || (navigationInfo.LastPosition && next))
        return SetEndOfWalk(navigationInfo);
    TNEVKeyPath path;
    bool found;
    // The combinations that point out of the table have returned above, so FirstPosition here
    // means a step forward to the first entry and LastPosition a step back to the last.
    if (navigationInfo.FirstPosition || navigationInfo.LastPosition) {
        std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20123);
        found = navigationInfo.FirstPosition ? root->GetFirstPosition(sessionID, path)
                                             : root->GetLastPosition(sessionID, path);
    } else {
        const TNEVIndexPositionCache* cache = indexPositionCache;
        if (cache && cache->Holds(IndexID(), navigationInfo.RecordID, tableState)) {
            path.Assign(cache->Position);  // the tree is as it was: no search
            found = true;
        } else {
            // The key is made from the caller's buffer if there is one, so the buffer must still
            // hold the current record when this is called.
            found = GetIndexPosition(sessionID, navigationInfo.RecordID, path, navigationInfo.RecordBuffer);
        }
        if (found) {
            // Stepping follows the path's pages; no root view is needed.
            TNEVBTreePage stepper(*LPageManager, *FKeyRef);
            const bool stepped =
                next ? stepper.GetNextPosition(sessionID, path) : stepper.GetPriorPosition(sessionID, path);
            if (!stepped) return SetEndOfWalk(navigationInfo);
        }
    }
    if (!found) {
        navigationInfo.GetRecordResult = grrError;
        return;
    }
    ReadPositionRecord(sessionID, path, navigationInfo, tableState, indexPositionCache);
}

// Finds a neighbour by key value alone, without needing an entry for the record itself. The
// comparison is strict, so entries equal to the key are passed over: with keys 10, 20, 20, 30 and
// a buffer holding 20, next gives 30 and prior gives 10.
void TNEVBTreeRecordIndex::GetClosestRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo,
                                                  int32_t tableState, TNEVIndexPositionCache* indexPositionCache) {
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20293);
    if (!navigationInfo.RecordBuffer) {
        navigationInfo.GetRecordResult = grrError;
        return;
    }
    const bool next = navigationInfo.GetRecordMode == grmNext;
    const TNEVMemPtr key = MakeShortKey(navigationInfo.RecordBuffer);
    TNEVKeyPath path;
    if (!root->FindByCondition(sessionID, next, path, next ? scGreater : scLower, key.get()))
        return SetEndOfWalk(navigationInfo);
    root.reset();
    ReadPositionRecord(sessionID, path, navigationInfo, tableState, indexPositionCache);
}

// ---- record numbers ----

int64_t TNEVBTreeRecordIndex::GetRecNoByRecordID(int32_t sessionID, const TNEVPageItemID& recordID,
                                                 const uint8_t* recordBuffer) {
    // Called for its check: an index without a root raises this method's own code, 20263, before
    // GetIndexPosition could raise 20124.
    RootPage(sessionID, 20263);
    TNEVKeyPath path;
    if (!GetIndexPosition(sessionID, recordID, path, recordBuffer)) return -1;
    // Entry numbers start at 0, record numbers at 1. The leaves to the left are then added: entry
    // 4 of a third leaf, after leaves of 50 and 40 entries, is 5 + 40 + 50 = 95. The time taken
    // grows with the number of leaves on the left.
    int64_t recNo = path.Last().EntryNo + 1;
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, path.Last().PageNo);
    std::set<int32_t> visited{leaf.PageNo()};
    for (int32_t left = leaf.LeftPageNo(); left != -1; left = leaf.LeftPageNo()) {
        // A leaf met twice means the links form a ring, and the loop would not end.
        if (!visited.insert(left).second)
            NEVRaise(20267, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", left, 0);
        leaf.GetIndexPage(sessionID, left);
        recNo += leaf.EntryCount();
    }
    return recNo;
}

// The reverse of GetRecNoByRecordID, walking the leaves from the left. An empty index raises 20074
// before recNo is looked at.
TNEVPageItemID TNEVBTreeRecordIndex::GetRecordIDByRecNo(int32_t sessionID, int64_t recNo) {
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20264);
    TNEVKeyPath path;
    if (!root->GetFirstPosition(sessionID, path)) NEVRaise(20074, "Cannot retrieve record from empty index");
    if (recNo < 1) NEVRaise(20286, "Invalid RecNo: %d", recNo);
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, path.Last().PageNo);
    std::set<int32_t> visited{leaf.PageNo()};
    int64_t before = 0;
    for (;;) {
        if (before + leaf.EntryCount() >= recNo) {
            TNEVPageItemID recordID;
            // For recNo 95 with leaves of 50, 40 and 30 entries, before is 90 when the third leaf
            // is reached, and 95 - 90 - 1 = 4 is the entry number in it.
            std::memcpy(&recordID, leaf.GetPReference(int32_t(recNo - before - 1)), sizeof recordID);
            return recordID;
        }
        before += leaf.EntryCount();
        const int32_t right = leaf.RightPageNo();
        if (right == -1) NEVRaise(20075, "Cannot set RecNo greater than RecordCount");
        if (!visited.insert(right).second)
            NEVRaise(30751, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", right, 0);
        leaf.GetIndexPage(sessionID, right);
    }
}

int64_t TNEVBTreeRecordIndex::GetEntryCount(int32_t sessionID) {
    int64_t count = 0;
    // The count is not stored but taken by visiting the leaf entries one by one, so the cost grows
    // with the index. Returning true keeps the walk going.
    ForEachLeafEntry(sessionID, [&](const uint8_t*, const TNEVPageItemID&) {
        ++count;
        return true;
    });
    return count;
}

void TNEVBTreeRecordIndex::ForEachLeafEntry(
    int32_t sessionID, const std::function<bool(const uint8_t* key, const TNEVPageItemID& recordID)>& visit) {
    // The root is needed to find the leftmost leaf; from there the walk follows the right links,
    // which gives the entries in key order.
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20269);
    TNEVKeyPath path;
    if (!root->GetFirstPosition(sessionID, path)) return;
    root.reset();
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, path.Last().PageNo);
    std::set<int32_t> visited{leaf.PageNo()};
    for (;;) {
        for (int32_t i = 0; i < leaf.EntryCount(); ++i) {
            TNEVPageItemID recordID;
            std::memcpy(&recordID, leaf.GetPReference(i), sizeof recordID);
            // The key pointer leads into the current leaf page, so a visitor that needs the key
            // later must copy it. Returning false ends the walk early.
            if (!visit(leaf.GetPKey(i), recordID)) return;
        }
        const int32_t right = leaf.RightPageNo();
        if (right == -1) return;
        if (!visited.insert(right).second)
            NEVRaise(30752, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", right, 0);
        leaf.GetIndexPage(sessionID, right);
        if (!leaf.IsLeaf()) NEVRaise(20274, "Index integrity error. PageNo=%d EntryNo=%d", right, 0);
    }
}

// No references are passed to the comparison, so a match says that the keys agree, not that the
// entry belongs to this very record.
bool TNEVBTreeRecordIndex::KeyMatchesRecord(int32_t sessionID, const uint8_t* storedKey, const uint8_t* recordBuffer) {
    const TNEVMemPtr key = MakeShortKey(recordBuffer);
    return FKeyRef->CompareShortKeys(key.get(), storedKey, nullptr, nullptr, sessionID, false) == 0;
}

// Follows the entry numbers of a path down from the present root and ignores its page numbers.
// Entries 2, 0, 7 mean child 2 of the root, child 0 of that page, then entry 7 of the leaf. False
// is returned if an entry is out of range, or if the path is longer or shorter than the tree is
// deep.
bool TNEVBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t sessionID, const TNEVKeyPath& indexPos,
                                                      TNEVPageItemID& recordID) {
    std::unique_ptr<TNEVBTreePage> page = RootPage(sessionID, 20266);
    for (int32_t level = 0; level < indexPos.Count; ++level) {
        const int32_t entry = indexPos.Item(level).EntryNo;
        if (entry < 0 || entry >= page->EntryCount()) return false;
        if (page->IsLeaf()) {
            if (level != indexPos.Count - 1) return false;
            std::memcpy(&recordID, page->GetPReference(entry), sizeof recordID);
            return true;
        }
        page->GetIndexPage(sessionID, page->ChildPageNo(entry));
    }
    return false;
}

// ---- distinct ----

void TNEVBTreeRecordIndex::ApplyDistinctToRecordBitmap(int32_t sessionID, TNEVRecordBitmap* bitmap,
                                                       int32_t distinctFieldCount) {
    if (!bitmap) NEVRaise(20076, "Pointer is nil");
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20265);
    TKeyRefSettings settings(*FKeyRef);
    // Entries count as equal when their first distinctFieldCount key fields agree. They lie side
    // by side in the index, so comparing with the last kept entry is enough.
    FKeyRef->SetCompareFieldCount(std::clamp(distinctFieldCount, 0, FKeyRef->PartCount()));
    TNEVKeyPath path;
    if (!root->GetFirstPosition(sessionID, path)) return;
    const int32_t maxEntries = GetMaxEntriesPerPage();
    TNEVBitsArray& bits = bitmap->Bitmap();
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    TNEVKeyBytes keptKey, keptReference;
    bool kept = false;
    do {
        // The leaf is fetched again when the walk has moved to another page, not for each entry.
        if (!leaf.Attached() || leaf.PageNo() != path.Last().PageNo) leaf.GetIndexPage(sessionID, path.Last().PageNo);
        const int32_t entry = path.Last().EntryNo;
        // Bits are numbered by index position here, so the bitmap has to be an index-based one.
        const int64_t bitNo = path.GetBitmapRecNoByIndexPosition(maxEntries);
        // A hidden entry is skipped before it can become the kept one; continue still runs the
        // loop condition and so steps on. For A (hidden), A, A, B the second A and B stay visible
        // and the third A is cleared.
        if (!bits.GetBit(bitNo)) continue;
        const uint8_t* key = leaf.GetPKey(entry);
        const uint8_t* reference = leaf.GetPReference(entry);
        if (kept && FKeyRef->CompareShortKeys(keptKey.data(), key, reference, keptReference.data(), sessionID, true) == 0) {
            bits.SetBit(bitNo, false);
        } else {
            // Copied, because the pointers lead into a leaf page that the view leaves as the walk
            // goes on.
            keptKey.assign(key, key + FKeyRef->ShortKeySize());
            keptReference.assign(reference, reference + FKeyRef->ReferenceSize());
            kept = true;
        }
    } while (root->GetNextPosition(sessionID, path));
}

// ---- searching ----

bool TNEVBTreeRecordIndex::FindCondition(TNEVBTreePage& root, int32_t sessionID,
                                         const TNEVScanSearchCondition& condition, bool first, TNEVKeyPath& path) {
    path.Clear();
    TKeyRefSettings settings(*FKeyRef);
    const int32_t parts = FKeyRef->PartCount();
    // A KeyFieldCount of 0 means the whole key. With a 3-part index, 2 compares two fields and 5
    // is cut to 3.
    FKeyRef->SetCompareFieldCount(condition.KeyFieldCount > 0 ? std::min(condition.KeyFieldCount, parts) : parts);
    if (!condition.KeyRecordBuffer) {
        // Without key values there is nothing to compare, so only scNone is accepted; it stands
        // for an open bound, the first or last entry of the index.
        if (condition.Condition != scNone) NEVRaise(30729, "Pointer is nil");
        return first ? root.GetFirstPosition(sessionID, path) : root.GetLastPosition(sessionID, path);
    }
    const TNEVMemPtr key = MakeShortKey(condition.KeyRecordBuffer);
    // Holds until the guard goes out of scope, so a partial comparison does not leak into the next
    // search.
    FKeyRef->SetPartialCompare(condition.KeyRecordBuffer, condition.PartialCompare);
    return root.FindByCondition(sessionID, first, path, condition.Condition, key.get());
}

// The result is -1 when the first condition bounds a range from below, 1 when it bounds it from
// above, and 0 for the others, such as scEqual.
int TNEVBTreeRecordIndex::CompareConditions(TNEVSearchCondition condition1, TNEVSearchCondition) {
    if (condition1 == scGreater || condition1 == scGreaterEqual) return -1;
    if (condition1 == scLower || condition1 == scLowerEqual) return 1;
    return 0;
}

// Searches one record per call and keeps its place in searchInfo. The first call fixes Current
// and, given a start condition, End; later calls step Current and test it against End without
// searching the bounds again. Both are paths of page and entry numbers, so they hold while the
// tree keeps its shape.
bool TNEVBTreeRecordIndex::FindRecord(int32_t sessionID, bool restart, TNEVIndexSearchInfo* searchInfo,
                                      TNEVPageItemID& recordID, const uint8_t* recordBuffer,
                                      const TNEVScanSearchCondition* startScanCondition,
                                      const TNEVScanSearchCondition* endScanCondition, bool goForward) {
    if (!searchInfo) NEVRaise(20077, "Pointer is nil");
    // A restart needs a fresh searchInfo, as the bounds are worked out while Started is still
    // false.
    if (restart && searchInfo->Started) NEVRaise(20078, "Index error: invalid params");
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20262);
    const bool firstCall = !searchInfo->Started;
    // With Restart the position found is the answer; otherwise the answer
    // is one step further, unless the start bound already lies ahead.
    bool step = !restart;
    if (restart || firstCall) {
        TNEVKeyPath position;
        if (startScanCondition) {
            if (!FindCondition(*root, sessionID, *startScanCondition, goForward, position)) return false;
            if (!restart) {
                TNEVKeyPath current;
                if (GetIndexPosition(sessionID, recordID, current, recordBuffer)) {
                    // Going forward, if the first match is entry 10 and the current record is
                    // entry 3, entry 10 is the answer. If the current record is entry 12, or entry
                    // 10 itself, the search goes on from there with one step.
                    const int cmp = position.Compare(current);
                    if (goForward ? cmp > 0 : cmp < 0)
                        step = false;  // the first match lies beyond the current record
                    else
                        position.Assign(current);
                } else {
                    step = false;
                }
            }
        } else if (restart) {
            const bool any = goForward ? root->GetFirstPosition(sessionID, position)
                                       : root->GetLastPosition(sessionID, position);
            if (!any) return false;
        } else if (!GetIndexPosition(sessionID, recordID, position, recordBuffer)) {
            return false;
        }
        searchInfo->Current.Assign(position);
        if (firstCall) {
            searchInfo->HasEnd = false;
            if (startScanCondition) {
                // A lone start condition also serves as the end, searched from the other side. For
                // scEqual 20 on keys 10, 20, 20, 30, going forward, Current is the first 20 and
                // End the second.
                const TNEVScanSearchCondition& bound = endScanCondition ? *endScanCondition : *startScanCondition;
                if (!FindCondition(*root, sessionID, bound, !goForward, searchInfo->End)) return false;
                searchInfo->HasEnd = true;
            }
        }
    }
    if (step) {
        const bool stepped = goForward ? root->GetNextPosition(sessionID, searchInfo->Current)
                                       : root->GetPriorPosition(sessionID, searchInfo->Current);
        if (!stepped) return false;
    }
    if (searchInfo->HasEnd) {
        // This also catches bounds that exclude each other. From 25 up and 22 down on keys 10, 20,
        // 30, the start is 30 and the end 20, so nothing is found.
        const int cmp = searchInfo->Current.Compare(searchInfo->End);
        if (goForward ? cmp > 0 : cmp < 0) return false;
    }
    root.reset();
    recordID = LeafRecordID(sessionID, searchInfo->Current);
    // Set on success alone: a first call that finds nothing leaves the search unstarted.
    searchInfo->Started = true;
    searchInfo->GoForward = goForward;
    return true;
}

// Estimates the size of a range from two searches, without walking the entries between them. The
// conditions may come in either order, as the lower bound is picked out first.
int64_t TNEVBTreeRecordIndex::GetApproxRangeRecordCount(int32_t sessionID,
                                                        const TNEVScanSearchCondition& rangeCondition1,
                                                        const TNEVScanSearchCondition& rangeCondition2,
                                                        int64_t tableRecordCount) {
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20125);
    const bool firstIsLower = CompareConditions(rangeCondition1.Condition, rangeCondition2.Condition) < 0;
    const TNEVScanSearchCondition& lower = firstIsLower ? rangeCondition1 : rangeCondition2;
    const TNEVScanSearchCondition& upper = firstIsLower ? rangeCondition2 : rangeCondition1;
    TNEVKeyPath from, to;
    if (!FindCondition(*root, sessionID, lower, true, from) || !FindCondition(*root, sessionID, upper, false, to))
        return 0;
    const double f1 = from.GetApproxRecNoInPercents();
    const double f2 = to.GetApproxRecNoInPercents();
    // Each path gives a share of the way through the index: 0.25 and 0.40 in a table of 1000
    // records give about 150.
    const int64_t count = std::llround((f2 - f1) * double(tableRecordCount));
    // An estimate below 0, from bounds that cross, becomes 0. The inner max keeps the upper limit
    // from falling below the lower one, which std::clamp does not allow.
    return std::clamp<int64_t>(count, 0, std::max<int64_t>(tableRecordCount, 0));
}

// ---- uniqueness ----

bool TNEVBTreeRecordIndex::CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) {
    if (!FIndexDef.Unique() && !FIndexDef.Primary()) return true;
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, 20126);
    const TNEVMemPtr key = MakeShortKey(recordBuffer);
    TNEVKeyPath path;
    // The search is by key without a reference, so an equal entry of whatever record blocks the
    // insert. Nothing is written here.
    return !root->FindByCondition(sessionID, true, path, scEqual, key.get());
}

bool TNEVBTreeRecordIndex::CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer,
                                           const uint8_t* newRecordBuffer) {
    // Has to come first: with an unchanged key, the record's own entry would be found and taken
    // for a duplicate.
    if (CompareRecordBuffersByIndex(oldRecordBuffer, newRecordBuffer, FKeyRef->PartCount()) == 0) return true;
    return CanInsertRecord(sessionID, newRecordBuffer);
}

// ---- entry maintenance ----

void TNEVBTreeRecordIndex::InsertEntry(int32_t sessionID, const uint8_t* recordBuffer,
                                       const TNEVPageItemID& recordID, int32_t rootCode) {
    // Every record posted comes here once per index: the root view and the
    // key buffer are not allocated for each.
    FInsertKey.resize(size_t(std::max(FKeyRef->ShortKeySize(), 1)));
    FKeyRef->MakeShortKeyFromRecordBuffer(recordBuffer, FInsertKey.data());
    const uint8_t* reference = ReferenceBytes(recordID);
    // A miss costs a fetch: the leaf is tried only while inserts keep going
    // where it is (an index of scattered keys soon stops trying, and takes
    // it up again once its inserts come back to one leaf).
    if (FLeafScore >= 0 && InsertIntoRememberedLeaf(sessionID, FInsertKey.data(), reference)) {
        FLeafScore = std::min(FLeafScore + 1, kLeafScoreMax);
        return;
    }
    TNEVBTreePage root(*LPageManager, *FKeyRef);
    AttachRoot(sessionID, rootCode, root);
    TNEVKeyPath path;
    root.InsertLeafEntry(sessionID, FInsertKey.data(), path, reference);
    root.PutIndexPage();
    // An empty path names no leaf, so there is nothing to remember and the score stays as it was.
    if (path.Count == 0) return;
    const int32_t leaf = path.Last().PageNo;
    // The score rises when an insert lands in the same leaf as the one before and falls otherwise.
    // From -1, one repeat brings it to 0 and the shortcut is tried again. The two limits keep a
    // long run of one kind from delaying the change.
    FLeafScore = leaf == FRememberedLeaf ? std::min(FLeafScore + 1, kLeafScoreMax)
                                         : std::max(FLeafScore - 1, kLeafScoreMin);
    FRememberedLeaf = leaf;
    FRememberedSession = sessionID;
    // Read after the insert, so that a change of shape made by this very insert does not rule out
    // the leaf it ended in.
    FRememberedGeneration = LPageManager->ShapeGeneration();
}

// Tries to add the entry without a descent from the root. False means that nothing was written,
// and InsertEntry then takes the normal way.
bool TNEVBTreeRecordIndex::InsertIntoRememberedLeaf(int32_t sessionID, const uint8_t* key,
                                                    const uint8_t* reference) {
    // These tests need no page fetch, so they come before the leaf is read.
    if (FRememberedLeaf < 0 || FRememberedSession != sessionID || LPageManager->MultiUser() ||
        FRememberedGeneration != LPageManager->ShapeGeneration())
        return false;
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, FRememberedLeaf);
    // One more entry must fit: with entries starting at 16, 20 bytes each and 4000 bytes of page
    // data, 198 entries leave room for another (16 + 199 x 20 = 3996), and 199 do not.
    const int32_t count = leaf.EntryCount();
    // The root may have split since (the page is a node now), and a full
    // leaf splits, which takes the path from the root.
    if (!leaf.IsLeaf() || count == 0 ||
        int64_t(leaf.EntriesOffset()) + int64_t(count + 1) * leaf.EntrySize() > int64_t(leaf.PageDataSize()))
        return false;
    int32_t position = 0;
    // The position runs from 0 to count. With 5 entries, 1 to 4 lie inside the leaf, 0 needs a
    // leaf without a left neighbour and 5 one without a right neighbour, which is where steadily
    // rising keys arrive.
    leaf.FindPositionInPage(sessionID, key, reference, 2, 0, true, position);
    // Between two of its entries the entry belongs to this leaf alone; before
    // its first or after its last only at the tree's left or right end (a
    // neighbour may hold the entries around it, and the separators above
    // must stay lower bounds).
    if ((position == 0 && leaf.LeftPageNo() != -1) || (position == count && leaf.RightPageNo() != -1))
        return false;
    leaf.InsertEntryAt(position, key, reference);
    leaf.MarkDirty();
    return true;
}

void TNEVBTreeRecordIndex::DeleteEntry(int32_t sessionID, const uint8_t* recordBuffer,
                                       const TNEVPageItemID& recordID, int32_t rootCode, int32_t missingCode) {
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID, rootCode);
    const TNEVMemPtr key = MakeShortKey(recordBuffer);
    TNEVKeyPath path;
    // The reference singles out this record's entry among equal keys. The buffer must hold the key
    // values as they were when the entry was inserted, or the entry is not found and missingCode
    // is raised.
    if (!root->DeleteLeafEntry(sessionID, key.get(), path, ReferenceBytes(recordID)))
        NEVRaise(missingCode, "Index error: cannot delete entry. Entry not found");
}

void TNEVBTreeRecordIndex::InsertRecord(TNEVIndexCursor& cursor) {
    InsertEntry(cursor.SessionID(), cursor.CurrentRecordBuffer(), cursor.CurrentRecordID(), 20127);
}

// Meant to be called twice for an update, first with true to remove the entry for the old values
// in EditRecordBuffer, then with false to add one for the new values in CurrentRecordBuffer. For a
// key changed from 10 to 15, the first call deletes 10 and the second inserts 15.
void TNEVBTreeRecordIndex::UpdateRecord(TNEVIndexCursor& cursor, bool beforeNewRecordIsStored) {
    // Both calls make this same test, so the two buffers must not change in between; otherwise an
    // entry could be deleted without a new one being added.
    if (CompareRecordBuffersByIndex(cursor.EditRecordBuffer(), cursor.CurrentRecordBuffer(), FKeyRef->PartCount()) == 0)
        return;
    if (beforeNewRecordIsStored)
        DeleteEntry(cursor.SessionID(), cursor.EditRecordBuffer(), cursor.CurrentRecordID(), 20260, 20250);
    else
        InsertEntry(cursor.SessionID(), cursor.CurrentRecordBuffer(), cursor.CurrentRecordID(), 20260);
}

void TNEVBTreeRecordIndex::DeleteRecord(TNEVIndexCursor& cursor) {
    // The current buffer supplies the key, so it must still hold the values of the record being
    // deleted.
    DeleteEntry(cursor.SessionID(), cursor.CurrentRecordBuffer(), cursor.CurrentRecordID(), 20261, 20027);
}
