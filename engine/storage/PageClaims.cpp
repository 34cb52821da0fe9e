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

void TNEVPageClaims::SetPageCount(int32_t pageCount) { FFirstOwner.assign(size_t(std::max(pageCount, 0)), 0); }

bool TNEVPageClaims::IsClaimed(int32_t pageNo) const {
    if (pageNo >= 0 && size_t(pageNo) < FFirstOwner.size()) return FFirstOwner[size_t(pageNo)] != 0;
    return FOtherOwners.count(pageNo) != 0;
}

void TNEVPageClaims::Note(int32_t pageNo) {
    if (FPaused > 0) return;
    if (pageNo >= 0 && size_t(pageNo) < FFirstOwner.size()) {
        uint32_t& first = FFirstOwner[size_t(pageNo)];
        if (first == 0) {
            first = FCurrent + 1;
            return;
        }
        if (first == FCurrent + 1) return;
    }
    std::vector<uint32_t>& owners = FOtherOwners[pageNo];
    if (std::find(owners.begin(), owners.end(), FCurrent) == owners.end()) owners.push_back(FCurrent);
}

void TNEVPageClaims::ForEachClaim(const std::function<void(const TPageOwners&)>& visit) const {
    // Pages outside the range, in order, before and after it.
    std::vector<int32_t> outside;
    for (const auto& [pageNo, owners] : FOtherOwners)
        if (pageNo < 0 || size_t(pageNo) >= FFirstOwner.size()) outside.push_back(pageNo);
    std::sort(outside.begin(), outside.end());
    auto visitOutside = [&](int32_t pageNo) {
        TPageOwners entry{pageNo, {}};
        for (const uint32_t owner : FOtherOwners.at(pageNo)) entry.Owners.push_back(FOwners[owner]);
        visit(entry);
    };
    size_t next = 0;
    for (; next < outside.size() && outside[next] < 0; ++next) visitOutside(outside[next]);
    for (size_t pageNo = 0; pageNo < FFirstOwner.size(); ++pageNo) {
        if (FFirstOwner[pageNo] == 0) continue;
        TPageOwners entry{int32_t(pageNo), {FOwners[FFirstOwner[pageNo] - 1]}};
        if (const auto more = FOtherOwners.find(int32_t(pageNo)); more != FOtherOwners.end())
            for (const uint32_t owner : more->second) entry.Owners.push_back(FOwners[owner]);
        visit(entry);
    }
    for (; next < outside.size(); ++next) visitOutside(outside[next]);
}

std::vector<TNEVPageClaims::TPageOwners> TNEVPageClaims::Claims() const {
    std::vector<TPageOwners> out;
    ForEachClaim([&](const TPageOwners& entry) { out.push_back(entry); });
    return out;
}
