#pragma once
// TNEVPageManager: the page cache and the per-session page changes.
//
// Pages are handed out pinned (GetPage, AddPage) and released with PutPage;
// TNEVPageGuard does the release on every path. The changes of a session stay
// private to it until it commits (ApplyChanges) or rolls back (CancelChanges):
//
//   AddPage     number taken from the free-space map at once; the page is
//               dirty in the session's list and noted in AddedPageNumbers
//   GetPage     the session's dirty copy if it has one, else the shared copy
//               (read from the file when not cached)
//   PutPage     unpin; a page left dirty moves from the shared list to the
//               dirty list of the session that got it; the shared list is
//               then trimmed to FCacheCapacity unpinned clean pages (LRU)
//   RemovePage  queued in RemovedPageNumbers until commit
//
// Invariants: a page object is in exactly one list (FSharedPages or one
// session's DirtyPages); a page pinned by one session cannot be got by
// another (20090); commit refuses pinned pages (20152, 20086).
//
// Session ids: -2 is the engine's system session, -1 is invalid; in
// single-user mode every session of the process is 0.
//
// Not thread-safe: every call comes in under the database data lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/Page.h"
#include "engine/storage/SortedPageList.h"

class TNEVStream;
class TNEVPageClaims;

inline constexpr int32_t kNEVSystemSessionID = -2;
inline constexpr int32_t kNEVInvalidSessionID = -1;

struct TNEVSessionPageInfo {
    int32_t SessionID = kNEVInvalidSessionID;
    TNEVSortedPageList DirtyPages;
    std::vector<int32_t> AddedPageNumbers;
    std::vector<int32_t> RemovedPageNumbers;
};

class TNEVPageManager {
public:
    // At most this many clean pages are cached, and at most one per 64 KiB of
    // free memory.
    static constexpr int32_t kMaxCacheCapacity = 1000;
    static constexpr uint64_t kCacheBytesPerPage = 65536;

    TNEVPageManager();
    virtual ~TNEVPageManager();
    TNEVPageManager(const TNEVPageManager&) = delete;
    TNEVPageManager& operator=(const TNEVPageManager&) = delete;

    // Virtual operations, in slot order.
    virtual int32_t GetPageCount() = 0;
    virtual bool PageIsCurrent(int32_t sessionID, TNEVPage* page);
    virtual void NotePageCurrent(int32_t sessionID, TNEVPage* page);
    virtual void LoadFromStream(TNEVStream& stream);
    virtual void SaveToStream(TNEVStream& stream);
    virtual void InternalAddPage(TNEVPage* page) = 0;
    virtual void InternalRemovePage(int32_t pageNo) = 0;
    virtual bool InternalReadPage(TNEVPage* page) = 0;
    virtual void InternalWritePage(TNEVPage* page) = 0;
    virtual void RemovePage(int32_t sessionID, int32_t pageNo);
    virtual TNEVPage* GetPage(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed, uint16_t pageType);
    virtual void ApplyChanges(int32_t sessionID);

    TNEVPage* AddPage(int32_t sessionID, uint16_t pageType);
    void PutPage(TNEVPage* page);
    void CancelChanges(int32_t sessionID);

    // Pinned pages with their release attached.
    TNEVPageGuard GetPageGuarded(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed, uint16_t pageType) {
        return TNEVPageGuard(*this, GetPage(sessionID, pageNo, synchronizeAllowed, pageType));
    }
    TNEVPageGuard AddPageGuarded(int32_t sessionID, uint16_t pageType) {
        return TNEVPageGuard(*this, AddPage(sessionID, pageType));
    }

    // Multi-user re-synchronisation of a cached page with the file (nothing
    // in the base).
    virtual void SynchronizePage(TNEVPage* page);

    // Raises 20097 when a session still has uncommitted pages; the owner
    // calls it before freeing the manager (a destructor cannot raise).
    void CheckNoUncommittedPages() const;
    // Frees every cached page and session entry.
    void ClearCache();

    uint16_t PageSize() const { return FPageSize; }
    uint16_t PageHeaderSize() const { return FPageHeaderSize; }
    uint16_t PageDataSize() const { return FPageDataSize; }
    bool MultiUser() const { return FMultiUser; }
    bool IgnoreCRCErrors() const { return FIgnoreCRCErrors; }
    void SetIgnoreCRCErrors(bool ignore) { FIgnoreCRCErrors = ignore; }
    int32_t CacheCapacity() const { return FCacheCapacity; }
    void SetCacheCapacity(int32_t capacity) { FCacheCapacity = capacity; }
    const TNEVSortedPageList& SharedPages() const { return FSharedPages; }
    // The session's entry, or nullptr.
    const TNEVSessionPageInfo* Session(int32_t sessionID) const;
    // While set, every page fetched is claimed there (a structural check's
    // page accounting); null otherwise.
    TNEVPageClaims* PageClaims() const { return FPageClaims; }
    void SetPageClaims(TNEVPageClaims* claims) { FPageClaims = claims; }

protected:
    TNEVSessionPageInfo* FindSession(int32_t sessionID) const;
    TNEVSessionPageInfo& FindOrCreateSession(int32_t sessionID);
    static bool HasChanges(const TNEVSessionPageInfo& info);
    // 20152 / 20086 when a page of the session is still pinned.
    void CheckNoPinnedPages(const TNEVSessionPageInfo& info) const;
    // Commit steps: release the removed pages, then write the dirty pages.
    void ReleaseRemovedPages(TNEVSessionPageInfo& info);
    void WriteDirtyPages(TNEVSessionPageInfo& info);
    // Keeps written pages as clean shared pages while there is room.
    void KeepWrittenPages(std::vector<std::unique_ptr<TNEVPage>> written);
    // Frees unpinned clean shared pages, least recently used first, until the
    // shared list holds no more than FCacheCapacity pages.
    void TrimSharedPages();
    void SetPageGeometry(uint16_t pageSize);

    int32_t FCacheCapacity;
    TNEVSortedPageList FSharedPages;
    std::vector<std::unique_ptr<TNEVSessionPageInfo>> FSessions;
    uint16_t FPageSize = 0;
    uint16_t FPageHeaderSize = kNEVPageHeaderSize;
    uint16_t FPageDataSize = 0;
    bool FMultiUser = false;
    bool FIgnoreCRCErrors = false;
    TNEVPageClaims* FPageClaims = nullptr;
};
