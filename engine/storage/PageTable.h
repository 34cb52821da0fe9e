#pragma once
// TNEVPageTable: the pages of one list of the page manager (its shared
// pages, or the dirty pages of one session), found by page number in
// constant time. The table owns the page objects it holds; Delete hands the
// object back to the caller. At most one page per number.
//
// An open-addressing hash table: a power-of-two array of slots, each null or
// an owned page, probed linearly from the slot the page number hashes to.
// Invariant: every page sits at or after its home slot with no empty slot
// in between (a deletion shifts the following pages back to keep it), so a
// lookup stops at the first empty slot. At most half of the slots are used.
// A slot keeps its page's number beside the pointer, so that a probe
// compares numbers in the slot array and touches only the page it finds
// (a page's number does not change while a table holds it).
// The array never shrinks: a session's dirty table refills to its size at
// every batch.
//
// Order is not kept: a commit that writes in page-number order sorts once
// (SortedByPageNo).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/Page.h"

class TNEVPageTable {
public:
    TNEVPageTable() = default;
    TNEVPageTable(const TNEVPageTable&) = delete;
    TNEVPageTable& operator=(const TNEVPageTable&) = delete;
    ~TNEVPageTable();

    // The page of that number, or nullptr.
    TNEVPage* Find(int32_t pageNo) const {
        if (FCount == 0) return nullptr;
        for (size_t i = Home(pageNo);; i = (i + 1) & FMask) {
            const TSlot& slot = FSlots[i];
            if (!slot.Page) return nullptr;
            if (slot.PageNo == pageNo) return slot.Page;
        }
    }
    // Takes ownership of a page whose number is not listed yet (30476
    // otherwise) and makes the table its parent list.
    TNEVPage* Insert(std::unique_ptr<TNEVPage> page);
    // Takes the page out (20165 on an empty table, 20166 when not listed).
    std::unique_ptr<TNEVPage> Delete(int32_t pageNo);
    // Moves the page of that number from `from` into this table without
    // freeing or allocating a page (20166 when `from` does not list it,
    // 30476 when this table does).
    TNEVPage* MoveFrom(TNEVPageTable& from, int32_t pageNo);
    // Frees every page.
    void Clear();
    // The pages in page-number order (the table keeps owning them).
    std::vector<TNEVPage*> SortedByPageNo() const;

    int32_t Count() const { return int32_t(FCount); }

    template <typename F>
    void ForEach(F&& visit) const {
        for (const TSlot& slot : FSlots)
            if (slot.Page) visit(*slot.Page);
    }

private:
    size_t Home(int32_t pageNo) const {
        // Fibonacci hashing: consecutive page numbers spread over the slots.
        return size_t((uint32_t(pageNo) * 2654435769u) >> FShift) & FMask;
    }
    // The slot holding the page of that number, or SIZE_MAX.
    size_t SlotOf(int32_t pageNo) const;
    // Room for one more page (grows the array when half of it is used).
    void Reserve();
    // Places a page known to be absent; there is room.
    void Place(TNEVPage* page);
    // Empties slot i and shifts the pages after it that may move back.
    TNEVPage* TakeSlot(size_t i);

    struct TSlot {
        TNEVPage* Page = nullptr;  // owned; null: empty
        int32_t PageNo = -1;       // Page->PageNo()
    };
    std::vector<TSlot> FSlots;  // size 0 or a power of two
    size_t FMask = 0;
    uint32_t FShift = 32;
    size_t FCount = 0;
};
