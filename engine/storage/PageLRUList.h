#pragma once
// TNEVPageLRUList: the pages the cache may free, least recently used first.
// The list is intrusive (the links live in TNEVPage), so that linking,
// unlinking and finding the oldest page are constant time and allocate
// nothing. It does not own its pages: a page is linked while some table owns
// it, and a page that is destroyed unlinks itself.
//
// The page manager links exactly the unpinned clean pages of its shared
// table: dirty pages (kept until their commit) and pinned pages are never
// in the list, so nothing the list yields is unsafe to free.

#include <cstddef>
#include <cstdint>

class TNEVPage;

class TNEVPageLRUList {
public:
    TNEVPageLRUList() = default;
    TNEVPageLRUList(const TNEVPageLRUList&) = delete;
    TNEVPageLRUList& operator=(const TNEVPageLRUList&) = delete;
    ~TNEVPageLRUList();

    // Links the page as the most recently used one (moves it there when it
    // is linked already).
    void Touch(TNEVPage* page);
    // Links pages not in any list, given in ascending LastUse order, each
    // where its LastUse places it among the linked pages (whose LastUse
    // ascends from the oldest): a commit hands back its written pages in the
    // order they were last used, not the order they were written. Walks
    // back from the most recent end, so it costs the pages given plus the
    // linked pages used after the first of them.
    void InsertByLastUse(TNEVPage* const* pages, size_t count);
    // Unlinks the page; nothing when it is not linked.
    void Remove(TNEVPage* page);
    // The least recently used page, or nullptr.
    TNEVPage* Oldest() const { return FHead; }
    bool Contains(const TNEVPage* page) const;
    int32_t Count() const { return FCount; }

private:
    TNEVPage* FHead = nullptr;  // least recently used
    TNEVPage* FTail = nullptr;  // most recently used
    int32_t FCount = 0;
};
