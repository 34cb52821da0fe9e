/*
 * Keeps a small number per table page in a B-tree, keyed by page number, so that a page with room
 * can be found and records can be counted without reading the pages themselves. The work is done
 * in the base class: it descends from the root, changes the two-byte value in its leaf, or inserts
 * or deletes the whole entry. The record and BLOB classes turn their calls into those shared
 * operations and differ mainly in the bound that decides whether a page has room. Adding first
 * tries the entry changed last, and takes the descent when that shortcut declines. A root must be
 * created or opened before any other operation, since the root page number is where each descent
 * starts.
 */
#include "engine/indexes/BTreePageIndex.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePage.h"

namespace {

// Holds a page number as the four raw bytes the tree calls take as a key. The bytes are in memory
// order, the same layout ReadPageNo reads back and the memcmp in AddToRememberedEntry relies on.
struct TPageKey {
    uint8_t Bytes[4];
    explicit TPageKey(int32_t pageNo) { std::memcpy(Bytes, &pageNo, 4); }
};

struct TPageValue {
    uint8_t Bytes[2];
    explicit TPageValue(uint16_t value) { std::memcpy(Bytes, &value, 2); }
};

// Copies byte by byte because a key inside a page need not lie on a 4-byte boundary; reading
// through a cast pointer would depend on alignment.
int32_t ReadPageNo(const uint8_t* key) {
    int32_t pageNo;
    std::memcpy(&pageNo, key, 4);
    return pageNo;
}

uint16_t ReadValue(const uint8_t* reference) {
    uint16_t value;
    std::memcpy(&value, reference, 2);
    return value;
}

// The first entry of the leaf from its start (fromStart) or from its end
// whose value is below limit; -1 when none is. A leaf entry is the 4-byte
// page number, then the 16-bit value.
int32_t EntryWithValueBelow(const TNEVBTreePage& leaf, int64_t limit, bool fromStart) {
    const int32_t count = leaf.EntryCount();
    // Leaves before GetPReference(0) is asked for an entry that an empty leaf does not have.
    if (count == 0) return -1;
    const uint8_t* const values = leaf.GetPReference(0);
    const int64_t entrySize = leaf.EntrySize();
    for (int32_t n = 0; n < count; ++n) {
        // With values 5, 9, 10, a limit of 10 and a search from the end, n=0 looks at index 2 (10
        // is not below 10), then n=1 looks at index 1 and returns it. From the start the same leaf
        // gives index 0.
        const int32_t i = fromStart ? n : count - 1 - n;
        if (int64_t(ReadValue(values + i * entrySize)) < limit) return i;
    }
    return -1;
}

}  // namespace

TNEVBTreePageIndex::TNEVBTreePageIndex(TNEVPageManager& pageManager)
    : FKeyRef(std::make_unique<TNEVPageKeyRef>()), LPageManager(&pageManager) {}

TNEVBTreePageIndex::~TNEVBTreePageIndex() = default;

std::unique_ptr<TNEVBTreePage> TNEVBTreePageIndex::RootPage(int32_t sessionID) {
    if (FRootPageNo == -1) NEVRaise(20037, "Invalid page number");
    auto root = std::make_unique<TNEVBTreePage>(*LPageManager, *FKeyRef);
    root->GetIndexPage(sessionID, FRootPageNo);
    return root;
}

// The root number is stored last, so an exception while the page is being added or set up leaves
// FRootPageNo as it was.
void TNEVBTreePageIndex::CreateIndex(int32_t sessionID) {
    TNEVBTreePage root(*LPageManager, *FKeyRef);
    root.AddIndexPage(sessionID);
    root.InitAsRoot();
    root.MarkDirty();
    FRootPageNo = root.PageNo();
}

// The root number is cleared only after the pages have been freed. The change of root also makes
// AddToRememberedEntry decline an entry remembered under the old one.
void TNEVBTreePageIndex::DropIndex(int32_t sessionID) {
    RootPage(sessionID)->FreeAllPages(sessionID, false);
    FRootPageNo = -1;
}

// The root page is kept and set up again in place, so its number stays valid for whoever stored it
// to pass to OpenIndex.
void TNEVBTreePageIndex::EmptyIndex(int32_t sessionID) {
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID);
    root->FreeAllPages(sessionID, true);
    root->InitAsRoot();
    root->MarkDirty();
}

void TNEVBTreePageIndex::CheckIntegrity(int32_t sessionID) {
    TNEVKeyPath keyPath;
    RootPage(sessionID)->CheckIntegrity(sessionID, keyPath);
}

// Leaves `value` untouched when it returns false, so callers must test the result or set a default
// first.
bool TNEVBTreePageIndex::FindValue(int32_t sessionID, int32_t pageNo, uint16_t& value) {
    const TPageKey key(pageNo);
    TNEVKeyPath keyPath;
    std::unique_ptr<TNEVBTreePage> page = RootPage(sessionID);
    if (!page->FindByCondition(sessionID, true, keyPath, scEqual, key.Bytes)) return false;
    const TNEVKeyPathItem& leaf = keyPath.Last();
    // The match may lie in a leaf below the root, so the view moves there before the entry is
    // read; when the root is itself the leaf, the page is already attached.
    if (leaf.PageNo != page->PageNo()) page->GetIndexPage(sessionID, leaf.PageNo);
    value = ReadValue(page->GetPReference(leaf.EntryNo));
    return true;
}

// A result of zero or less deletes the entry, and oldValue must then be the value now stored,
// because it is passed as the reference of the entry to delete. For other values a page without an
// entry is silently left alone, which is why DeleteRecord and DeleteBlob look the entry up first.
void TNEVBTreePageIndex::StoreValue(int32_t sessionID, int32_t pageNo, uint16_t oldValue, int32_t newValue) {
    const TPageKey key(pageNo);
    TNEVKeyPath keyPath;
    std::unique_ptr<TNEVBTreePage> root = RootPage(sessionID);
    if (newValue <= 0) {
        const TPageValue reference(oldValue);
        root->DeleteLeafEntry(sessionID, key.Bytes, keyPath, reference.Bytes);
        return;
    }
    if (!root->FindByCondition(sessionID, true, keyPath, scEqual, key.Bytes)) return;
    const TNEVKeyPathItem& leaf = keyPath.Last();
    std::unique_ptr<TNEVBTreePage> page = root->NewView();
    page->GetIndexPage(sessionID, leaf.PageNo);
    const TPageValue reference{uint16_t(newValue)};
    // Only the two-byte value is overwritten. The key and the entry count stay the same, so the
    // tree needs no split or merge.
    page->UpdateReference(leaf.EntryNo, reference.Bytes);
    page->MarkDirty();
}

void TNEVBTreePageIndex::AttachRoot(int32_t sessionID, TNEVBTreePage& page) {
    if (FRootPageNo == -1) NEVRaise(30728, "Invalid page number");
    page.GetIndexPage(sessionID, FRootPageNo);
}

// Changes the value without a descent when the remembered place can still be trusted. Returning
// false is not an error: AddToPage then does the whole work, including raising the error for a
// full entry.
bool TNEVBTreePageIndex::AddToRememberedEntry(int32_t sessionID, int32_t pageNo, int32_t count) {
    // The remembered place is used only for the same page, session, root and shape generation, and
    // not at all in multi-user mode.
    if (FRemembered.PageNo != pageNo || FRemembered.SessionID != sessionID || LPageManager->MultiUser() ||
        FRemembered.Generation != LPageManager->ShapeGeneration() || FRememberedRoot != FRootPageNo)
        return false;
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    leaf.GetIndexPage(sessionID, FRemembered.LeafPageNo);
    // Keys are unique: the entry that still holds the page's key is its entry.
    const TPageKey key(pageNo);
    const int32_t entryNo = FRemembered.EntryNo;
    // The leaf and range tests come before the key is read, so GetPKey is not asked for an entry
    // past the end. The key comparison then proves that the slot still belongs to this page.
    if (!leaf.IsLeaf() || entryNo >= leaf.EntryCount() || std::memcmp(leaf.GetPKey(entryNo), key.Bytes, 4) != 0)
        return false;
    const uint16_t value = ReadValue(leaf.GetPReference(entryNo));
    const uint16_t newValue = uint16_t(value + count);
    // A full entry's refusal and an entry that goes take the whole way.
    if (!HasRoom(value, count) || newValue == 0) return false;
    const TPageValue reference{newValue};
    leaf.UpdateReference(entryNo, reference.Bytes);
    leaf.MarkDirty();
    return true;
}

// The generation is read after the caller has made its change, so a shape change made by the
// insert itself is already included and does not spoil the next shortcut.
void TNEVBTreePageIndex::RememberEntry(int32_t sessionID, int32_t pageNo, const TNEVKeyPath& keyPath) {
    FRemembered = {pageNo, keyPath.Last().PageNo, keyPath.Last().EntryNo, sessionID, LPageManager->ShapeGeneration()};
    FRememberedRoot = FRootPageNo;
}

// Raises or lowers the stored value by `count`. For example, 120 with a count of 30 becomes 150 in
// place, while 120 with a count of -120 comes to 0 and removes the entry.
void TNEVBTreePageIndex::AddToPage(int32_t sessionID, int32_t pageNo, int32_t count) {
    // Records and small BLOBs mostly go to the page the last one went to:
    // its entry is changed where it was found, without a descent.
    if (AddToRememberedEntry(sessionID, pageNo, count)) return;
    // One descent finds the page's entry, and the value is changed where it
    // lies; every record and every small BLOB written comes here.
    const TPageKey key(pageNo);
    TNEVKeyPath keyPath;
    TNEVBTreePage page(*LPageManager, *FKeyRef);
    AttachRoot(sessionID, page);
    if (!page.FindByCondition(sessionID, true, keyPath, scEqual, key.Bytes)) {
        const TPageValue reference{uint16_t(count)};
        // The search may have left the view on another page, and the insert has to start from the
        // root.
        page.GetIndexPage(sessionID, FRootPageNo);
        page.InsertLeafEntry(sessionID, key.Bytes, keyPath, reference.Bytes);
        // The path must hold a level before RememberEntry may read its last item.
        if (keyPath.Count > 0) RememberEntry(sessionID, pageNo, keyPath);
        return;
    }
    const TNEVKeyPathItem& leaf = keyPath.Last();
    if (leaf.PageNo != page.PageNo()) page.GetIndexPage(sessionID, leaf.PageNo);
    const uint16_t value = ReadValue(page.GetPReference(leaf.EntryNo));
    if (!HasRoom(value, count)) NEVRaise(20106, "Cannot add data item to page. Page is full");
    const uint16_t newValue = uint16_t(value + count);
    if (newValue == 0) {
        // A value that comes to 0 takes the entry away.
        page.PutIndexPage();
        // StoreValue fetches the root and descends through its own view, so this one is released
        // first. The old value goes along to identify the entry being deleted.
        StoreValue(sessionID, pageNo, value, 0);
        return;
    }
    const TPageValue reference{newValue};
    page.UpdateReference(leaf.EntryNo, reference.Bytes);
    page.MarkDirty();
    RememberEntry(sessionID, pageNo, keyPath);
}

// Each step down raises the view's depth by one, so the view must come in at depth 0 for the depth
// to match the level.
bool TNEVBTreePageIndex::EdgeLeaf(int32_t sessionID, bool last, TNEVBTreePage& page) {
    AttachRoot(sessionID, page);
    while (!page.IsLeaf()) {
        const int32_t count = page.EntryCount();
        if (count == 0) return false;
        // The child number is taken before GetIndexPage moves the view away from the node that
        // holds it.
        const int32_t childNo = page.ChildPageNo(last ? count - 1 : 0);
        page.SetDepth(page.Depth() + 1);
        page.GetIndexPage(sessionID, childNo);
    }
    return page.EntryCount() > 0;
}

// At most two leaves are examined, which keeps the cost low on a large tree. A false result
// therefore does not prove that the index has no page with room: leaves between the first and the
// last are not looked at.
bool TNEVBTreePageIndex::FindPageWithRoom(int32_t sessionID, int32_t needed, int32_t& pageNo) {
    // Down the last children to the last leaf, searched from its end; then
    // down the first children to the first leaf, from its start.
    TNEVBTreePage leaf(*LPageManager, *FKeyRef);
    if (!EdgeLeaf(sessionID, true, leaf)) return false;
    const int64_t limit = RoomLimit(needed);
    const int32_t lastLeafNo = leaf.PageNo();
    const int32_t fromEnd = EntryWithValueBelow(leaf, limit, false);
    if (fromEnd >= 0) {
        pageNo = ReadPageNo(leaf.GetPKey(fromEnd));
        return true;
    }
    // The same view goes down a second time, so the depth left by the first descent is reset. If
    // both descents end in one leaf, that leaf has already been searched in full and the second
    // scan is skipped.
    leaf.SetDepth(0);
    if (!EdgeLeaf(sessionID, false, leaf) || leaf.PageNo() == lastLeafNo) return false;
    const int32_t fromStart = EntryWithValueBelow(leaf, limit, true);
    if (fromStart < 0) return false;
    pageNo = ReadPageNo(leaf.GetPKey(fromStart));
    return true;
}

// Descends once to the first leaf and then follows the right links, so a full visit does not go
// back through the nodes. The callback runs while the leaf is attached; returning false ends the
// walk at once.
void TNEVBTreePageIndex::ForEachEntry(int32_t sessionID,
                                      const std::function<bool(int32_t pageNo, uint16_t value)>& visit) {
    std::unique_ptr<TNEVBTreePage> leaf = RootPage(sessionID);
    TNEVKeyPath keyPath;
    if (!leaf->GetFirstPosition(sessionID, keyPath)) return;
    int32_t leafNo = keyPath.Last().PageNo;
    // Along the leaf links; a damaged file whose links run in a circle
    // cannot hold more leaves than the file has pages.
    const int64_t maxLeaves = int64_t(LPageManager->GetPageCount()) + 1;
    for (int64_t visited = 0; leafNo != -1; ++visited) {
        // With 10 pages in the file maxLeaves is 11, so a circular chain is stopped when `visited`
        // reaches 12 instead of looping for ever.
        if (visited > maxLeaves) NEVRaise(30723, "Invalid index page. PageNo=%d", leafNo);
        leaf->GetIndexPage(sessionID, leafNo);
        for (int32_t i = 0; i < leaf->EntryCount(); ++i)
            if (!visit(ReadPageNo(leaf->GetPKey(i)), ReadValue(leaf->GetPReference(i)))) return;
        leafNo = leaf->RightPageNo();
    }
}

bool TNEVBTreePageIndex::GetEdgePage(int32_t sessionID, bool last, int32_t& pageNo) {
    std::unique_ptr<TNEVBTreePage> page = RootPage(sessionID);
    TNEVKeyPath keyPath;
    const bool found = last ? page->GetLastPosition(sessionID, keyPath) : page->GetFirstPosition(sessionID, keyPath);
    if (!found) return false;
    page->GetIndexPage(sessionID, keyPath.Last().PageNo);
    pageNo = ReadPageNo(page->GetPKey(keyPath.Last().EntryNo));
    return true;
}

// Looks up the current page, moves the key path one entry and reads the page number found there.
// Since the current page must still have an entry, a walk that deletes entries has to fetch the
// neighbour before removing the current one.
bool TNEVBTreePageIndex::StepPage(int32_t sessionID, int32_t currentPageNo, bool forward, int32_t& pageNo,
                                  int32_t missingCode) {
    const TPageKey key(currentPageNo);
    TNEVKeyPath keyPath;
    std::unique_ptr<TNEVBTreePage> page = RootPage(sessionID);
    if (!page->FindByCondition(sessionID, true, keyPath, scEqual, key.Bytes))
        NEVRaise(missingCode, "Invalid page number");
    const bool stepped =
        forward ? page->GetNextPosition(sessionID, keyPath) : page->GetPriorPosition(sessionID, keyPath);
    if (!stepped) return false;
    page->GetIndexPage(sessionID, keyPath.Last().PageNo);
    const int32_t entryNo = keyPath.Last().EntryNo;
    // The path's entry number is checked against the page just attached, so a position that does
    // not fit it raises an error instead of reading outside the entries.
    if (entryNo < 0 || entryNo >= page->EntryCount()) NEVRaise(30724, "Invalid index page. PageNo=%d", page->PageNo());
    pageNo = ReadPageNo(page->GetPKey(entryNo));
    // Page numbers only grow along the leaves; a step back (damaged links)
    // would make a walk go round for ever.
    if (forward ? pageNo <= currentPageNo : pageNo >= currentPageNo)
        NEVRaise(30725, "Invalid index page. PageNo=%d", page->PageNo());
    return true;
}

// Record page index.

int64_t TNEVBTreeRecordPageIndex::RoomLimit(int32_t) const { return FMaxRecordsOnPage; }

bool TNEVBTreeRecordPageIndex::FindPageForNewRecord(int32_t sessionID, int32_t& pageNo) {
    return FindPageWithRoom(sessionID, 1, pageNo);
}

void TNEVBTreeRecordPageIndex::AddRecord(int32_t sessionID, int32_t pageNo, int32_t addCount) {
    AddToPage(sessionID, pageNo, addCount);
}

// Takes the count that remains on the page, not the number of records deleted: a page going from 8
// records to 7 is passed 7.
void TNEVBTreeRecordPageIndex::DeleteRecord(int32_t sessionID, int32_t pageNo, int32_t newItemCount) {
    uint16_t value = 0;
    if (!FindValue(sessionID, pageNo, value)) NEVRaise(20110, "Invalid page number");
    StoreValue(sessionID, pageNo, value, newItemCount);
}

bool TNEVBTreeRecordPageIndex::GetFirstRecordPage(int32_t sessionID, int32_t& pageNo) {
    return GetEdgePage(sessionID, false, pageNo);
}

bool TNEVBTreeRecordPageIndex::GetLastRecordPage(int32_t sessionID, int32_t& pageNo) {
    return GetEdgePage(sessionID, true, pageNo);
}

bool TNEVBTreeRecordPageIndex::GetNextRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& nextPageNo) {
    return StepPage(sessionID, currentPageNo, true, nextPageNo, 20104);
}

bool TNEVBTreeRecordPageIndex::GetPriorRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& priorPageNo) {
    return StepPage(sessionID, currentPageNo, false, priorPageNo, 20105);
}

// Adds up the counts in page order until the running total passes recNo. With counts 10, 4 and 7,
// recNo 12 skips the first page (before = 10) and stops at the second, since 14 > 12, giving
// recNoOnPage 2. Both outputs stay unchanged when the error is raised.
void TNEVBTreeRecordPageIndex::GetRecordByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& recNoOnPage,
                                                int64_t recNo) {
    int64_t before = 0;
    bool found = false;
    ForEachEntry(sessionID, [&](int32_t entryPageNo, uint16_t count) {
        // A negative recNo matches no page, so it runs to the end and raises the same error as one
        // that is too large. Pages with a count of 0 are passed over.
        if (recNo >= 0 && before + count > recNo) {
            pageNo = entryPageNo;
            recNoOnPage = int32_t(recNo - before);
            found = true;
            return false;
        }
        before += count;
        return true;
    });
    if (!found) NEVRaise(20113, "Cannot set RecNo greater than RecordCount");
}

// The inverse of GetRecordByRecNo: with counts 10, 4 and 7, position 2 on the second page gives 10
// + 2 = 12. The page is found by walking the leaves, because the counts of all earlier pages are
// needed.
int64_t TNEVBTreeRecordPageIndex::GetRecNoByRecord(int32_t sessionID, int32_t pageNo, int32_t recNoOnPage) {
    int64_t before = 0;
    bool found = false;
    ForEachEntry(sessionID, [&](int32_t entryPageNo, uint16_t count) {
        if (entryPageNo == pageNo) {
            found = true;
            return false;
        }
        before += count;
        return true;
    });
    if (!found) NEVRaise(20114, "Invalid page number");
    return before + recNoOnPage;
}

int32_t TNEVBTreeRecordPageIndex::GetPageRecordCount(int32_t sessionID, int32_t pageNo) {
    uint16_t value = 0;
    return FindValue(sessionID, pageNo, value) ? int32_t(value) : -1;
}

// The total is not stored in the index, so each call walks all the leaves.
int64_t TNEVBTreeRecordPageIndex::GetRecordCount(int32_t sessionID) {
    int64_t sum = 0;
    ForEachEntry(sessionID, [&](int32_t, uint16_t count) {
        sum += count;
        return true;
    });
    return sum;
}

void TNEVBTreeRecordPageIndex::Validate(int32_t sessionID, int64_t storedRecordCount) {
    const int64_t sum = GetRecordCount(sessionID);
    if (sum != storedRecordCount)
        NEVRaise(20292,
                 "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
                 "MostUpdated.RecordCount=%d",
                 sum, storedRecordCount);
}

// BLOB page index.

int64_t TNEVBTreeBlobPageIndex::RoomLimit(int32_t needed) const {
    // With a page data size of 4000 and 100 bytes needed the bound is 3898: a page holding 3897
    // bytes qualifies, one holding 3898 does not. The 64-bit arithmetic lets the bound go negative
    // for a large `needed`, and then no page qualifies.
    return int64_t(LPageManager->PageDataSize()) - 2 - needed;
}

bool TNEVBTreeBlobPageIndex::FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo) {
    return FindPageWithRoom(sessionID, blobSize, pageNo);
}

void TNEVBTreeBlobPageIndex::AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
    // The arguments change places here: the BLOB calls take the size before the page number,
    // AddToPage takes the page first.
    AddToPage(sessionID, pageNo, blobSize);
}

void TNEVBTreeBlobPageIndex::DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo) {
    uint16_t value = 0;
    if (!FindValue(sessionID, pageNo, value)) NEVRaise(20111, "Invalid page number");
    if (value == 0) NEVRaise(20112, "Index error: page is empty");
    // The difference is formed as a signed int, so freeing the last 300 of 300 bytes passes 0 and
    // StoreValue deletes the entry.
    StoreValue(sessionID, pageNo, value, int32_t(value) - blobSize);
}

int32_t TNEVBTreeBlobPageIndex::GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo) {
    uint16_t value = 0;
    // Stored values are unsigned 16-bit numbers, so -1 cannot be confused with a real byte count.
    return FindValue(sessionID, pageNo, value) ? int32_t(value) : -1;
}
