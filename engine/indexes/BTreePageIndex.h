#pragma once
// TNEVBTreePageIndex: a B-tree over a table's own pages. Each leaf entry is
// (page number, 16-bit value): the key is the page number (a TNEVPageKeyRef
// key), the value is the entry's reference. The record page index keeps a
// record count per record page, the BLOB page index the allocated bytes per
// small-BLOB page.
//
// The object holds only the root page number (-1 until created or opened);
// every operation fetches the root, works down the tree and releases every
// page before it returns, also on failure.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/indexes/KeyPath.h"
#include "engine/indexes/PageKeyRef.h"
#include "engine/storage/PageManager.h"

class TNEVBTreePage;

class TNEVBTreePageIndex {
public:
    explicit TNEVBTreePageIndex(TNEVPageManager& pageManager);
    virtual ~TNEVBTreePageIndex();
    TNEVBTreePageIndex(const TNEVBTreePageIndex&) = delete;
    TNEVBTreePageIndex& operator=(const TNEVBTreePageIndex&) = delete;

    // Whether an entry holding `value` can take `needed` more: whether the
    // value is below RoomLimit(needed).
    bool HasRoom(uint16_t value, int32_t needed) const { return int64_t(value) < RoomLimit(needed); }
    // The values that can take `needed` more are those below this bound
    // (one bound for a whole search, so that a scan of a leaf compares
    // values with it and makes no call per entry).
    virtual int64_t RoomLimit(int32_t needed) const = 0;

    // A fresh root page (type 12).
    void CreateIndex(int32_t sessionID);
    void OpenIndex(int32_t rootPageNo) { FRootPageNo = rootPageNo; }
    // Frees every page; the root becomes -1.
    void DropIndex(int32_t sessionID);
    // Frees every page but the root and makes the root a fresh root.
    void EmptyIndex(int32_t sessionID);
    // The whole tree's structure (the B-tree integrity errors).
    void CheckIntegrity(int32_t sessionID);

    int32_t RootPageNo() const { return FRootPageNo; }
    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    void SetMaxRecordsOnPage(int32_t value) { FMaxRecordsOnPage = value; }
    TNEVPageManager& PageManager() const { return *LPageManager; }

protected:
    // The value stored for the page; false when the page has no entry.
    bool FindValue(int32_t sessionID, int32_t pageNo, uint16_t& value);
    // Stores a new value for a page that has an entry; 0 deletes the entry.
    void StoreValue(int32_t sessionID, int32_t pageNo, uint16_t oldValue, int32_t newValue);
    // Adds `count` to the page's value, inserting the entry when the page has
    // none; 20106 when the entry has no room for it.
    void AddToPage(int32_t sessionID, int32_t pageNo, int32_t count);
    // AddToPage on the entry the last AddToPage changed, when it is the
    // page's and the leaf still holds it; false (nothing changed) otherwise.
    bool AddToRememberedEntry(int32_t sessionID, int32_t pageNo, int32_t count);
    void RememberEntry(int32_t sessionID, int32_t pageNo, const TNEVKeyPath& keyPath);
    // The last leaf page from its end, then the first leaf page from its
    // start: the first entry with room for `needed`.
    bool FindPageWithRoom(int32_t sessionID, int32_t needed, int32_t& pageNo);
    // Visits the entries in page-number order until `visit` returns false.
    void ForEachEntry(int32_t sessionID, const std::function<bool(int32_t pageNo, uint16_t value)>& visit);
    // The first or last entry's page; false when the index is empty.
    bool GetEdgePage(int32_t sessionID, bool last, int32_t& pageNo);
    // The page one entry after (or before) `currentPageNo`; false at the end.
    // `missingCode`: the error when the current page has no entry.
    bool StepPage(int32_t sessionID, int32_t currentPageNo, bool forward, int32_t& pageNo, int32_t missingCode);
    // A view of the root; 20037 while the index has no root.
    std::unique_ptr<TNEVBTreePage> RootPage(int32_t sessionID);
    // Attaches `page` (a view of this tree) to the root; 20037 while the
    // index has no root.
    void AttachRoot(int32_t sessionID, TNEVBTreePage& page);
    // Attaches `page` to the last (or first) leaf, down the last (first)
    // children from the root; false when that leaf or a node on the way is
    // empty.
    bool EdgeLeaf(int32_t sessionID, bool last, TNEVBTreePage& page);

    int32_t FRootPageNo = -1;
    std::unique_ptr<TNEVPageKeyRef> FKeyRef;
    TNEVPageManager* LPageManager;
    int32_t FMaxRecordsOnPage = 0;
    // The entry AddToPage changed last: its page, the leaf and the place it
    // was in, in which session and at which shape generation of the page
    // manager (TNEVPageManager::ShapeGeneration), of which root.
    struct TNEVRememberedEntry {
        int32_t PageNo = -1;
        int32_t LeafPageNo = -1;
        int32_t EntryNo = -1;
        int32_t SessionID = kNEVInvalidSessionID;
        uint64_t Generation = 0;
    } FRemembered;
    int32_t FRememberedRoot = -1;
};

// The record pages of a table with their record counts.
class TNEVBTreeRecordPageIndex : public TNEVBTreePageIndex {
public:
    using TNEVBTreePageIndex::TNEVBTreePageIndex;

    // value < MaxRecordsOnPage; `needed` is ignored.
    int64_t RoomLimit(int32_t needed) const override;

    bool FindPageForNewRecord(int32_t sessionID, int32_t& pageNo);
    void AddRecord(int32_t sessionID, int32_t pageNo, int32_t addCount);
    // The page's record count after a delete; 0 removes the page's entry.
    // 20110 when the page has no entry.
    void DeleteRecord(int32_t sessionID, int32_t pageNo, int32_t newItemCount);
    bool GetFirstRecordPage(int32_t sessionID, int32_t& pageNo);
    bool GetLastRecordPage(int32_t sessionID, int32_t& pageNo);
    // 20104 / 20105 when the current page has no entry.
    bool GetNextRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& nextPageNo);
    bool GetPriorRecordPage(int32_t sessionID, int32_t currentPageNo, int32_t& priorPageNo);
    // Record number recNo (from 0, physical order) lies on pageNo at
    // recNoOnPage; 20113 beyond the last record.
    void GetRecordByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& recNoOnPage, int64_t recNo);
    // The physical record number of the recNoOnPage-th record of pageNo;
    // 20114 when the page has no entry.
    int64_t GetRecNoByRecord(int32_t sessionID, int32_t pageNo, int32_t recNoOnPage);
    // The record count of one page; -1 when the page has no entry.
    int32_t GetPageRecordCount(int32_t sessionID, int32_t pageNo);
    // The sum of all record counts.
    int64_t GetRecordCount(int32_t sessionID);
    // 20292 unless the counts add up to storedRecordCount.
    void Validate(int32_t sessionID, int64_t storedRecordCount);
};

// The small-BLOB pages of a table with their allocated bytes.
class TNEVBTreeBlobPageIndex : public TNEVBTreePageIndex {
public:
    using TNEVBTreePageIndex::TNEVBTreePageIndex;

    // value + needed < page data size - 2.
    int64_t RoomLimit(int32_t needed) const override;

    bool FindPageForNewBlob(int32_t sessionID, int32_t blobSize, int32_t& pageNo);
    void AddBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo);
    // 20111 when the page has no entry, 20112 when its value is already 0;
    // a value that reaches 0 removes the entry.
    void DeleteBlob(int32_t sessionID, int32_t blobSize, int32_t pageNo);
    // The stored byte count; -1 when the page has no entry.
    int32_t GetBlobPageAllocatedSpace(int32_t sessionID, int32_t pageNo);
    // Every small-BLOB page with its byte count, in page order (the check).
    using TNEVBTreePageIndex::ForEachEntry;
};
