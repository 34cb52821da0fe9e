#pragma once
// TNEVSortedPageList: pages kept sorted by page number (binary search), each
// with a 64-bit least-recently-used stamp. The list owns the page objects it
// holds; Delete hands the object back to the caller.
//
// Growth: when the allocation is too small, AllocBy doubles (at most
// MaxAllocBy) and the allocation grows by it, or to the needed size if that
// is larger. When the count falls more than deAllocBy below the allocation,
// deAllocBy doubles (same cap) and the arrays shrink to the count. Size 0
// frees both arrays.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/storage/Page.h"

struct TNEVPageElement {
    std::unique_ptr<TNEVPage> Page;
    uint64_t LRUCount = 0;
};

class TNEVSortedPageList {
public:
    static constexpr int32_t kInitialAllocBy = 1000;
    static constexpr int32_t kMaxAllocBy = 10000;

    TNEVSortedPageList() = default;
    TNEVSortedPageList(const TNEVSortedPageList&) = delete;
    TNEVSortedPageList& operator=(const TNEVSortedPageList&) = delete;

    // The page of that number, or nullptr.
    TNEVPage* Find(int32_t pageNo) const;
    // Inserts a page (its number must not be listed yet) and stamps it.
    TNEVPage* Insert(std::unique_ptr<TNEVPage> page);
    // Takes the page out (20165 on an empty list, 20166 when not listed).
    std::unique_ptr<TNEVPage> Delete(int32_t pageNo);
    // Takes the first `n` pages (page-number order) out, in one step.
    std::vector<std::unique_ptr<TNEVPage>> ExtractFirst(int32_t n);
    // Frees every page.
    void Clear();
    // Gives the page the next stamp (20167 when not listed).
    void UpdateLRU(TNEVPage* page);
    // Walk from the least recently used page to the most recently used one;
    // nullptr at the end.
    TNEVPage* FirstByLRU();
    TNEVPage* NextByLRU();
    // Page numbers from the least recently used to the most recently used.
    std::vector<int32_t> PageNumbersByLRU() const;
    // Deletes pages from the least recently used one on, those that `evictable`
    // accepts, until at most `targetCount` remain. Walks only as far as it
    // deletes (and past the pages it skips), never the whole list.
    void EvictByLRU(int32_t targetCount, const std::function<bool(const TNEVPage&)>& evictable);

    int32_t Count() const { return int32_t(FKeyItems.size()); }
    int32_t AllocItemCount() const { return FAllocItemCount; }
    // The page at index i in page-number order.
    TNEVPage* PageAt(int32_t i) const { return FValueItems[size_t(i)].Page.get(); }
    uint64_t LRUCount() const { return FLRUCount; }

private:
    // Binary search: index of `pageNo`, or -(insertion point) - 1.
    int32_t IndexOf(int32_t pageNo) const;
    void SetSize(int32_t newSize);
    void GrowFor(int32_t needed);
    void ShrinkIfSparse();

    std::vector<int32_t> FKeyItems;
    std::vector<TNEVPageElement> FValueItems;
    // Stamp -> page number, the same pages in LRU order (stamps are unique).
    std::map<uint64_t, int32_t> FByLRU;
    int32_t FAllocItemCount = 0;
    int32_t FAllocBy = kInitialAllocBy;
    int32_t FDeAllocBy = kInitialAllocBy;
    uint64_t FLRUCount = 0;
    uint64_t FLRULastFound = 0;
};
