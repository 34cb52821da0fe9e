/*
 * Maps page numbers to owned pages in an open-addressing hash table with linear probing over a
 * power-of-two slot array. Insert and MoveFrom grow the array through Reserve before Place fills a
 * slot, and Delete and MoveFrom empty one through TakeSlot, which closes the gap so that probes
 * may stop at the first empty slot.
 */
#include "engine/storage/PageTable.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"

namespace {
constexpr size_t kFirstSlotCount = 16;
}

TNEVPageTable::~TNEVPageTable() { Clear(); }

// SIZE_MAX means not found. The count check also covers a table without slots, and the probe ends
// because Reserve keeps at least half the slots empty.
size_t TNEVPageTable::SlotOf(int32_t pageNo) const {
    if (FCount == 0) return SIZE_MAX;
    for (size_t i = Home(pageNo);; i = (i + 1) & FMask) {
        const TSlot& slot = FSlots[i];
        if (!slot.Page) return SIZE_MAX;
        if (slot.PageNo == pageNo) return i;
    }
}

void TNEVPageTable::Reserve() {
    // At most half full: 16 slots take 8 pages, and the ninth doubles them to 32, giving mask 31
    // and shift 27.
    if ((FCount + 1) * 2 <= FSlots.size()) return;
    const size_t size = FSlots.empty() ? kFirstSlotCount : FSlots.size() * 2;
    std::vector<TSlot> old(size);
    old.swap(FSlots);  // may throw before anything changed
    FMask = size - 1;
    uint32_t bits = 0;
    while ((size_t(1) << bits) < size) ++bits;
    FShift = 32 - bits;
    for (const TSlot& slot : old)
        if (slot.Page) Place(slot.Page);
}

void TNEVPageTable::Place(TNEVPage* page) {
    const int32_t pageNo = page->PageNo();
    size_t i = Home(pageNo);
    while (FSlots[i].Page) i = (i + 1) & FMask;
    // The slot keeps its own copy of the number, so a page must not be renumbered while it is in a
    // table.
    FSlots[i] = {page, pageNo};
}

TNEVPage* TNEVPageTable::TakeSlot(size_t i) {
    TNEVPage* taken = FSlots[i].Page;
    FSlots[i] = {};
    --FCount;
    // Backward shift: a page after the hole moves into it unless its home
    // lies cyclically after the hole (then it is already reachable).
    for (size_t j = (i + 1) & FMask; FSlots[j].Page; j = (j + 1) & FMask) {
        const size_t home = Home(FSlots[j].PageNo);
        // With 16 slots, a hole at 15 and a page in slot 0: home 14 moves it into the hole, home 0
        // leaves it.
        const bool reachableWithoutHole = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (reachableWithoutHole) continue;
        FSlots[i] = FSlots[j];
        FSlots[j] = {};
        i = j;
    }
    return taken;
}

TNEVPage* TNEVPageTable::Insert(std::unique_ptr<TNEVPage> page) {
    TNEVPage* raw = page.get();
    if (SlotOf(raw->PageNo()) != SIZE_MAX)
        NEVRaise(30476, "TSortedPageList.Insert - element already exists, key = %d", raw->PageNo());
    Reserve();
    // Ownership passes to the table only after the growth, so a throw before this still frees the
    // page.
    Place(page.release());
    ++FCount;
    raw->SetParentList(this);
    return raw;
}

// The caller receives ownership; ignoring the result frees the page.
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
        NEVRaise(30775, "TSortedPageList.Insert - element already exists, key = %d", pageNo);
    const size_t i = from.SlotOf(pageNo);
    if (i == SIZE_MAX)
        NEVRaise(30738, "TSortedPageList.Delete - element not found, key = %d, itemCount = %d", pageNo, from.Count());
    Reserve();  // before the page leaves `from`: a failed growth loses nothing
    TNEVPage* page = from.TakeSlot(i);
    Place(page);
    ++FCount;
    page->SetParentList(this);
    return page;
}

void TNEVPageTable::Clear() {
    // The table is emptied first, so that nothing finds a page being freed.
    std::vector<TSlot> slots;
    slots.swap(FSlots);
    FMask = 0;
    FShift = 32;
    FCount = 0;
    for (const TSlot& slot : slots) {
        TNEVPage* page = slot.Page;
        if (!page) continue;
        page->SetParentList(nullptr);
        delete page;
    }
}

// The pointers are a snapshot that owns nothing, so a caller can take pages out of the table while
// walking it.
std::vector<TNEVPage*> TNEVPageTable::SortedByPageNo() const {
    std::vector<TNEVPage*> pages;
    pages.reserve(FCount);
    for (const TSlot& slot : FSlots)
        if (slot.Page) pages.push_back(slot.Page);
    std::sort(pages.begin(), pages.end(), [](const TNEVPage* a, const TNEVPage* b) { return a->PageNo() < b->PageNo(); });
    return pages;
}
