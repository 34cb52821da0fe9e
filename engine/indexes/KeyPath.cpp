/*
 * Keeps a tree position as an array of levels filled up to Count, and turns it into an order, a
 * fraction or one number. Clear and DeleteLastItem just lower the counters, so items at or beyond
 * Count may hold stale values.
 */
#include "engine/indexes/KeyPath.h"

#include <vector>

#include "engine/foundation/NEVExcept.h"

void TNEVKeyPath::Clear() {
    Count = 0;
    ItemNo = 0;
}

void TNEVKeyPath::AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount) {
    if (Count >= kMaxLevels) NEVRaise(20035, "Index tree is too deep. PageNo=%d", pageNo);
    Items[size_t(Count)] = {pageNo, entryNo, entryCount};
    ItemNo = Count;
    ++Count;
}

void TNEVKeyPath::DeleteLastItem() {
    if (Count == 0) return;
    --Count;
    ItemNo = Count > 0 ? Count - 1 : 0;
}

int32_t TNEVKeyPath::CurrentPageNo() const {
    if (ItemNo < 0 || ItemNo >= Count) return -1;
    return Items[size_t(ItemNo)].PageNo;
}

bool TNEVKeyPath::PageExists(int32_t pageNo) const {
    for (int32_t i = 0; i < Count; ++i)
        if (Items[size_t(i)].PageNo == pageNo) return true;
    return false;
}

int TNEVKeyPath::Compare(const TNEVKeyPath& keyPath) const {
    if (Count != keyPath.Count) NEVRaise(20051, "Invalid index key path");
    for (int32_t i = 0; i < Count; ++i) {
        const TNEVKeyPathItem& a = Items[size_t(i)];
        const TNEVKeyPathItem& b = keyPath.Items[size_t(i)];
        if (a.PageNo != b.PageNo) NEVRaise(20052, "Invalid index key path");
        // The first differing level decides, and the pages below it are not checked.
        if (a.EntryNo != b.EntryNo) return a.EntryNo < b.EntryNo ? -1 : 1;
    }
    return 0;
}

double TNEVKeyPath::GetApproxRecNoInPercents() const {
    double numerator = 0;
    double weight = 1;  // product of the entry counts of the deeper levels
    // With entry 1 of 4 at the root and 2 of 5 at the leaf, the numerator is 2 + 1 * 5 = 7, the
    // weight 20 and the result 0.35.
    for (int32_t level = Count - 1; level >= 0; --level) {
        const TNEVKeyPathItem& item = Items[size_t(level)];
        numerator += double(item.EntryNo) * weight;
        weight *= double(item.EntryCount);
    }
    if (weight <= 0) return 0;
    return numerator / weight;
}

int64_t TNEVKeyPath::GetBitmapRecNoByIndexPosition(int32_t maxEntriesPerPage) const {
    const int64_t base = int64_t(maxEntriesPerPage) + 1;
    int64_t result = 0;
    int64_t power = 1;
    for (int32_t level = Count - 1; level >= 0; --level) {
        // Adding 1 keeps an entry 0 from vanishing as a leading zero. With 9 entries per page,
        // entries 1 and 2 give 2 * 10 + 3 = 23.
        result += (int64_t(Items[size_t(level)].EntryNo) + 1) * power;
        power *= base;
    }
    return result;
}

void TNEVKeyPath::FillItemsByBitmapRecNo(int64_t recordNo, int32_t maxEntriesPerPage) {
    const int64_t base = int64_t(maxEntriesPerPage) + 1;
    std::vector<int32_t> digits;  // least significant first
    // Base 1 would divide forever, so it leaves the path empty, as does a record number of 0 or
    // less.
    for (int64_t rest = recordNo; rest > 0 && base > 1; rest /= base) digits.push_back(int32_t(rest % base));
    Clear();
    for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) AddItem(-1, *digit - 1, 0);
}
