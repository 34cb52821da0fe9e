#include "engine/storage/PageClaims.h"

#include <algorithm>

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
    if (FPaused > 0) return;
    std::vector<uint32_t>& owners = FClaims[pageNo];
    if (std::find(owners.begin(), owners.end(), FCurrent) == owners.end()) owners.push_back(FCurrent);
}

std::vector<TNEVPageClaims::TPageOwners> TNEVPageClaims::Claims() const {
    std::vector<TPageOwners> out;
    out.reserve(FClaims.size());
    for (const auto& [pageNo, owners] : FClaims) {
        TPageOwners entry{pageNo, {}};
        for (const uint32_t owner : owners) entry.Owners.push_back(FOwners[owner]);
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const TPageOwners& a, const TPageOwners& b) { return a.PageNo < b.PageNo; });
    return out;
}
