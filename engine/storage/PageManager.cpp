#include "engine/storage/PageManager.h"

#include "engine/storage/PageClaims.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "platform/SystemInfo.h"

namespace {
int32_t gDefaultCacheCapacity = 0;
}

uint8_t* TNEVSparePageBuffers::Take(uint32_t size) {
    if (FBuffers.empty() || size != FSize) return nullptr;
    uint8_t* buffer = FBuffers.back();
    FBuffers.pop_back();
    return buffer;
}

bool TNEVSparePageBuffers::Keep(uint8_t* buffer, uint32_t size) {
    if (FBuffers.empty()) FSize = size;
    if (size != FSize || FBuffers.size() >= kMaxBuffers) return false;
    if (FBuffers.capacity() == 0) FBuffers.reserve(kMaxBuffers);
    FBuffers.push_back(buffer);
    return true;
}

void TNEVSparePageBuffers::Clear() {
    for (uint8_t* buffer : FBuffers) {
        void* p = buffer;
        try {
            NEVMemoryManager().FreeAndNillMem(p);
        } catch (...) {
            // A guard failure is reported by the manager's own checks; the
            // remaining buffers are freed all the same.
        }
    }
    FBuffers.clear();
}

void TNEVPageManager::SetDefaultCacheCapacity(int32_t capacity) { gDefaultCacheCapacity = capacity; }

TNEVPageManager::TNEVPageManager() : FFixedCacheCapacity(gDefaultCacheCapacity) { SetCacheBytes(kCacheBytes); }

void TNEVPageManager::SetCacheBytes(uint64_t bytes) {
    const uint64_t byMemory = NEVMemoryManager().GetFreeMemorySize() / kCacheBytesPerPage * kNEVDefaultPageSize;
    FCacheBytes = std::min(bytes, byMemory);
}

// Members go in reverse order of declaration: the sessions with their dirty pages, then
// FEvictable, then the shared pages. Nothing is written.
TNEVPageManager::~TNEVPageManager() = default;

// The page size must exceed the header size, or the data size wraps around in 16 bits.
void TNEVPageManager::SetPageGeometry(uint16_t pageSize) {
    FPageSize = pageSize;
    FPageHeaderSize = kNEVPageHeaderSize;
    FPageDataSize = uint16_t(pageSize - kNEVPageHeaderSize);
}

int32_t TNEVPageManager::CacheCapacity() const {
    if (FFixedCacheCapacity > 0) return FFixedCacheCapacity;
    // Before SetPageGeometry the page size is 0, so the default stands in and avoids a division by
    // zero.
    const uint64_t pageSize = FPageSize ? FPageSize : kNEVDefaultPageSize;
    return int32_t(std::max<uint64_t>(1, FCacheBytes / pageSize));
}

int32_t TNEVPageManager::CachedPageCount() const {
    int32_t count = FSharedPages.Count();
    for (const auto& info : FSessions) count += info->DirtyPages.Count();
    return count;
}

uint64_t TNEVPageManager::UncommittedBytes(int32_t sessionID) const {
    const TNEVSessionPageInfo* info = FindSession(sessionID);
    return info ? uint64_t(info->DirtyPages.Count()) * FPageSize : 0;
}

// Since the base always answers false, GetPage synchronizes a cached shared page on every fetch
// that allows it.
bool TNEVPageManager::PageIsCurrent(int32_t, TNEVPage*) { return false; }
void TNEVPageManager::NotePageCurrent(int32_t, TNEVPage*) {}
void TNEVPageManager::LoadFromStream(TNEVStream&) {}
void TNEVPageManager::SaveToStream(TNEVStream&) {}
void TNEVPageManager::SynchronizePage(TNEVPage*) {}

TNEVSessionPageInfo* TNEVPageManager::FindSession(int32_t sessionID) const {
    for (const auto& info : FSessions)
        if (info->SessionID == sessionID) return info.get();
    return nullptr;
}

const TNEVSessionPageInfo* TNEVPageManager::Session(int32_t sessionID) const { return FindSession(sessionID); }

// The entries are held by pointer, so the returned reference survives the growth of FSessions; it
// ends with ClearCache.
TNEVSessionPageInfo& TNEVPageManager::FindOrCreateSession(int32_t sessionID) {
    if (sessionID == kNEVInvalidSessionID) NEVRaise(20186, "Invalid Session ID");
    if (TNEVSessionPageInfo* info = FindSession(sessionID)) return *info;
    auto info = std::make_unique<TNEVSessionPageInfo>();
    info->SessionID = sessionID;
    FSessions.push_back(std::move(info));
    return *FSessions.back();
}

// Only the first pin counts in PinnedPageCount, which counts pages and not pins: two GetPage calls
// for one page give use count 2 but one pinned page. The session number stays on the page after
// the last unpin, and PutPage relies on it.
void TNEVPageManager::Pin(TNEVSessionPageInfo& session, TNEVPage* page) {
    if (page->UseCount() == 0) {
        FEvictable.Remove(page);  // a pinned page is never freed
        ++session.PinnedPageCount;
    }
    page->SetSessionID(session.SessionID);
    page->SetUseCount(page->UseCount() + 1);
}

void TNEVPageManager::Unpin(TNEVPage* page) {
    if (page->UseCount() <= 0) return;
    page->SetUseCount(page->UseCount() - 1);
    if (page->UseCount() > 0) return;
    page->SetLastUse(++FUseCounter);
    if (TNEVSessionPageInfo* session = FindSession(page->SessionID()); session && session->PinnedPageCount > 0)
        --session->PinnedPageCount;
}

TNEVPage* TNEVPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed, uint16_t pageType) {
    TNEVSessionPageInfo& session = FindOrCreateSession(sessionID);
    TNEVPage* page = session.DirtyPages.Find(pageNo);
    if (!page) {
        page = FSharedPages.Find(pageNo);
        if (page) {
            // Refused before a re-read could change the buffer under its user.
            if (page->UseCount() > 0 && page->SessionID() != sessionID)
                NEVRaise(20090, "Page is used by other session");
            if (synchronizeAllowed && !PageIsCurrent(sessionID, page)) {
                page->Synchronize();
                NotePageCurrent(sessionID, page);
            }
        } else {
            auto fresh = std::make_unique<TNEVPage>(this);
            fresh->SetPageNo(pageNo);
            // A page that cannot be read whole (past the file's end, a bad
            // checksum) or is not of the type its reference says: damage.
            if (!InternalReadPage(fresh.get()))
                NEVRaiseKind(platform::ErrorKind::Damaged, 20299, "Error reading database file page. Page No: %d, type %d",
                             pageNo, int(pageType));
            const uint16_t found = fresh->PageHeader()->PageType;
            if (!FIgnoreCRCErrors && pageType != kNEVAnyPageType && found != pageType)
                NEVRaiseKind(platform::ErrorKind::Damaged, 20153,
                             "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                             int(pageType), int(found));
            page = FSharedPages.Insert(std::move(fresh));
            NotePageCurrent(sessionID, page);
        }
    }
    if (page->UseCount() > 0 && page->SessionID() != sessionID) NEVRaise(30731, "Page is used by other session");
    Pin(session, page);
    TrimSharedPages();  // room for a page read or pinned anew
    if (FPageClaims) FPageClaims->Note(pageNo);
    return page;
}

TNEVPage* TNEVPageManager::AddPage(int32_t sessionID, uint16_t pageType) {
    TNEVSessionPageInfo& session = FindOrCreateSession(sessionID);
    auto fresh = std::make_unique<TNEVPage>(this);
    InternalAddPage(fresh.get());
    const int32_t pageNo = fresh->PageNo();
    if (pageNo == -1) NEVRaise(20064, "Invalid page number");
    // Dirty from birth and placed straight in the session's table, so the page is written at
    // commit even if the caller changes nothing more.
    fresh->SetIsDirty(true);
    fresh->SetReloaded(false);
    fresh->PageHeader()->PageType = pageType;
    fresh->PageHeader()->State = int32_t(platform::RandomNumber(uint32_t(kNEVMaxInitialPageState) + 1));
    DropSharedPage(pageNo);  // a stale copy of a page freed earlier
    TNEVPage* page = session.DirtyPages.Insert(std::move(fresh));
    Pin(session, page);
    session.AddedPageNumbers.push_back(pageNo);
    TrimSharedPages();
    return page;
}

// After this call the caller must not use the pointer: an unpinned clean page may be freed by the
// trim right away.
void TNEVPageManager::PutPage(TNEVPage* page) {
    if (!page) return;
    Unpin(page);
    if (page->UseCount() == 0) page->SetReloaded(false);
    // A page in a session's dirty table stays there until commit or rollback.
    if (page->ParentList() != &FSharedPages) return;
    if (page->UseCount() == 0) {
        if (page->IsDirty()) {
            TNEVSessionPageInfo& session = FindOrCreateSession(page->SessionID());
            // No trim is needed here, because the move changes neither the number of pages held
            // nor the evictable ones.
            session.DirtyPages.MoveFrom(FSharedPages, page->PageNo());
            return;
        }
        FEvictable.Touch(page);
    }
    TrimSharedPages();
}

void TNEVPageManager::TrimSharedPages() {
    // The pages that cannot be freed (pinned, or changed and not committed)
    // take their room from the capacity first, down to the floor of clean
    // pages: a large batch of uncommitted changes must not leave its own
    // inner index pages to be read again for every record.
    const int32_t capacity = CacheCapacity();
    const int32_t fixed = CachedPageCount() - FEvictable.Count();
    const uint64_t pageSize = FPageSize ? FPageSize : kNEVDefaultPageSize;
    const int32_t cleanFloor = std::min(capacity / 2, int32_t(kMinCleanBytes / pageSize));
    const int32_t keep = std::max(capacity - fixed, cleanFloor);
    while (FEvictable.Count() > keep) {
        const int32_t pageNo = FEvictable.Oldest()->PageNo();
        FEvictable.Remove(FEvictable.Oldest());
        FSharedPages.Delete(pageNo);
    }
}

void TNEVPageManager::DropSharedPage(int32_t pageNo) {
    if (const TNEVPage* shared = FSharedPages.Find(pageNo); shared && shared->UseCount() == 0)
        FSharedPages.Delete(pageNo);  // the page unlinks itself from FEvictable
}

void TNEVPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
    ++FShapeGeneration;
    FindOrCreateSession(sessionID).RemovedPageNumbers.push_back(pageNo);
}

bool TNEVPageManager::HasChanges(const TNEVSessionPageInfo& info) {
    return !info.AddedPageNumbers.empty() || !info.RemovedPageNumbers.empty() || info.DirtyPages.Count() > 0;
}

// With three pinned pages, one of them dirty, 3 > 1 raises 20152; if all the pinned pages are
// dirty, 20086 is raised.
void TNEVPageManager::CheckNoPinnedPages(const TNEVSessionPageInfo& info) const {
    if (info.PinnedPageCount == 0) return;
    // Some page is pinned (rare: a caller's bug). A pinned page outside the
    // dirty table is reported first, as a page not released.
    int32_t pinnedDirty = 0;
    info.DirtyPages.ForEach([&](const TNEVPage& page) { pinnedDirty += page.UseCount() > 0 ? 1 : 0; });
    if (info.PinnedPageCount > pinnedDirty) NEVRaise(20152, "Some session pages not released");
    NEVRaise(20086, "Cannot write used page");
}

void TNEVPageManager::ReleaseRemovedPages(TNEVSessionPageInfo& info) {
    // On a failure the numbers already released leave the list, so that it
    // stays as far as it was processed.
    size_t done = 0;
    try {
        for (; done < info.RemovedPageNumbers.size(); ++done) {
            const int32_t pageNo = info.RemovedPageNumbers[done];
            InternalRemovePage(pageNo);
            // Without this, WriteDirtyPages would write a page whose number has just been given
            // back.
            if (info.DirtyPages.Find(pageNo)) info.DirtyPages.Delete(pageNo);
            DropSharedPage(pageNo);
        }
    } catch (...) {
        // If the third of five numbers fails, done is 2: the first two leave the list and three
        // remain, so a repeated commit does not release a page twice.
        info.RemovedPageNumbers.erase(info.RemovedPageNumbers.begin(),
                                      info.RemovedPageNumbers.begin() + std::ptrdiff_t(done));
        throw;
    }
    info.RemovedPageNumbers.clear();
    // From here on the added pages count as kept, and CancelChanges no longer gives their numbers
    // back.
    info.AddedPageNumbers.clear();
}

TNEVPage* TNEVPageManager::KeepWrittenPage(TNEVPageTable& dirtyPages, int32_t pageNo) {
    if (const TNEVPage* old = FSharedPages.Find(pageNo)) {
        // Another session read the page meanwhile; its copy is now stale.
        if (old->UseCount() > 0) {  // in use: the written copy is freed
            dirtyPages.Delete(pageNo);
            return nullptr;
        }
        FSharedPages.Delete(pageNo);
    }
    return FSharedPages.MoveFrom(dirtyPages, pageNo);
}

void TNEVPageManager::LinkWrittenPages(std::vector<TNEVPage*>& written) {
    std::sort(written.begin(), written.end(),
              [](const TNEVPage* a, const TNEVPage* b) { return a->LastUse() < b->LastUse(); });
    FEvictable.InsertByLastUse(written.data(), written.size());
    written.clear();
}

void TNEVPageManager::InternalWritePages(TNEVPage* const* pages, size_t count) {
    for (size_t i = 0; i < count; ++i) InternalWritePage(pages[i]);
}

void TNEVPageManager::WriteDirtyPages(TNEVSessionPageInfo& info) {
    // Page-number order, sorted once, each run of consecutive page numbers
    // (up to kMaxPagesPerWrite) in one write; the pages of a run leave the
    // dirty table as soon as it is written, so that on a failure the table
    // holds every page not known to be written.
    const std::vector<TNEVPage*> pages = info.DirtyPages.SortedByPageNo();
    // The written pages join the evictable ones in the order they were last
    // used, also when a write fails: after a large batch the cache then
    // keeps the pages the next records need (inner index pages, the right
    // edges), not the pages of the highest numbers.
    std::vector<TNEVPage*>& written = FWrittenPages;
    written.reserve(pages.size());
    struct LinkOnExit {
        TNEVPageManager* manager;
        std::vector<TNEVPage*>& written;
        ~LinkOnExit() { manager->LinkWrittenPages(written); }
    } linkOnExit{this, written};
    for (size_t begin = 0; begin < pages.size();) {
        size_t end = begin;
        do {
            const TNEVPage* page = pages[end];
            if (!page->IsDirty()) NEVRaise(20085, "Invalid page");
            if (page->UseCount() > 0) NEVRaise(30730, "Cannot write used page");
            ++end;
        } while (end < pages.size() && end - begin < kMaxPagesPerWrite &&
                 pages[end]->PageNo() == pages[end - 1]->PageNo() + 1);
        InternalWritePages(pages.data() + begin, end - begin);
        for (; begin < end; ++begin) {
            pages[begin]->SetIsDirty(false);
            if (TNEVPage* kept = KeepWrittenPage(info.DirtyPages, pages[begin]->PageNo())) written.push_back(kept);
        }
    }
    LinkWrittenPages(written);
    TrimSharedPages();
}

void TNEVPageManager::ApplyChanges(int32_t sessionID) {
    TNEVSessionPageInfo* info = FindSession(sessionID);
    if (!info || !HasChanges(*info)) return;
    // The check comes before any change, so a refused commit leaves the session as it was. Removed
    // pages are then released before the writing, which spares writing them.
    CheckNoPinnedPages(*info);
    ReleaseRemovedPages(*info);
    WriteDirtyPages(*info);
}

void TNEVPageManager::CancelChanges(int32_t sessionID) {
    ++FShapeGeneration;
    TNEVSessionPageInfo* info = FindSession(sessionID);
    if (!info) return;
    info->DirtyPages.ForEach([](const TNEVPage& page) {
        if (!page.IsDirty()) NEVRaise(20087, "Invalid index page");
        if (page.UseCount() > 0) NEVRaise(20088, "Cannot remove used page");
    });
    info->DirtyPages.Clear();
    size_t done = 0;
    try {
        for (; done < info->AddedPageNumbers.size(); ++done) InternalRemovePage(info->AddedPageNumbers[done]);
    } catch (...) {
        info->AddedPageNumbers.erase(info->AddedPageNumbers.begin(), info->AddedPageNumbers.begin() + std::ptrdiff_t(done));
        throw;
    }
    info->AddedPageNumbers.clear();
    info->RemovedPageNumbers.clear();
}

void TNEVPageManager::ClearCache() {
    ++FShapeGeneration;
    FSessions.clear();
    FSharedPages.Clear();
}
