/*
 * Manages a page's buffer, the table states stored per session, and the guard that gives a pin
 * back. New buffers come from the page manager's spares first and from the memory manager second,
 * and released ones are offered back in the same order. FBufferSize and FOwnBuffer decide how a
 * buffer is released, so they must change together with FPageBuffer.
 */
#include "engine/storage/Page.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "engine/storage/PageLRUList.h"
#include "engine/storage/PageManager.h"

TNEVPage::TNEVPage(TNEVPageManager* pageManager) : LPageManager(pageManager) {}

TNEVPage::~TNEVPage() {
    // Without this the LRU list would keep a pointer to a destroyed page.
    if (FLRUList) FLRUList->Remove(this);
    FreeAndNilPageBuffer();
}

uint16_t TNEVPage::PageSize() const { return LPageManager->PageSize(); }

uint16_t TNEVPage::PageDataSize() const { return uint16_t(LPageManager->PageSize() - kNEVPageHeaderSize); }

void TNEVPage::AllocPageBuffer() {
    FreeAndNilPageBuffer();
    if (uint8_t* spare = LPageManager->SpareBuffers().Take(PageSize())) {
        // A spare may still hold the bytes of the page that used it before.
        std::memset(spare, 0, PageSize());
        FPageBuffer = spare;
    } else {
        FPageBuffer = static_cast<uint8_t*>(NEVMemoryManager().AllocMem(PageSize()));
    }
    FBufferSize = PageSize();
    FOwnBuffer = true;
    InitHeader();
}

void TNEVPage::InitHeader() { NEVInitPageHeader(*PageHeader()); }

void TNEVPage::FreeAndNilPageBuffer() {
    // A page-sized buffer goes back to the manager's spares when they have room.
    const bool kept = FPageBuffer && FOwnBuffer && FBufferSize == PageSize() &&
                      LPageManager->SpareBuffers().Keep(FPageBuffer, FBufferSize);
    // A lent buffer is neither kept nor freed here, only forgotten below. An enlarged one, say
    // 8192 bytes with a page size of 4096, fails the size test above and is freed.
    if (FPageBuffer && FOwnBuffer && !kept) {
        try {
            NEVMemoryManager().FreeAndNillMem(FPageBuffer);
        } catch (...) {
            // A guard failure was reported by the manager's own checks
            // elsewhere; a page being dropped cannot do more about it.
        }
    }
    FPageBuffer = nullptr;
    FBufferSize = 0;
    FOwnBuffer = true;
}

// The buffer may move, so pointers taken earlier from PageBuffer, PageHeader or PageData must be
// fetched again afterwards.
void TNEVPage::EnlargePageBuffer(uint32_t newSize) {
    if (!FPageBuffer) NEVRaise(20038, "Invalid page buffer. Buffer is Nil");
    if (newSize < PageSize()) NEVRaise(20039, "Invalid page modification");
    if (FOwnBuffer) {
        NEVMemoryManager().ReallocMemAndClearTail(FPageBuffer, newSize);
    } else {
        auto* owned = static_cast<uint8_t*>(NEVMemoryManager().AllocMem(newSize));
        // Copies no more than both buffers can hold. The lent buffer is not freed, since the page
        // does not own it.
        std::memcpy(owned, FPageBuffer, std::min<uint32_t>(FBufferSize, newSize));
        FPageBuffer = owned;
        FOwnBuffer = true;
    }
    FBufferSize = newSize;
}

void TNEVPage::Synchronize() { LPageManager->SynchronizePage(this); }

bool TNEVPage::GetTableState(int32_t sessionID, int32_t& tableState) const {
    // Session -2 maps to slot 0 and session -1 to slot 1. The 64-bit sum keeps the largest session
    // ids from overflowing.
    const int64_t index = int64_t(sessionID) + 2;
    if (index < 0 || index >= int64_t(FTableStates.size()) || !FTableStates[size_t(index)].IsTableStateValueAssigned)
        return false;
    tableState = FTableStates[size_t(index)].TableState;
    return true;
}

void TNEVPage::SetTableState(int32_t sessionID, int32_t tableState) {
    const int64_t index = int64_t(sessionID) + 2;
    if (index < 0) return;
    // Growing leaves the slots in between unassigned: a first call for session 5 makes eight
    // entries, and GetTableState still returns false for the other seven. Ids below -2 were
    // ignored above.
    if (index >= int64_t(FTableStates.size())) FTableStates.resize(size_t(index) + 1);
    FTableStates[size_t(index)] = {tableState, true};
}

TNEVPageGuard::TNEVPageGuard(TNEVPageGuard&& other) noexcept
    : LPageManager(std::exchange(other.LPageManager, nullptr)), LPage(std::exchange(other.LPage, nullptr)) {}

TNEVPageGuard& TNEVPageGuard::operator=(TNEVPageGuard&& other) noexcept {
    if (this != &other) {
        // The pin held so far is given back before the other one is taken over. Errors stop here
        // because an exception leaving a noexcept function ends the process.
        if (LPage) {
            try {
                Release();
            } catch (...) {
            }
        }
        LPageManager = std::exchange(other.LPageManager, nullptr);
        LPage = std::exchange(other.LPage, nullptr);
    }
    return *this;
}

TNEVPageGuard::~TNEVPageGuard() {
    if (!LPage) return;
    try {
        Release();
    } catch (...) {
        // PutPage only fails on a broken list invariant; a destructor that
        // runs while another error unwinds must not replace that error.
    }
}

void TNEVPageGuard::Release() {
    if (!LPage) return;
    // The guard is emptied before PutPage runs, so if that raises, the destructor does not release
    // the same pin a second time.
    TNEVPage* page = std::exchange(LPage, nullptr);
    LPageManager->PutPage(page);
}
