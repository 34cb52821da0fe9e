#pragma once
// TNEVBTreeBulkBuilder: fills an empty tree from its entries in tree order,
// bottom up, instead of inserting them one by one.
//
// The number of entries is known beforehand, so the shape of every level is
// planned first: a level of n entries whose pages hold C each (C = (page
// data size - 18) div entry size; node entries carry a 4-byte page number,
// leaf entries the tree's reference) takes ceil(n / C) pages, and the level
// above holds one entry per page, until a level fits one page: that level is
// the root page, which keeps its number. Pages are filled to C entries; the
// last two pages of a level share their entries evenly when the last alone
// would hold fewer than (C + 1) div 2, the fewest a split of a full page
// leaves, so no page is below what the insert, delete and merge rules make
// of a tree. A node's entry 0 has a zero key; entry i >= 1 has the first key
// of child i's subtree. Pages of a level are linked left to right.
//
// Only the page being written is held, and only while its entries are
// copied in: each level gathers its open page in memory, and its page
// number is taken from the page manager when the page is started, so that
// the left page can link to it. `BetweenPages`, when set, is called after
// each page is written, with no page held: the caller may commit there.
// The root page is written last, so until Finish returns the tree in the
// file is still the empty root it was.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/indexes/BTreeKeyRef.h"
#include "engine/storage/PageManager.h"

class TNEVBTreeBulkBuilder {
public:
    // The plan of one level: its pages and the entries of each.
    struct TNEVLevelPlan {
        int64_t Entries = 0;
        int32_t Capacity = 0;
        int64_t Pages = 0;
        // Entries on page `pageIndex` (0-based) of the level.
        int32_t EntriesOnPage(int64_t pageIndex) const;
    };
    // Levels from the leaves up; the last is the root (one page). Empty for
    // no entries. 20040 when a page cannot hold two entries of the tree.
    static std::vector<TNEVLevelPlan> Plan(int64_t entryCount, int32_t pageDataSize, int32_t keySize,
                                           int32_t leafReferenceSize);

    // The tree with root `rootPageNo` must be an empty root leaf (30630
    // otherwise); entryCount entries will follow.
    TNEVBTreeBulkBuilder(TNEVPageManager& pageManager, TNEVBTreeKeyRef& keyRef, int32_t sessionID,
                         int32_t rootPageNo, int64_t entryCount);
    ~TNEVBTreeBulkBuilder();
    TNEVBTreeBulkBuilder(const TNEVBTreeBulkBuilder&) = delete;
    TNEVBTreeBulkBuilder& operator=(const TNEVBTreeBulkBuilder&) = delete;

    // The next leaf entry (key of the tree's short key size, then its
    // reference), in tree order.
    void Add(const uint8_t* key, const uint8_t* reference);
    // Writes the root; 30638 when fewer entries came than announced (Add
    // raises 30637 for one more).
    void Finish();

    std::function<void()> BetweenPages;

private:
    struct TNEVLevel {
        TNEVLevelPlan Plan;
        int32_t EntrySize = 0;
        bool Root = false;
        int64_t PageIndex = 0;    // the open page's place in the level
        int32_t PageNo = -1;      // the open page's number (-1 before its first entry)
        int32_t LeftPageNo = -1;
        int32_t Filled = 0;
        std::vector<uint8_t> Entries;   // the open page's entries
        std::vector<uint8_t> FirstKey;  // the first key of its subtree
    };

    void AddToLevel(size_t level, const uint8_t* key, const uint8_t* reference);
    void CompletePage(size_t level);
    int32_t NewPage();
    void WritePage(const TNEVLevel& level, size_t levelNo, int32_t pageNo, int32_t rightPageNo);

    TNEVPageManager& LPageManager;
    TNEVBTreeKeyRef& LKeyRef;
    int32_t FSessionID;
    int32_t FRootPageNo;
    int32_t FKeySize;
    std::vector<TNEVLevel> FLevels;
    int64_t FAdded = 0;
    int64_t FExpected;
};
