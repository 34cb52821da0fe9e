#include "engine/storage/PageLRUList.h"

#include "engine/storage/Page.h"

// Unlinks the pages without freeing them, so none keeps a pointer to a dead list.
TNEVPageLRUList::~TNEVPageLRUList() {
    while (FHead) Remove(FHead);
}

bool TNEVPageLRUList::Contains(const TNEVPage* page) const { return page->LRUList() == this; }

void TNEVPageLRUList::Remove(TNEVPage* page) {
    if (page->FLRUList != this) return;
    if (page->FLRUPrev) page->FLRUPrev->FLRUNext = page->FLRUNext;
    else FHead = page->FLRUNext;
    if (page->FLRUNext) page->FLRUNext->FLRUPrev = page->FLRUPrev;
    else FTail = page->FLRUPrev;
    page->FLRUPrev = page->FLRUNext = nullptr;
    page->FLRUList = nullptr;
    --FCount;
}

void TNEVPageLRUList::Touch(TNEVPage* page) {
    if (page->FLRUList == this && page == FTail) return;
    // Leaving the old list first keeps a page in one list at most.
    if (page->FLRUList) page->FLRUList->Remove(page);
    page->FLRUPrev = FTail;
    page->FLRUNext = nullptr;
    if (FTail) FTail->FLRUNext = page;
    else FHead = page;
    FTail = page;
    page->FLRUList = this;
    ++FCount;
}

void TNEVPageLRUList::InsertByLastUse(TNEVPage* const* pages, size_t count) {
    // From the newest page given to the oldest, with one cursor walking back
    // from the tail: `after` is the linked page the next one goes after
    // (nullptr: the head).
    TNEVPage* after = FTail;
    for (size_t i = count; i-- > 0;) {
        TNEVPage* page = pages[i];
        while (after && after->FLastUse > page->FLastUse) after = after->FLRUPrev;
        TNEVPage* before = after ? after->FLRUNext : FHead;
        page->FLRUPrev = after;
        page->FLRUNext = before;
        if (after) after->FLRUNext = page;
        else FHead = page;
        if (before) before->FLRUPrev = page;
        else FTail = page;
        page->FLRUList = this;
        ++FCount;
        // The next page given is older: it goes before this one at the latest.
        after = page->FLRUPrev;
    }
}
