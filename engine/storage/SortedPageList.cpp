/*
 * Holds pages in two parallel arrays, keys and elements, sorted by page number, plus a map from
 * use stamp to page number. Lookups go through the binary search in IndexOf; LRU walks and
 * eviction go through the map and then back to Find. Each insertion, removal or restamp must
 * therefore change all the structures it touches together, or the two orders stop describing the
 * same pages.
 */
#include "engine/storage/SortedPageList.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"

// The -1 keeps "absent, belongs at 0" apart from "found at 0". With keys 10, 20, 30, looking for
// 20 gives 1; looking for 25 gives -3, which Insert turns back into position 2.
int32_t TNEVSortedPageList::IndexOf(int32_t pageNo) const {
    const auto it = std::lower_bound(FKeyItems.begin(), FKeyItems.end(), pageNo);
    const int32_t index = int32_t(it - FKeyItems.begin());
    if (it != FKeyItems.end() && *it == pageNo) return index;
    return -index - 1;
}

TNEVPage* TNEVSortedPageList::Find(int32_t pageNo) const {
    const int32_t index = IndexOf(pageNo);
    return index >= 0 ? FValueItems[size_t(index)].Page.get() : nullptr;
}

// FAllocItemCount is the list's own figure, not the vectors' capacity. The shrinking branch only
// drops spare capacity, so surplus elements must already be erased.
void TNEVSortedPageList::SetSize(int32_t newSize) {
    if (newSize == 0) {
        std::vector<int32_t>().swap(FKeyItems);
        std::vector<TNEVPageElement>().swap(FValueItems);
    } else if (newSize > FAllocItemCount) {
        FKeyItems.reserve(size_t(newSize));
        FValueItems.reserve(size_t(newSize));
    } else {
        FKeyItems.shrink_to_fit();
        FValueItems.shrink_to_fit();
    }
    FAllocItemCount = newSize;
}

// The step doubles before it is used: the first insert allocates 2000, the 2001st raises that to
// 6000, and the next growth goes to 14000.
void TNEVSortedPageList::GrowFor(int32_t needed) {
    if (needed <= FAllocItemCount) return;
    FAllocBy = std::min(FAllocBy * 2, kMaxAllocBy);
    SetSize(std::max(FAllocItemCount + FAllocBy, needed));
}

// Doubling the threshold makes repeated shrinking rarer. With 2000 allocated and the initial
// threshold of 1000, falling to 999 pages shrinks the arrays to 999, and the next shrink needs
// more than 2000 unused places.
void TNEVSortedPageList::ShrinkIfSparse() {
    if (FAllocItemCount - Count() <= FDeAllocBy) return;
    FDeAllocBy = std::min(FDeAllocBy * 2, kMaxAllocBy);
    SetSize(Count());
}

TNEVPage* TNEVSortedPageList::Insert(std::unique_ptr<TNEVPage> page) {
    const int32_t index = IndexOf(page->PageNo());
    if (index >= 0)  // listed twice would break the binary search
        NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", page->PageNo());
    const size_t at = size_t(-index - 1);
    GrowFor(Count() + 1);
    TNEVPage* raw = page.get();
    FKeyItems.insert(FKeyItems.begin() + std::ptrdiff_t(at), raw->PageNo());
    // Stamps start at 1 because the counter is raised first; FirstByLRU relies on 0 being below
    // every stamp.
    FValueItems.insert(FValueItems.begin() + std::ptrdiff_t(at), TNEVPageElement{std::move(page), ++FLRUCount});
    FByLRU.emplace(FLRUCount, raw->PageNo());
    raw->SetParentList(this);
    return raw;
}

std::unique_ptr<TNEVPage> TNEVSortedPageList::Delete(int32_t pageNo) {
    if (FKeyItems.empty()) NEVRaise(20165, "TSortedPageList.Delete - no elements in array!");
    const int32_t index = IndexOf(pageNo);
    if (index < 0)
        NEVRaise(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, Count());
    std::unique_ptr<TNEVPage> page = std::move(FValueItems[size_t(index)].Page);
    // The stamp is the map key, so it has to be read before the element is erased.
    FByLRU.erase(FValueItems[size_t(index)].LRUCount);
    FKeyItems.erase(FKeyItems.begin() + index);
    FValueItems.erase(FValueItems.begin() + index);
    page->SetParentList(nullptr);
    ShrinkIfSparse();
    return page;
}

std::vector<std::unique_ptr<TNEVPage>> TNEVSortedPageList::ExtractFirst(int32_t n) {
    n = std::clamp(n, 0, Count());
    std::vector<std::unique_ptr<TNEVPage>> pages;
    pages.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        FByLRU.erase(FValueItems[size_t(i)].LRUCount);
        pages.push_back(std::move(FValueItems[size_t(i)].Page));
        pages.back()->SetParentList(nullptr);
    }
    // One erase for the whole block shifts the remaining elements once instead of once per page.
    FKeyItems.erase(FKeyItems.begin(), FKeyItems.begin() + n);
    FValueItems.erase(FValueItems.begin(), FValueItems.begin() + n);
    ShrinkIfSparse();
    return pages;
}

void TNEVSortedPageList::Clear() {
    FByLRU.clear();
    FKeyItems.clear();
    FValueItems.clear();
    SetSize(0);
}

void TNEVSortedPageList::UpdateLRU(TNEVPage* page) {
    const int32_t index = page ? IndexOf(page->PageNo()) : -1;
    // Comparing pointers also rejects a different page object that carries a listed number.
    if (index < 0 || FValueItems[size_t(index)].Page.get() != page) NEVRaise(20167, "Page not found");
    FByLRU.erase(FValueItems[size_t(index)].LRUCount);
    FValueItems[size_t(index)].LRUCount = ++FLRUCount;
    FByLRU.emplace(FLRUCount, page->PageNo());
}

TNEVPage* TNEVSortedPageList::FirstByLRU() {
    FLRULastFound = 0;
    return NextByLRU();
}

TNEVPage* TNEVSortedPageList::NextByLRU() {
    // Stamps are unique and grow, so the next page is the one with the
    // smallest stamp above the last one found.
    const auto next = FByLRU.upper_bound(FLRULastFound);
    if (next == FByLRU.end()) return nullptr;
    FLRULastFound = next->first;
    return Find(next->second);
}

std::vector<int32_t> TNEVSortedPageList::PageNumbersByLRU() const {
    std::vector<int32_t> numbers;
    numbers.reserve(FByLRU.size());
    for (const auto& [stamp, pageNo] : FByLRU) numbers.push_back(pageNo);
    return numbers;
}

void TNEVSortedPageList::EvictByLRU(int32_t targetCount, const std::function<bool(const TNEVPage&)>& evictable) {
    for (auto it = FByLRU.begin(); it != FByLRU.end() && Count() > targetCount;) {
        const int32_t pageNo = it->second;
        // Erasing from a std::map leaves iterators to other entries valid, so `it` survives.
        // `evictable` must not remove pages itself, as `it` already points at the next entry.
        ++it;  // Delete erases the current entry
        if (evictable(*Find(pageNo))) Delete(pageNo);
    }
}
