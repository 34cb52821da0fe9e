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

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class TNEVPageClaims {
public:
    void SetOwner(std::string owner);
    const std::string& Owner() const { return FOwners[FCurrent]; }

    // The current owner claims the page (nothing while paused).
    void Note(int32_t pageNo);

    // Visits every claimed page in page order with the indexes of its owners
    // (OwnerName tells their names).
    void ForEachClaim(
        const std::function<void(int32_t pageNo, const std::vector<uint32_t>& owners)>& visit) const;
    const std::string& OwnerName(uint32_t owner) const { return FOwners[owner]; }
    bool IsClaimed(int32_t pageNo) const {
        return pageNo >= 0 && size_t(pageNo) < FFirstOwner.size() && FFirstOwner[size_t(pageNo)] != kNone;
    }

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
    // The first owner of each page by page number (a page fetched was read
    // from the file, so the numbers stay within it: 4 bytes a page), and the
    // further owners of the rare pages that have more than one.
    static constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> FFirstOwner;
    std::unordered_map<int32_t, std::vector<uint32_t>> FMoreOwners;
};
