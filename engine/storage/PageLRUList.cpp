/*
 * Keeps pages in order of use through links stored in the pages themselves. Touch appends at the
 * tail and Remove unlinks from anywhere, so the head is the page left untouched longest.
 */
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
