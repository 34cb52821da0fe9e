#pragma once
// TNEVBTreePage: a short-lived view of one fetched index page (page type 12)
// and the tree operations that start on it. Every ordered structure of a
// database file is one kind of B+-tree of such pages: all entries live in
// leaf pages, node pages hold one entry per child, and the pages of each
// level form a doubly linked list from left to right. The root page keeps
// its number for the tree's whole life.
//
// Index page data (after the 40-byte page header; little-endian, packed):
//
//   offset  size  field
//   0       1     IsRoot          1 on the root page
//   1       1     IsLeaf          1 on leaf pages, 0 on node pages
//   2       4     LeftPageNo      previous page of the level, -1 none
//   6       4     RightPageNo     next page of the level, -1 none
//   10      1     HasKeys         1
//   11      1     HasSuffixes     0 (1: every entry carries a 6-byte suffix pointer)
//   12      2     KeyPrefixSize   key bytes per entry: the tree's short key size
//   14      2     EntryCount
//   16      2     PagePrefixSize  0 (bytes of a common key prefix before the entries)
//   18+PPS  ...   entries, sorted, packed: key, then reference (the tree's
//                 reference on leaves; a 32-bit child page number on nodes)
//
// On a node the key of entry 0 is never compared (entry 0 leads to the
// leftmost child); the key of entry i >= 1 is a lower bound of child i's
// subtree and no lower than any key left of it. Leaf entries are sorted by
// key and equal keys by reference.
//
// A page holds entries while EntriesOffset + EntryCount x EntrySize fits the
// page data; an insert may overfill it by one entry in memory (the page
// buffer is enlarged), and the page is split at once.
//
// The page is released when the view is released or destroyed, on every
// path. The tree operations are forwarded to the leaf or the node controller
// by IsLeaf.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/indexes/BTreeKeyRef.h"
#include "engine/indexes/BTreeLeafController.h"
#include "engine/indexes/BTreeNodeController.h"
#include "engine/indexes/KeyPath.h"
#include "engine/storage/Page.h"
#include "engine/storage/PageManager.h"


class TNEVBTreePage : public TNEVPageController {
public:
    static constexpr int32_t kHeaderSize = 18;  // EntriesOffset without a page prefix
    static constexpr int32_t SuffixPtrSize = 6;
    static constexpr int32_t kNodeReferenceSize = 4;

    TNEVBTreePage(TNEVPageManager& pageManager, TNEVBTreeKeyRef& keyRef);
    ~TNEVBTreePage() override;
    TNEVBTreePage(const TNEVBTreePage&) = delete;
    TNEVBTreePage& operator=(const TNEVBTreePage&) = delete;

    // Attaching a page. AddIndexPage: a new page of type 12, then Init.
    // GetIndexPage: fetch with type 12; a header that does not fit this tree
    // or the page (damaged file) raises 20026.
    void AddIndexPage(int32_t sessionID);
    void GetIndexPage(int32_t sessionID, int32_t pageNo);
    void PutIndexPage();
    // Frees a page of the tree through the page manager (at commit).
    void RemoveIndexPage(int32_t sessionID, int32_t pageNo);
    bool Attached() const { return bool(FGuard); }

    // Header.
    bool IsRoot() const { return Data()[0] != 0; }
    void SetIsRoot(bool value) { Data()[0] = value ? 1 : 0; }
    bool IsLeaf() const { return Data()[1] != 0; }
    void SetIsLeaf(bool value) { Data()[1] = value ? 1 : 0; }
    int32_t LeftPageNo() const { return GetInt32(2); }
    void SetLeftPageNo(int32_t value) { SetInt32(2, value); }
    int32_t RightPageNo() const { return GetInt32(6); }
    void SetRightPageNo(int32_t value) { SetInt32(6, value); }
    bool HasKeys() const { return Data()[10] != 0; }
    bool HasSuffixes() const { return Data()[11] != 0; }
    uint16_t KeyPrefixSize() const { return GetUInt16(12); }
    uint16_t EntryCount() const { return GetUInt16(14); }
    void SetEntryCount(uint16_t value) { SetUInt16(14, value); }
    uint16_t PagePrefixSize() const { return GetUInt16(16); }
    int32_t ReferenceSize() const { return IsLeaf() ? LKeyRef->ReferenceSize() : kNodeReferenceSize; }
    int32_t EntrySize() const { return KeyPrefixSize() + ReferenceSize() + (HasSuffixes() ? SuffixPtrSize : 0); }
    int32_t EntriesOffset() const { return kHeaderSize + PagePrefixSize(); }
    // More entries than the page data holds (only between an insert and its split).
    bool IsOverfull() const;
    // Less than half full: a candidate for a merge.
    bool IsUnderfull() const;
    // Room for `count` entries of this page's size on a page of this tree.
    bool FitsEntries(int32_t count) const;

    // Every field 0, both links -1.
    void Init();
    // A fresh empty root leaf of this tree.
    void InitAsRoot();

    uint8_t* GetPKey(int32_t position) const;
    uint8_t* GetPReference(int32_t position) const;
    void UpdateKey(int32_t position, const uint8_t* key);
    void UpdateReference(int32_t position, const uint8_t* reference);
    int32_t ChildPageNo(int32_t position) const;  // node entries
    TNEVKeyBytes KeyAt(int32_t position) const;

    // Header := source's header, entries := source's entries startNo ..,
    // count := count.
    void CopyFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count);
    void AppendFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count);
    void InsertFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count);
    // Inserts one entry (a missing key leaves zeros), enlarging the page
    // buffer by one entry when the page is full.
    void InsertEntryAt(int32_t position, const uint8_t* key, const uint8_t* reference);
    void DeleteEntryAt(int32_t position);
    void MarkDirty() { SetIsDirty(true); }

    // Binary search of one page (startPos 0 on leaves, 1 on nodes). With a
    // reference, equal keys are told apart by it. searchType 0 moves to the
    // first entry of a run of equal keys, 1 to the last, 2 keeps the match.
    TNEVKeyPathPosition FindPositionInPage(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                           int searchType, int32_t startPos, bool mayUseFullKeys, int32_t& position);
    // On a node: the last entry from 1 whose separator is not above the key,
    // 0 when every one is (the child a key without a reference goes to), by
    // the keys alone; `equal` when that separator equals the key.
    int32_t LastSeparatorNotAbove(int32_t sessionID, const uint8_t* key, bool& equal);
    // Compares (key, reference) with entry `position` when their keys are equal.
    int CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference, int32_t position);

    // Tree operations, called on the root unless noted. InsertLeafEntry
    // raises 20040 when a page cannot hold two entries of the tree.
    void InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    // On the parent of a split page; keyPath.ItemNo is the parent's level.
    void InsertNodeEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    // On the parent of a merged page; keyPath.Item(ItemNo).EntryNo is the
    // entry to remove. removedFirstKey: the first key of the content that
    // moved right (settles the separator when that entry is entry 0).
    void DeleteNodeEntry(int32_t sessionID, TNEVKeyPath& keyPath, bool mergeWithLeft,
                         const uint8_t* removedFirstKey = nullptr);
    bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    bool FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    // The path to the entry with this key and reference by one descent that
    // tells equal keys apart by reference (the tree's own order).
    bool SeekEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    bool GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath);
    bool GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath);
    bool FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath, TNEVSearchCondition op,
                         const uint8_t* key);
    void FreeAllPages(int32_t sessionID, bool keepRootPage);
    void CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath);
    // Key (and reference) of the first or last leaf entry of the subtree;
    // false when the subtree is empty.
    bool GetFirstKey(int32_t sessionID, TNEVKeyBytes& key);
    bool GetLastKey(int32_t sessionID, TNEVKeyBytes& key);
    bool GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference);
    bool GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference);

    // Stepping a leaf position along the level links; false at the end of
    // the tree. 20023 for an empty path, 20021/20022 for a missing neighbour.
    bool GetNextPosition(int32_t sessionID, TNEVKeyPath& keyPath);
    bool GetPriorPosition(int32_t sessionID, TNEVKeyPath& keyPath);

    TNEVBTreeKeyRef& KeyRef() const { return *LKeyRef; }
    TNEVPageManager& IndexPageManager() const { return *LPageManager; }
    // A new view on the same tree (nothing attached).
    std::unique_ptr<TNEVBTreePage> NewView() const;
    // The controller for the page's kind.
    TNEVBTreePageController& Controller() const;
    // Levels below the view the operation started on; a descent deeper than
    // a key path can record (a damaged, cyclic tree) raises 20036.
    int32_t Depth() const { return FDepth; }
    void SetDepth(int32_t depth);

private:
    void Attach(TNEVPageGuard guard);
    void CheckHeader() const;
    uint8_t* Data() const { return LPage->PageData(); }
    int32_t GetInt32(int32_t offset) const;
    void SetInt32(int32_t offset, int32_t value);
    uint16_t GetUInt16(int32_t offset) const;
    void SetUInt16(int32_t offset, uint16_t value);

    TNEVBTreeKeyRef* LKeyRef;
    TNEVPageManager* LPageManager;
    TNEVPageGuard FGuard;
    int32_t FDepth = 0;
    // Held in the view itself: a view is made for every page an index
    // operation visits, and one allocation a view is enough.
    mutable TNEVBTreeLeafController FLeafController;
    mutable TNEVBTreeNodeController FNodeController;
};
