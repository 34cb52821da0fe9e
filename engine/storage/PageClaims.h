#pragma once
// TNEVPageClaims: which structure of a file reaches each page, collected
// while a structural check walks the file. The check names the structure it
// is walking (SetOwner); every page fetched meanwhile is claimed by it.
// Code that fetches pages only to find out whether they belong to a value
// (a page-list layout tried and dropped) pauses the notes and claims the
// pages it settled on itself.
//
// A page claimed by two owners is shared by two structures; a page that is
// claimed but marked free in the free-space map would be handed out again;
// a page marked used that no owner claims is lost space.
//
// Memory: the first owner of each page of the file's page range is one
// 32-bit slot of a flat array (SetPageCount); further owners, and pages
// outside that range (a damaged reference), are kept aside. A check of a
// file of a million records so holds about four bytes a page.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class TNEVPageClaims {
public:
    void SetOwner(std::string owner);
    const std::string& Owner() const { return FOwners[FCurrent]; }

    // The pages 0 .. pageCount - 1 get a slot each; call before the walk.
    void SetPageCount(int32_t pageCount);
    // The current owner claims the page (nothing while paused).
    void Note(int32_t pageNo);

    // Pages with the names of their owners, in page order.
    struct TPageOwners {
        int32_t PageNo;
        std::vector<std::string> Owners;
    };
    std::vector<TPageOwners> Claims() const;
    // Visits each claimed page in page order with its owners' names.
    void ForEachClaim(const std::function<void(const TPageOwners&)>& visit) const;
    bool IsClaimed(int32_t pageNo) const;

    // Suspends the notes of `claims` (which may be null) for its lifetime.
    class TPause {
    public:
        explicit TPause(TNEVPageClaims* claims) : LClaims(claims) {
            if (LClaims) ++LClaims->FPaused;
        }
        ~TPause() { End(); }
        void End() {
            if (LClaims) --LClaims->FPaused;
            LClaims = nullptr;
        }
        TPause(const TPause&) = delete;
        TPause& operator=(const TPause&) = delete;

    private:
        TNEVPageClaims* LClaims;
    };

private:
    std::vector<std::string> FOwners{"the file"};
    uint32_t FCurrent = 0;
    int32_t FPaused = 0;
    // First owner index + 1 of each page in the page range (0: unclaimed).
    std::vector<uint32_t> FFirstOwner;
    // Further owners of pages in the range, every owner of pages outside it.
    std::unordered_map<int32_t, std::vector<uint32_t>> FOtherOwners;
};
