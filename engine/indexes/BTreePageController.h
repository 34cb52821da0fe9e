#pragma once
// The page controllers of the B-tree: the behaviour of leaf and node pages
// behind TNEVBTreePage. The base holds what both kinds share: splitting a
// page (or the root, which keeps its number) and merging an underfull page
// into a neighbour.

#include <cstdint>
#include <vector>

#include "engine/indexes/KeyPath.h"

// The page class embeds one controller of each kind, so this header only
// names it.
class TNEVBTreePage;
using TNEVKeyBytes = std::vector<uint8_t>;

class TNEVBTreePageController {
public:
    explicit TNEVBTreePageController(TNEVBTreePage& page) : FPage(page) {}
    virtual ~TNEVBTreePageController() = default;
    TNEVBTreePageController(const TNEVBTreePageController&) = delete;
    TNEVBTreePageController& operator=(const TNEVBTreePageController&) = delete;

    // Virtual operations, in slot order. The insert and delete operations
    // return true when a page of the tree was split or merged.
    virtual int CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                      int32_t position) = 0;
    virtual bool InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                 const uint8_t* reference) = 0;
    virtual bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                 const uint8_t* reference) = 0;
    virtual void FreeAllPages(int32_t sessionID, bool keepPage, int32_t depth) = 0;
    virtual void CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath) = 0;
    virtual bool FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference) = 0;
    virtual bool GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath) = 0;
    virtual bool GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath) = 0;
    virtual bool FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath, TNEVSearchCondition op,
                                 const uint8_t* key) = 0;
    virtual bool GetFirstKey(int32_t sessionID, TNEVKeyBytes& key) = 0;
    virtual bool GetLastKey(int32_t sessionID, TNEVKeyBytes& key) = 0;
    virtual bool GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) = 0;
    virtual bool GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) = 0;

    // Splits the overfull page. A page that is not the root moves its upper
    // half to a new right neighbour and inserts a separator for it into the
    // parent at keyPath level `parentLevel`; the root moves its entries to
    // two new pages and becomes their parent.
    void SplitPage(int32_t sessionID, TNEVKeyPath& keyPath, int32_t parentLevel);
    void SplitRoot(int32_t sessionID);
    // Merges the underfull page (not the root) into its left, else its right
    // neighbour when both fit one page; the parent is at `parentLevel`.
    bool TryMerge(int32_t sessionID, TNEVKeyPath& keyPath, int32_t parentLevel);

protected:
    TNEVBTreePage& FPage;

private:
    void MergeIntoLeft(int32_t sessionID, TNEVBTreePage& left, TNEVKeyPath& keyPath, int32_t parentLevel);
    void MergeIntoRight(int32_t sessionID, TNEVBTreePage& right, TNEVKeyPath& keyPath, int32_t parentLevel);
};
