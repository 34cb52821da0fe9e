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
