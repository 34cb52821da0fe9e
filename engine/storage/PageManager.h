#pragma once
// TNEVPageManager: the page cache and the per-session page changes.
//
// Pages are handed out pinned (GetPage, AddPage) and released with PutPage;
// TNEVPageGuard does the release on every path. The changes of a session stay
// private to it until it commits (ApplyChanges) or rolls back (CancelChanges):
//
//   AddPage     number taken from the free-space map at once; the page is
//               dirty in the session's table and noted in AddedPageNumbers
//   GetPage     the session's dirty copy if it has one, else the shared copy
//               (read from the file when not cached)
//   PutPage     unpin; a page left dirty moves from the shared table to the
//               dirty table of the session that got it; a page left clean
//               becomes the most recently used evictable page
//   RemovePage  queued in RemovedPageNumbers until commit
//   commit      the dirty pages are sorted once and written in page-number
//               order; written pages stay cached as clean shared pages,
//               placed in the eviction order by when they were last used
//
// The cache: FSharedPages finds a page by number in constant time;
// FEvictable links exactly its unpinned clean pages, least recently used
// first (a commit links the pages it wrote by their last use). The oldest
// evictable pages are freed while the pages held (shared and dirty) exceed
// the capacity, down to no fewer than a floor of evictable pages (the
// smaller of kMinCleanBytes and half the capacity); dirty pages are never
// freed before their commit and pinned pages never. So the cache holds at
// most the larger of its capacity and what the sessions have pinned or
// changed plus the floor. Each
// session counts its pinned pages, so a commit checks for pins in constant
// time.
//
// Invariants: a page object is in exactly one table (FSharedPages or one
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
#include "engine/storage/PageLRUList.h"
#include "engine/storage/PageTable.h"

class TNEVStream;
class TNEVPageClaims;

// Page buffers of pages that were freed, kept for the next page: a
// conversion reads and frees a page for nearly every cache miss, and a kept
// buffer spares the allocator and its lock each time. Holds at most
// kMaxBuffers buffers of one size (the page size); frees them when it goes.
class TNEVSparePageBuffers {
public:
    static constexpr size_t kMaxBuffers = 64;

    TNEVSparePageBuffers() = default;
    TNEVSparePageBuffers(const TNEVSparePageBuffers&) = delete;
    TNEVSparePageBuffers& operator=(const TNEVSparePageBuffers&) = delete;
    ~TNEVSparePageBuffers() { Clear(); }

    // A kept buffer of `size` bytes (its contents undefined), or nullptr.
    uint8_t* Take(uint32_t size);
    // Keeps a buffer of NEVMemoryManager's; false (the caller frees it) when
    // it has another size than the kept ones or the spares are full.
    bool Keep(uint8_t* buffer, uint32_t size);
    void Clear();
    size_t Count() const { return FBuffers.size(); }

private:
    std::vector<uint8_t*> FBuffers;
    uint32_t FSize = 0;
};

inline constexpr int32_t kNEVSystemSessionID = -2;
inline constexpr int32_t kNEVInvalidSessionID = -1;

struct TNEVSessionPageInfo {
    int32_t SessionID = kNEVInvalidSessionID;
    TNEVPageTable DirtyPages;
    // Pages this session holds pinned, in either table.
    int32_t PinnedPageCount = 0;
    std::vector<int32_t> AddedPageNumbers;
    std::vector<int32_t> RemovedPageNumbers;
};

class TNEVPageManager {
public:
    // The cache holds at most this many bytes of pages, and at most one page
    // per 64 KiB of free memory. A conversion inserts each record into the
    // table's record and BLOB pages and into every index; the pages on the
    // paths of those inserts are its working set, and a cache smaller than
    // that re-reads, for every record, pages the same run has just written.
    // 8 MiB (2048 pages of 4 KiB) holds the inner index pages and the
    // growing right edges of every index of a game database of some million
    // records; a larger cache was measured to buy no time (a conversion's
    // time goes into its writes) and only memory. The bound keeps a
    // conversion's memory flat as the file grows.
    static constexpr uint64_t kCacheBytes = 8u << 20;
    static constexpr uint64_t kCacheBytesPerPage = 65536;
    // While the pages that cannot be freed (a batch's changes, pins) fill
    // the capacity, clean pages keep at least this much of it (or half the
    // capacity when that is less): the inner pages of every index and the
    // right edges the next records go to, some hundreds of pages at a
    // million games, so that a large batch does not read them again for
    // every record.
    static constexpr uint64_t kMinCleanBytes = 4u << 20;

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
    // Writes `count` pages with consecutive page numbers (pages[i] has the
    // number of pages[0] plus i); all of them or, on a failure, an unknown
    // part. The base writes them one by one.
    virtual void InternalWritePages(TNEVPage* const* pages, size_t count);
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

    // Frees every cached page and session entry.
    void ClearCache();

    uint16_t PageSize() const { return FPageSize; }
    uint16_t PageHeaderSize() const { return FPageHeaderSize; }
    uint16_t PageDataSize() const { return FPageDataSize; }
    bool MultiUser() const { return FMultiUser; }
    // Counts the events after which a page a caller remembers may no longer
    // hold what it held for that caller: a page removed, a session's changes
    // cancelled, the cache cleared. A page remembered at one count is worth
    // trying again only while the count stays (and only in a file no other
    // process writes).
    uint64_t ShapeGeneration() const { return FShapeGeneration; }
    bool IgnoreCRCErrors() const { return FIgnoreCRCErrors; }
    void SetIgnoreCRCErrors(bool ignore) { FIgnoreCRCErrors = ignore; }
    // Capacity in pages: the byte budget over the page size, unless set.
    int32_t CacheCapacity() const;
    // A byte budget other than kCacheBytes, bounded by free memory as that
    // one is. A caller that keeps large batches of changes uncommitted gives
    // the cache room for them and for the clean pages around them.
    void SetCacheBytes(uint64_t bytes);
    void SetCacheCapacity(int32_t capacity) { FFixedCacheCapacity = capacity; }
    // The capacity in pages of every manager created from now on (0: the
    // byte budget). Tests use it to run whole conversions on a tiny cache.
    static void SetDefaultCacheCapacity(int32_t capacity);
    // Pages held now: shared and uncommitted.
    int32_t CachedPageCount() const;
    // Bytes of the pages the session has changed and not committed (its
    // dirty table, at the page size each); 0 for an unknown session.
    uint64_t UncommittedBytes(int32_t sessionID) const;
    const TNEVPageTable& SharedPages() const { return FSharedPages; }
    const TNEVPageLRUList& EvictablePages() const { return FEvictable; }
    // The session's entry, or nullptr.
    const TNEVSessionPageInfo* Session(int32_t sessionID) const;
    TNEVSparePageBuffers& SpareBuffers() { return FSpareBuffers; }
    // While set, every page fetched is claimed there (a structural check's
    // page accounting); null otherwise.
    TNEVPageClaims* PageClaims() const { return FPageClaims; }
    void SetPageClaims(TNEVPageClaims* claims) { FPageClaims = claims; }

protected:
    TNEVSessionPageInfo* FindSession(int32_t sessionID) const;
    TNEVSessionPageInfo& FindOrCreateSession(int32_t sessionID);
    static bool HasChanges(const TNEVSessionPageInfo& info);
    // Pin bookkeeping: one more or one fewer user of the page.
    void Pin(TNEVSessionPageInfo& session, TNEVPage* page);
    void Unpin(TNEVPage* page);
    // Frees a shared page that is not pinned (nothing for a pinned one).
    void DropSharedPage(int32_t pageNo);
    // 20152 / 20086 when a page of the session is still pinned.
    void CheckNoPinnedPages(const TNEVSessionPageInfo& info) const;
    // Pages of consecutive numbers that one commit writes with one call of
    // InternalWritePages at most.
    static constexpr size_t kMaxPagesPerWrite = 32;
    // Commit steps: release the removed pages, then write the dirty pages.
    void ReleaseRemovedPages(TNEVSessionPageInfo& info);
    void WriteDirtyPages(TNEVSessionPageInfo& info);
    // A written page becomes a clean shared page (not yet evictable: see
    // LinkWrittenPages); nullptr when another session's pinned copy made it
    // stale and it was freed.
    TNEVPage* KeepWrittenPage(TNEVPageTable& dirtyPages, int32_t pageNo);
    // Makes written pages evictable, each placed by its last use; empties
    // the list.
    void LinkWrittenPages(std::vector<TNEVPage*>& written);
    // Frees evictable pages, least recently used first, while the pages held
    // exceed the capacity (keeping at least kMinCleanBytes, or half the
    // capacity, of them).
    void TrimSharedPages();
    void SetPageGeometry(uint16_t pageSize);

    // Declared before every table of pages, so that it outlives them: a page
    // freed hands its buffer back here.
    TNEVSparePageBuffers FSpareBuffers;
    uint64_t FCacheBytes;
    int32_t FFixedCacheCapacity = 0;  // 0: from FCacheBytes
    // FEvictable is declared after FSharedPages so that it is destroyed first.
    TNEVPageTable FSharedPages;
    TNEVPageLRUList FEvictable;
    // The written pages of the commit under way (reused).
    std::vector<TNEVPage*> FWrittenPages;
    // Counts page releases; a page's LastUse is its value at the page's last
    // release.
    uint64_t FUseCounter = 0;
    uint64_t FShapeGeneration = 0;
    std::vector<std::unique_ptr<TNEVSessionPageInfo>> FSessions;
    uint16_t FPageSize = 0;
    uint16_t FPageHeaderSize = kNEVPageHeaderSize;
    uint16_t FPageDataSize = 0;
    bool FMultiUser = false;
    bool FIgnoreCRCErrors = false;
    TNEVPageClaims* FPageClaims = nullptr;
};
