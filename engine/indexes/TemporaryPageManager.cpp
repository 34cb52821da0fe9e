/*
 * Backs a page manager with memory slots indexed by page number. Adding a page reserves a number
 * and gives the page its buffer, writing copies that buffer into the slot, and reading copies it
 * back.
 */
#include "engine/indexes/TemporaryPageManager.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"

TNEVTemporaryPageManager::TNEVTemporaryPageManager(uint16_t pageSize) {
    if (pageSize <= kNEVPageHeaderSize) NEVRaise(20276, "Invalid page size: %d", int(pageSize));
    SetPageGeometry(pageSize);
    FStore.resize(1);  // page 0: never handed out
}

TNEVTemporaryPageManager::~TNEVTemporaryPageManager() = default;

// Freed numbers count too: pages 1 to 3 with 2 removed still give 4.
int32_t TNEVTemporaryPageManager::GetPageCount() { return int32_t(FStore.size()); }

void TNEVTemporaryPageManager::InternalAddPage(TNEVPage* page) {
    int32_t pageNo;
    if (!FFreePages.empty()) {
        // The set is ordered, so with 2 and 5 free the page gets 2.
        pageNo = *FFreePages.begin();
        FFreePages.erase(FFreePages.begin());
    } else {
        pageNo = int32_t(FStore.size());
        FStore.emplace_back();
    }
    page->SetPageNo(pageNo);
    page->AllocPageBuffer();
}

void TNEVTemporaryPageManager::InternalRemovePage(int32_t pageNo) {
    // The check for free numbers stops a page from being removed twice.
    if (pageNo <= 0 || pageNo >= int32_t(FStore.size()) || FFreePages.count(pageNo))
        NEVRaise(20277, "Invalid page number: %d", pageNo);
    FStore[size_t(pageNo)].reset();
    FFreePages.insert(pageNo);
}

bool TNEVTemporaryPageManager::InternalReadPage(TNEVPage* page) {
    const int32_t pageNo = page->PageNo();
    // An added page that has not been written has an empty slot, so reading it gives false.
    if (pageNo <= 0 || pageNo >= int32_t(FStore.size()) || !FStore[size_t(pageNo)]) return false;
    if (!page->PageBuffer()) page->AllocPageBuffer();
    std::memcpy(page->PageBuffer(), FStore[size_t(pageNo)].get(), PageSize());
    page->SetReloaded(true);
    return true;
}

void TNEVTemporaryPageManager::InternalWritePage(TNEVPage* page) {
    const int32_t pageNo = page->PageNo();
    if (pageNo <= 0 || pageNo >= int32_t(FStore.size()) || FFreePages.count(pageNo))
        NEVRaise(20278, "Invalid page number: %d", pageNo);
    auto& slot = FStore[size_t(pageNo)];
    // The slot is allocated at the first write and reused by later ones.
    if (!slot) slot = std::make_unique<uint8_t[]>(PageSize());
    std::memcpy(slot.get(), page->PageBuffer(), PageSize());
}
