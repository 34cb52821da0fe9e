#pragma once
// TNEVPageTable: the pages of one list of the page manager (its shared
// pages, or the dirty pages of one session), found by page number in
// constant time. The table owns the page objects it holds; Delete hands the
// object back to the caller. At most one page per number.
//
// Order is not kept: a commit that writes in page-number order sorts once
// (SortedByPageNo).

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/storage/Page.h"

class TNEVPageTable {
public:
    TNEVPageTable() = default;
    TNEVPageTable(const TNEVPageTable&) = delete;
    TNEVPageTable& operator=(const TNEVPageTable&) = delete;
    ~TNEVPageTable();

    // The page of that number, or nullptr.
    TNEVPage* Find(int32_t pageNo) const;
    // Takes ownership of a page whose number is not listed yet (30476
    // otherwise) and makes the table its parent list.
    TNEVPage* Insert(std::unique_ptr<TNEVPage> page);
    // Takes the page out (20165 on an empty table, 20166 when not listed).
    std::unique_ptr<TNEVPage> Delete(int32_t pageNo);
    // Moves the page of that number from `from` into this table without
    // freeing or allocating anything (20166 when `from` does not list it,
    // 30476 when this table does).
    TNEVPage* MoveFrom(TNEVPageTable& from, int32_t pageNo);
    // Frees every page.
    void Clear();
    // The pages in page-number order (the table keeps owning them).
    std::vector<TNEVPage*> SortedByPageNo() const;

    int32_t Count() const { return int32_t(FPages.size()); }

    template <typename F>
    void ForEach(F&& visit) const {
        for (const auto& [pageNo, page] : FPages) visit(*page);
    }

private:
    std::unordered_map<int32_t, std::unique_ptr<TNEVPage>> FPages;
};
