#pragma once
// TNEVPage: one database page in memory, PageSize bytes (the 40-byte page
// header, then the page data), with the pin count and bookkeeping of the
// page manager. TNEVPageController: the base of the page-type classes of
// the storage layers, forwarding to its page. TNEVPageGuard: the RAII pin
// that releases a page with PutPage on every path.
//
// Invariants kept by the page manager:
// * a page object lives in exactly one table at a time: the shared table
//   (clean pages, or pinned pages not yet released by a changing session) or
//   the dirty table of one session;
// * a page is linked in the manager's LRU list exactly while it is an
//   unpinned clean page of the shared table;
// * UseCount is the number of GetPage/AddPage calls not yet matched by
//   PutPage; a page pinned by one session cannot be got by another.

#include <cstdint>
#include <vector>

#include "engine/storage/DiskFormat.h"

class TNEVPageManager;
class TNEVPageTable;
class TNEVPageLRUList;

// The table state under which a session last validated a page (multi-user).
struct TNEVPageTableStateInfo {
    int32_t TableState = 0;
    bool IsTableStateValueAssigned = false;
};

class TNEVPage {
public:
    explicit TNEVPage(TNEVPageManager* pageManager);
    ~TNEVPage();
    TNEVPage(const TNEVPage&) = delete;
    TNEVPage& operator=(const TNEVPage&) = delete;

    // A zero-filled owned buffer of PageSize bytes with a fresh header.
    void AllocPageBuffer();
    // The fresh header of a new page (see NEVInitPageHeader).
    void InitHeader();
    void FreeAndNilPageBuffer();
    // Grows the buffer to `newSize` bytes (20038 without a buffer, 20039
    // below the page size); a lent buffer is copied into an owned one.
    void EnlargePageBuffer(uint32_t newSize);
    // Multi-user re-synchronisation with the file (see the page manager).
    void Synchronize();

    // The table state stored for a session; false when none was assigned.
    bool GetTableState(int32_t sessionID, int32_t& tableState) const;
    void SetTableState(int32_t sessionID, int32_t tableState);

    TNEVPageManager* PageManager() const { return LPageManager; }
    int32_t PageNo() const { return FPageNo; }
    void SetPageNo(int32_t pageNo) { FPageNo = pageNo; }
    uint8_t* PageBuffer() const { return FPageBuffer; }
    bool OwnBuffer() const { return FOwnBuffer; }
    bool IsDirty() const { return FIsDirty; }
    void SetIsDirty(bool dirty) { FIsDirty = dirty; }
    int32_t UseCount() const { return FUseCount; }
    void SetUseCount(int32_t useCount) { FUseCount = useCount; }
    TNEVPageTable* ParentList() const { return FParentList; }
    void SetParentList(TNEVPageTable* list) { FParentList = list; }
    // The LRU list the page is linked in, or nullptr.
    TNEVPageLRUList* LRUList() const { return FLRUList; }
    // The page manager's use counter when the page was last released (0:
    // never); the LRU list is in ascending order of it.
    uint64_t LastUse() const { return FLastUse; }
    void SetLastUse(uint64_t lastUse) { FLastUse = lastUse; }
    int32_t SessionID() const { return FSessionID; }
    void SetSessionID(int32_t sessionID) { FSessionID = sessionID; }
    bool Reloaded() const { return FReloaded; }
    void SetReloaded(bool reloaded) { FReloaded = reloaded; }
    bool EncryptionEnabled() const { return FEncryptionEnabled; }
    void SetEncryptionEnabled(bool enabled) { FEncryptionEnabled = enabled; }

    TNEVDiskPageHeader* PageHeader() const { return reinterpret_cast<TNEVDiskPageHeader*>(FPageBuffer); }
    uint16_t PageHeaderSize() const { return kNEVPageHeaderSize; }
    uint8_t* PageData() const { return FPageBuffer + kNEVPageHeaderSize; }
    uint16_t PageDataSize() const;
    uint16_t PageSize() const;

private:
    TNEVPageManager* LPageManager;
    int32_t FPageNo = -1;
    uint8_t* FPageBuffer = nullptr;
    uint32_t FBufferSize = 0;
    bool FOwnBuffer = true;
    bool FIsDirty = false;
    int32_t FUseCount = 0;
    TNEVPageTable* FParentList = nullptr;
    // Links of TNEVPageLRUList, which alone changes them.
    friend class TNEVPageLRUList;
    TNEVPageLRUList* FLRUList = nullptr;
    TNEVPage* FLRUPrev = nullptr;
    TNEVPage* FLRUNext = nullptr;
    uint64_t FLastUse = 0;
    int32_t FSessionID = -1;
    bool FReloaded = false;
    bool FEncryptionEnabled = true;
    std::vector<TNEVPageTableStateInfo> FTableStates;  // index: SessionID + 2
};

class TNEVPageController {
public:
    explicit TNEVPageController(TNEVPage* page) : LPage(page) {}
    virtual ~TNEVPageController() = default;

    TNEVPage* Page() const { return LPage; }
    int32_t PageNo() const { return LPage->PageNo(); }
    uint16_t PageSize() const { return LPage->PageSize(); }
    uint8_t* PageBuffer() const { return LPage->PageBuffer(); }
    bool OwnBuffer() const { return LPage->OwnBuffer(); }
    bool IsDirty() const { return LPage->IsDirty(); }
    void SetIsDirty(bool dirty) { LPage->SetIsDirty(dirty); }
    int32_t UseCount() const { return LPage->UseCount(); }
    TNEVPageManager* PageManager() const { return LPage->PageManager(); }
    uint8_t* PageData() const { return LPage->PageData(); }
    uint16_t PageDataSize() const { return LPage->PageDataSize(); }
    void EnlargePageBuffer(uint32_t newSize) { LPage->EnlargePageBuffer(newSize); }

protected:
    TNEVPage* LPage;
};

// Holds one pin of a page and releases it (PutPage) when it goes out of
// scope, on every path. Moveable, not copyable.
class TNEVPageGuard {
public:
    TNEVPageGuard() = default;
    TNEVPageGuard(TNEVPageManager& pageManager, TNEVPage* page) : LPageManager(&pageManager), LPage(page) {}
    TNEVPageGuard(TNEVPageGuard&& other) noexcept;
    TNEVPageGuard& operator=(TNEVPageGuard&& other) noexcept;
    TNEVPageGuard(const TNEVPageGuard&) = delete;
    TNEVPageGuard& operator=(const TNEVPageGuard&) = delete;
    ~TNEVPageGuard();

    TNEVPage* get() const { return LPage; }
    TNEVPage* operator->() const { return LPage; }
    TNEVPage& operator*() const { return *LPage; }
    explicit operator bool() const { return LPage != nullptr; }

    // Marks the page changed (the caller changed its buffer).
    void MarkDirty() { LPage->SetIsDirty(true); }
    // PutPage now; the guard is empty afterwards. Errors propagate.
    void Release();

private:
    TNEVPageManager* LPageManager = nullptr;
    TNEVPage* LPage = nullptr;
};
