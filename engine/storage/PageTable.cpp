/*
 * Keeps pages in a hash map that owns them, and tells each page which table holds it. Both ways in
 * set the page's parent list to this table, and the ways out reset or replace it, so the back
 * pointer follows ownership. Callers work with raw pointers, which survive a rehash because the
 * map moves no page object.
 */
#include "engine/storage/PageTable.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"

TNEVPageTable::~TNEVPageTable() { Clear(); }

TNEVPage* TNEVPageTable::Find(int32_t pageNo) const {
    const auto it = FPages.find(pageNo);
    return it == FPages.end() ? nullptr : it->second.get();
}

TNEVPage* TNEVPageTable::Insert(std::unique_ptr<TNEVPage> page) {
    TNEVPage* raw = page.get();
    // try_emplace leaves its argument unmoved when the key exists, so `page` still owns the object
    // and `raw` is valid for the message below.
    const auto [it, inserted] = FPages.try_emplace(raw->PageNo(), std::move(page));
    if (!inserted) NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", raw->PageNo());
    raw->SetParentList(this);
    return raw;
}

std::unique_ptr<TNEVPage> TNEVPageTable::Delete(int32_t pageNo) {
    if (FPages.empty()) NEVRaise(20165, "TSortedPageList.Delete - no elements in array!");
    const auto it = FPages.find(pageNo);
    if (it == FPages.end())
        NEVRaise(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, Count());
    std::unique_ptr<TNEVPage> page = std::move(it->second);
    FPages.erase(it);
    page->SetParentList(nullptr);
    return page;
}

TNEVPage* TNEVPageTable::MoveFrom(TNEVPageTable& from, int32_t pageNo) {
    // Must come before the extract: a node that the insert below refused would be destroyed, and
    // its page with it.
    if (FPages.count(pageNo)) NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", pageNo);
    auto node = from.FPages.extract(pageNo);
    if (node.empty())
        NEVRaise(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, from.Count());
    TNEVPage* page = node.mapped().get();
    FPages.insert(std::move(node));
    page->SetParentList(this);
    return page;
}

void TNEVPageTable::Clear() {
    // The map is emptied first, so that nothing finds a page being freed.
    auto pages = std::move(FPages);
    // A moved-from map is valid but not guaranteed to be empty.
    FPages.clear();
    for (auto& [pageNo, page] : pages) page->SetParentList(nullptr);
}

std::vector<TNEVPage*> TNEVPageTable::SortedByPageNo() const {
    std::vector<TNEVPage*> pages;
    pages.reserve(FPages.size());
    for (const auto& [pageNo, page] : FPages) pages.push_back(page.get());
    std::sort(pages.begin(), pages.end(), [](const TNEVPage* a, const TNEVPage* b) { return a->PageNo() < b->PageNo(); });
    return pages;
}
