/*
 * Builds a tree from the leaves up out of entries that arrive in tree order. The constructor
 * checks the root and plans the levels; Add passes each entry to level 0, which gathers it in
 * memory until the planned page is full. CompletePage then writes that page and hands one entry
 * for it to the level above, which may fill and complete in turn. The root level is only gathered,
 * and Finish writes it, so the caller must Add exactly the announced number of entries and then
 * call Finish.
 */
#include "engine/indexes/BTreeBulkBuilder.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePage.h"

int32_t TNEVBTreeBulkBuilder::TNEVLevelPlan::EntriesOnPage(int64_t pageIndex) const {
    if (Pages == 1) return int32_t(Entries);
    // What the last page would hold if the pages before it were full, from 1 to Capacity. With 23
    // entries and Capacity 10 there are 3 pages and this is 3, below the minimum of 5, so the last
    // two share 13 and the pages get 10, 7 and 6.
    const int64_t last = Entries - (Pages - 1) * int64_t(Capacity);
    const int32_t fewest = (Capacity + 1) / 2;
    if (pageIndex < Pages - 2) return Capacity;
    if (last >= fewest) return pageIndex == Pages - 1 ? int32_t(last) : Capacity;
    // The last two pages share their entries: both then hold at least
    // (Capacity + 1) div 2, since together they hold more than Capacity.
    const int64_t shared = Capacity + last;
    return int32_t(pageIndex == Pages - 2 ? shared - shared / 2 : shared / 2);
}

std::vector<TNEVBTreeBulkBuilder::TNEVLevelPlan> TNEVBTreeBulkBuilder::Plan(int64_t entryCount, int32_t pageDataSize,
                                                                            int32_t keySize,
                                                                            int32_t leafReferenceSize) {
    std::vector<TNEVLevelPlan> levels;
    if (entryCount <= 0) return levels;
    const int32_t room = pageDataSize - TNEVBTreePage::kHeaderSize;
    const int32_t leafCapacity = room / (keySize + leafReferenceSize);
    const int32_t nodeCapacity = room / (keySize + TNEVBTreePage::kNodeReferenceSize);
    // With a capacity of 1 a level would need as many pages as entries and never narrow to a root;
    // with 0 the page count below would divide by zero.
    if (std::min(leafCapacity, nodeCapacity) < 2)
        NEVRaise(30635, "Index key is too large for the page size. KeySize=%d", keySize);
    int64_t entries = entryCount;
    // 1000 entries with 100 to a leaf and 50 to a node give 10 leaf pages, then 10 entries on one
    // page: two levels.
    for (;;) {
        TNEVLevelPlan level;
        level.Entries = entries;
        level.Capacity = levels.empty() ? leafCapacity : nodeCapacity;
        level.Pages = entries <= level.Capacity ? 1 : (entries + level.Capacity - 1) / level.Capacity;
        levels.push_back(level);
        if (level.Pages == 1) break;
        if (levels.size() >= size_t(TNEVKeyPath::kMaxLevels)) NEVRaise(30636, "Index tree is too deep");
        entries = level.Pages;
    }
    return levels;
}

TNEVBTreeBulkBuilder::TNEVBTreeBulkBuilder(TNEVPageManager& pageManager, TNEVBTreeKeyRef& keyRef, int32_t sessionID,
                                           int32_t rootPageNo, int64_t entryCount)
    : LPageManager(pageManager),
      LKeyRef(keyRef),
      FSessionID(sessionID),
      FRootPageNo(rootPageNo),
      FKeySize(keyRef.ShortKeySize()),
      FExpected(entryCount) {
    TNEVBTreePage root(LPageManager, LKeyRef);
    root.GetIndexPage(FSessionID, FRootPageNo);
    if (!root.IsRoot() || !root.IsLeaf() || root.EntryCount() != 0)
        NEVRaise(30630, "Bulk index load into a tree that is not empty. PageNo=%d", FRootPageNo);
    const int32_t dataSize = root.PageDataSize();
    root.PutIndexPage();
    for (const TNEVLevelPlan& plan : Plan(entryCount, dataSize, FKeySize, LKeyRef.ReferenceSize())) {
        TNEVLevel level;
        level.Plan = plan;
        level.EntrySize = FKeySize + (FLevels.empty() ? LKeyRef.ReferenceSize() : TNEVBTreePage::kNodeReferenceSize);
        level.Entries.resize(size_t(level.EntrySize) * size_t(plan.EntriesOnPage(0)));
        level.FirstKey.resize(size_t(FKeySize));
        FLevels.push_back(std::move(level));
    }
    // The last planned level is the one with a single page; the flag makes AddToLevel leave it
    // open for Finish.
    if (!FLevels.empty()) FLevels.back().Root = true;
}

TNEVBTreeBulkBuilder::~TNEVBTreeBulkBuilder() = default;

int32_t TNEVBTreeBulkBuilder::NewPage() {
    // A valid empty page of the tree until its entries are written.
    TNEVBTreePage page(LPageManager, LKeyRef);
    page.AddIndexPage(FSessionID);
    page.InitAsRoot();
    page.SetIsRoot(false);
    page.MarkDirty();
    const int32_t pageNo = page.PageNo();
    page.PutIndexPage();
    return pageNo;
}

void TNEVBTreeBulkBuilder::WritePage(const TNEVLevel& level, size_t levelNo, int32_t pageNo, int32_t rightPageNo) {
    TNEVBTreePage page(LPageManager, LKeyRef);
    page.GetIndexPage(FSessionID, pageNo);
    page.InitAsRoot();
    page.SetIsRoot(level.Root);
    page.SetIsLeaf(levelNo == 0);
    page.SetLeftPageNo(level.LeftPageNo);
    page.SetRightPageNo(rightPageNo);
    // The buffer already has the page's layout, key then reference without gaps, so one copy
    // places the entries.
    std::memcpy(page.GetPKey(0), level.Entries.data(), size_t(level.Filled) * size_t(level.EntrySize));
    page.SetEntryCount(uint16_t(level.Filled));
    page.MarkDirty();
    page.PutIndexPage();
}

void TNEVBTreeBulkBuilder::AddToLevel(size_t levelNo, const uint8_t* key, const uint8_t* reference) {
    TNEVLevel& level = FLevels[levelNo];
    if (level.Filled == 0) {
        if (level.PageIndex >= level.Plan.Pages) NEVRaise(30634, "Bulk index load: more entries than announced");
        // Only a level's first page gets its number here; CompletePage has already set it for the
        // later ones.
        if (level.PageNo < 0) level.PageNo = level.Root ? FRootPageNo : NewPage();
        // Kept apart because a node's entry 0 loses its key below, yet the parent still needs it.
        std::memcpy(level.FirstKey.data(), key, size_t(FKeySize));
    }
    uint8_t* entry = level.Entries.data() + size_t(level.Filled) * size_t(level.EntrySize);
    // A node's entry 0 leads to its leftmost child: its key stays zero.
    if (levelNo > 0 && level.Filled == 0)
        std::memset(entry, 0, size_t(FKeySize));
    else
        std::memcpy(entry, key, size_t(FKeySize));
    std::memcpy(entry + FKeySize, reference, size_t(level.EntrySize - FKeySize));
    ++level.Filled;
    // The root has no parent to receive an entry, so leaving it out also ends the recursion
    // between this method and CompletePage.
    if (level.Filled == level.Plan.EntriesOnPage(level.PageIndex) && !level.Root) CompletePage(levelNo);
}

void TNEVBTreeBulkBuilder::CompletePage(size_t levelNo) {
    TNEVLevel& level = FLevels[levelNo];
    const bool more = level.PageIndex + 1 < level.Plan.Pages;
    const int32_t rightPageNo = more ? NewPage() : -1;
    WritePage(level, levelNo, level.PageNo, rightPageNo);
    // Saved before PageNo is overwritten. The level moves on to its next page before the callback
    // runs and before the parent gets its entry.
    const int32_t pageNo = level.PageNo;
    level.LeftPageNo = pageNo;
    level.PageNo = rightPageNo;
    ++level.PageIndex;
    level.Filled = 0;
    if (more) level.Entries.resize(size_t(level.EntrySize) * size_t(level.Plan.EntriesOnPage(level.PageIndex)));
    if (BetweenPages) BetweenPages();
    // The parent's entry for this page: its subtree's first key and its number.
    uint8_t child[TNEVBTreePage::kNodeReferenceSize];
    std::memcpy(child, &pageNo, sizeof child);
    const std::vector<uint8_t> firstKey = FLevels[levelNo].FirstKey;
    // Level levelNo + 1 exists, since only levels below the root come here and the root is the
    // last one.
    AddToLevel(levelNo + 1, firstKey.data(), child);
}

void TNEVBTreeBulkBuilder::Add(const uint8_t* key, const uint8_t* reference) {
    if (FLevels.empty() || FAdded >= FExpected) NEVRaise(30637, "Bulk index load: more entries than announced");
    ++FAdded;
    AddToLevel(0, key, reference);
}

void TNEVBTreeBulkBuilder::Finish() {
    if (FAdded != FExpected) NEVRaise(30638, "Bulk index load: fewer entries than announced");
    if (FLevels.empty()) return;  // no entries: the root stays the empty root it was
    TNEVLevel& root = FLevels.back();
    // The root above other levels gets its last entry when the last page below it completes, so a
    // different count means the lower levels did not close as planned.
    if (root.Filled != root.Plan.Entries) NEVRaise(30639, "Bulk index load: the root did not fill");
    root.LeftPageNo = -1;
    WritePage(root, FLevels.size() - 1, FRootPageNo, -1);
}
