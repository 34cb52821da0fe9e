#include "engine/storage/PageManager.h"

#include "engine/storage/PageClaims.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "platform/SystemInfo.h"

TNEVPageManager::TNEVPageManager() {
    const uint64_t byMemory = NEVMemoryManager().GetFreeMemorySize() / kCacheBytesPerPage;
    FCacheCapacity = int32_t(std::min<uint64_t>(kMaxCacheCapacity, byMemory));
}

TNEVPageManager::~TNEVPageManager() = default;

void TNEVPageManager::SetPageGeometry(uint16_t pageSize) {
    FPageSize = pageSize;
    FPageHeaderSize = kNEVPageHeaderSize;
    FPageDataSize = uint16_t(pageSize - kNEVPageHeaderSize);
}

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

TNEVSessionPageInfo& TNEVPageManager::FindOrCreateSession(int32_t sessionID) {
    if (sessionID == kNEVInvalidSessionID) NEVRaise(20186, "Invalid Session ID");
    if (TNEVSessionPageInfo* info = FindSession(sessionID)) return *info;
    auto info = std::make_unique<TNEVSessionPageInfo>();
    info->SessionID = sessionID;
    FSessions.push_back(std::move(info));
    return *FSessions.back();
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
            if (!InternalReadPage(fresh.get()))
                NEVRaise(20299, "Error reading database file page. Page No: %d, type %d", pageNo, int(pageType));
            const uint16_t found = fresh->PageHeader()->PageType;
            if (!FIgnoreCRCErrors && pageType != kNEVAnyPageType && found != pageType)
                NEVRaise(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                         int(pageType), int(found));
            page = FSharedPages.Insert(std::move(fresh));
            NotePageCurrent(sessionID, page);
        }
    }
    if (page->UseCount() > 0 && page->SessionID() != sessionID) NEVRaise(20090, "Page is used by other session");
    page->SetSessionID(sessionID);
    page->SetUseCount(page->UseCount() + 1);
    if (FPageClaims) FPageClaims->Note(pageNo);
    return page;
}

TNEVPage* TNEVPageManager::AddPage(int32_t sessionID, uint16_t pageType) {
    TNEVSessionPageInfo& session = FindOrCreateSession(sessionID);
    auto fresh = std::make_unique<TNEVPage>(this);
    InternalAddPage(fresh.get());
    const int32_t pageNo = fresh->PageNo();
    if (pageNo == -1) NEVRaise(20064, "Invalid page number");
    fresh->SetSessionID(sessionID);
    fresh->SetUseCount(1);
    fresh->SetIsDirty(true);
    fresh->SetReloaded(false);
    fresh->PageHeader()->PageType = pageType;
    fresh->PageHeader()->State = int32_t(platform::RandomNumber(uint32_t(kNEVMaxInitialPageState) + 1));
    if (TNEVPage* stale = FSharedPages.Find(pageNo); stale && stale->UseCount() == 0) FSharedPages.Delete(pageNo);
    TNEVPage* page = session.DirtyPages.Insert(std::move(fresh));
    session.AddedPageNumbers.push_back(pageNo);
    return page;
}

void TNEVPageManager::PutPage(TNEVPage* page) {
    if (!page) return;
    if (page->UseCount() > 0) page->SetUseCount(page->UseCount() - 1);
    if (page->UseCount() == 0) page->SetReloaded(false);
    const bool shared = page->ParentList() == &FSharedPages;
    if (page->UseCount() == 0 && shared) {
        if (page->IsDirty()) {
            TNEVSessionPageInfo& session = FindOrCreateSession(page->SessionID());
            session.DirtyPages.Insert(FSharedPages.Delete(page->PageNo()));
            return;
        }
        FSharedPages.UpdateLRU(page);
    }
    if (shared && FSharedPages.Count() > FCacheCapacity) TrimSharedPages();
}

void TNEVPageManager::TrimSharedPages() {
    // From the least recently used page on; pinned and dirty pages are skipped.
    FSharedPages.EvictByLRU(FCacheCapacity,
                            [](const TNEVPage& page) { return page.UseCount() == 0 && !page.IsDirty(); });
}

void TNEVPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
    FindOrCreateSession(sessionID).RemovedPageNumbers.push_back(pageNo);
}

bool TNEVPageManager::HasChanges(const TNEVSessionPageInfo& info) {
    return !info.AddedPageNumbers.empty() || !info.RemovedPageNumbers.empty() || info.DirtyPages.Count() > 0;
}

void TNEVPageManager::CheckNoPinnedPages(const TNEVSessionPageInfo& info) const {
    for (int32_t i = 0; i < FSharedPages.Count(); ++i) {
        const TNEVPage* page = FSharedPages.PageAt(i);
        if (page->UseCount() > 0 && page->SessionID() == info.SessionID)
            NEVRaise(20152, "Some session pages not released");
    }
    for (int32_t i = 0; i < info.DirtyPages.Count(); ++i)
        if (info.DirtyPages.PageAt(i)->UseCount() > 0) NEVRaise(20086, "Cannot write used page");
}

void TNEVPageManager::ReleaseRemovedPages(TNEVSessionPageInfo& info) {
    // On a failure the numbers already released leave the list, so that it
    // stays as far as it was processed.
    size_t done = 0;
    try {
        for (; done < info.RemovedPageNumbers.size(); ++done) {
            const int32_t pageNo = info.RemovedPageNumbers[done];
            InternalRemovePage(pageNo);
            if (info.DirtyPages.Find(pageNo)) info.DirtyPages.Delete(pageNo);
            if (const TNEVPage* shared = FSharedPages.Find(pageNo); shared && shared->UseCount() == 0)
                FSharedPages.Delete(pageNo);
        }
    } catch (...) {
        info.RemovedPageNumbers.erase(info.RemovedPageNumbers.begin(),
                                      info.RemovedPageNumbers.begin() + std::ptrdiff_t(done));
        throw;
    }
    info.RemovedPageNumbers.clear();
    info.AddedPageNumbers.clear();
}

void TNEVPageManager::KeepWrittenPages(std::vector<std::unique_ptr<TNEVPage>> written) {
    for (auto& page : written) {
        if (FSharedPages.Count() >= FCacheCapacity) continue;  // no room: freed
        if (const TNEVPage* old = FSharedPages.Find(page->PageNo())) {
            // Another session read the page meanwhile; its copy is now stale.
            if (old->UseCount() > 0) continue;
            FSharedPages.Delete(page->PageNo());
        }
        FSharedPages.Insert(std::move(page));
    }
}

void TNEVPageManager::WriteDirtyPages(TNEVSessionPageInfo& info) {
    int32_t done = 0;
    try {
        for (; done < info.DirtyPages.Count(); ++done) {  // page-number order
            TNEVPage* page = info.DirtyPages.PageAt(done);
            if (!page->IsDirty()) NEVRaise(20085, "Invalid page");
            if (page->UseCount() > 0) NEVRaise(20086, "Cannot write used page");
            InternalWritePage(page);
            page->SetIsDirty(false);
        }
    } catch (...) {
        // The pages written so far are clean now and leave the dirty list.
        KeepWrittenPages(info.DirtyPages.ExtractFirst(done));
        throw;
    }
    KeepWrittenPages(info.DirtyPages.ExtractFirst(done));
}

void TNEVPageManager::ApplyChanges(int32_t sessionID) {
    TNEVSessionPageInfo* info = FindSession(sessionID);
    if (!info || !HasChanges(*info)) return;
    CheckNoPinnedPages(*info);
    ReleaseRemovedPages(*info);
    WriteDirtyPages(*info);
}

void TNEVPageManager::CancelChanges(int32_t sessionID) {
    TNEVSessionPageInfo* info = FindSession(sessionID);
    if (!info) return;
    for (int32_t i = 0; i < info->DirtyPages.Count(); ++i) {
        const TNEVPage* page = info->DirtyPages.PageAt(i);
        if (!page->IsDirty()) NEVRaise(20087, "Invalid index page");
        if (page->UseCount() > 0) NEVRaise(20088, "Cannot remove used page");
    }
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

void TNEVPageManager::CheckNoUncommittedPages() const {
    for (const auto& info : FSessions)
        if (info->DirtyPages.Count() > 0) NEVRaise(20097, "Cannot free non-committed pages");
}

void TNEVPageManager::ClearCache() {
    FSessions.clear();
    FSharedPages.Clear();
}
