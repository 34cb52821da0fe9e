/*
 * Records for each page the owners that reached it, as indexes into a list of names. SetOwner
 * selects the current owner, Note books pages to it, and ForEachClaim reports the result in page
 * order.
 */
#include "engine/storage/PageClaims.h"

#include <algorithm>

// A name seen before gets its old index back, so a structure walked in several stretches stays one
// owner.
void TNEVPageClaims::SetOwner(std::string owner) {
    const auto it = std::find(FOwners.begin(), FOwners.end(), owner);
    if (it != FOwners.end()) {
        FCurrent = uint32_t(it - FOwners.begin());
        return;
    }
    FOwners.push_back(std::move(owner));
    FCurrent = uint32_t(FOwners.size() - 1);
}

void TNEVPageClaims::Note(int32_t pageNo) {
    if (FPaused > 0 || pageNo < 0) return;
    if (size_t(pageNo) >= FFirstOwner.size()) FFirstOwner.resize(size_t(pageNo) + 1, kNone);
    uint32_t& first = FFirstOwner[size_t(pageNo)];
    if (first == kNone) {
        first = FCurrent;
        return;
    }
    if (first == FCurrent) return;
    // Claims by owners 0, 2, 0, 2 leave 0 as first owner and a single 2 here.
    std::vector<uint32_t>& more = FMoreOwners[pageNo];
    if (std::find(more.begin(), more.end(), FCurrent) == more.end()) more.push_back(FCurrent);
}

void TNEVPageClaims::ForEachClaim(
    const std::function<void(int32_t pageNo, const std::vector<uint32_t>& owners)>& visit) const {
    std::vector<uint32_t> owners;
    for (size_t pageNo = 0; pageNo < FFirstOwner.size(); ++pageNo) {
        if (FFirstOwner[pageNo] == kNone) continue;
        // The vector is reused for the next page, so a visitor must copy what it wants to keep.
        owners.assign(1, FFirstOwner[pageNo]);
        if (const auto it = FMoreOwners.find(int32_t(pageNo)); it != FMoreOwners.end())
            owners.insert(owners.end(), it->second.begin(), it->second.end());
        visit(int32_t(pageNo), owners);
    }
}
