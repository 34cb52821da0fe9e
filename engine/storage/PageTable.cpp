#include "engine/storage/PageTable.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"

namespace {
constexpr size_t kFirstSlotCount = 16;
}

TNEVPageTable::~TNEVPageTable() { Clear(); }

size_t TNEVPageTable::SlotOf(int32_t pageNo) const {
    if (FCount == 0) return SIZE_MAX;
    for (size_t i = Home(pageNo);; i = (i + 1) & FMask) {
        const TNEVPage* page = FSlots[i];
        if (!page) return SIZE_MAX;
        if (page->PageNo() == pageNo) return i;
    }
}

void TNEVPageTable::Reserve() {
    if ((FCount + 1) * 2 <= FSlots.size()) return;
    const size_t size = FSlots.empty() ? kFirstSlotCount : FSlots.size() * 2;
    std::vector<TNEVPage*> old(size, nullptr);
    old.swap(FSlots);  // may throw before anything changed
    FMask = size - 1;
    uint32_t bits = 0;
    while ((size_t(1) << bits) < size) ++bits;
    FShift = 32 - bits;
    for (TNEVPage* page : old)
        if (page) Place(page);
}

void TNEVPageTable::Place(TNEVPage* page) {
    size_t i = Home(page->PageNo());
    while (FSlots[i]) i = (i + 1) & FMask;
    FSlots[i] = page;
}

TNEVPage* TNEVPageTable::TakeSlot(size_t i) {
    TNEVPage* taken = FSlots[i];
    FSlots[i] = nullptr;
    --FCount;
    // Backward shift: a page after the hole moves into it unless its home
    // lies cyclically after the hole (then it is already reachable).
    for (size_t j = (i + 1) & FMask; FSlots[j]; j = (j + 1) & FMask) {
        const size_t home = Home(FSlots[j]->PageNo());
        const bool reachableWithoutHole = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (reachableWithoutHole) continue;
        FSlots[i] = FSlots[j];
        FSlots[j] = nullptr;
        i = j;
    }
    return taken;
}

TNEVPage* TNEVPageTable::Insert(std::unique_ptr<TNEVPage> page) {
    TNEVPage* raw = page.get();
    if (SlotOf(raw->PageNo()) != SIZE_MAX)
        NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", raw->PageNo());
    Reserve();
    Place(page.release());
    ++FCount;
    raw->SetParentList(this);
    return raw;
}

std::unique_ptr<TNEVPage> TNEVPageTable::Delete(int32_t pageNo) {
    if (FCount == 0) NEVRaise(20165, "TSortedPageList.Delete - no elements in array!");
    const size_t i = SlotOf(pageNo);
    if (i == SIZE_MAX)
        NEVRaise(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, Count());
    std::unique_ptr<TNEVPage> page(TakeSlot(i));
    page->SetParentList(nullptr);
    return page;
}

TNEVPage* TNEVPageTable::MoveFrom(TNEVPageTable& from, int32_t pageNo) {
    if (SlotOf(pageNo) != SIZE_MAX)
        NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", pageNo);
    const size_t i = from.SlotOf(pageNo);
    if (i == SIZE_MAX)
        NEVRaise(20166, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, from.Count());
    Reserve();  // before the page leaves `from`: a failed growth loses nothing
    TNEVPage* page = from.TakeSlot(i);
    Place(page);
    ++FCount;
    page->SetParentList(this);
    return page;
}

void TNEVPageTable::Clear() {
    // The table is emptied first, so that nothing finds a page being freed.
    std::vector<TNEVPage*> pages;
    pages.swap(FSlots);
    FMask = 0;
    FShift = 32;
    FCount = 0;
    for (TNEVPage* page : pages) {
        if (!page) continue;
        page->SetParentList(nullptr);
        delete page;
    }
}

std::vector<TNEVPage*> TNEVPageTable::SortedByPageNo() const {
    std::vector<TNEVPage*> pages;
    pages.reserve(FCount);
    for (TNEVPage* page : FSlots)
        if (page) pages.push_back(page);
    std::sort(pages.begin(), pages.end(), [](const TNEVPage* a, const TNEVPage* b) { return a->PageNo() < b->PageNo(); });
    return pages;
}
