#pragma once
// TNEVTemporaryPageManager: a page manager whose pages live in memory and
// vanish with it. It holds the pages of a table's temporary indexes, which
// are never stored in the database file.
//
// It keeps the page cache and session semantics of TNEVPageManager (pins,
// per-session dirty pages, commit and roll back); only the backing store
// differs: a committed page is copied into an in-memory slot, a removed page
// number returns to a free list and is handed out again (lowest first).
// Page 0 is never handed out, so that page number 0 keeps meaning "none" in
// references, as in a database file.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/storage/PageManager.h"

class TNEVTemporaryPageManager : public TNEVPageManager {
public:
    // pageSize: bytes per page, header included (at least the page header
    // plus one byte: 20276 otherwise).
    explicit TNEVTemporaryPageManager(uint16_t pageSize);
    ~TNEVTemporaryPageManager() override;

    // Every page number ever handed out and not removed, plus the reserved page 0.
    int32_t GetPageCount() override;
    void InternalAddPage(TNEVPage* page) override;
    void InternalRemovePage(int32_t pageNo) override;
    bool InternalReadPage(TNEVPage* page) override;
    void InternalWritePage(TNEVPage* page) override;

    // Pages in use (added and not removed).
    int32_t UsedPageCount() const { return int32_t(FStore.size()) - 1 - int32_t(FFreePages.size()); }

private:
    // Slot per page number; slot 0 stays empty. An added page has an empty
    // slot until its first commit.
    std::vector<std::unique_ptr<uint8_t[]>> FStore;
    std::set<int32_t> FFreePages;
};
