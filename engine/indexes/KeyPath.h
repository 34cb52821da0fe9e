#pragma once
// TNEVKeyPath: a position in a B-tree, one item per level from the root
// (item 0) down to a leaf. Each item holds the page of that level, the entry
// the position goes through on it and the page's entry count when the path
// was taken. Paths are hints: the tree may change under them, and their
// users revalidate them by table state.
//
// ItemNo is the level a routine is working on while it climbs or descends;
// AddItem appends an item and makes it the current level.

#include <array>
#include <cstddef>
#include <cstdint>

// Where a search ended relative to the key it looked for.
enum TNEVKeyPathPosition : uint8_t {
    kppUnknown = 0,
    kppOnKey = 1,
    kppBeforeKey = 2,
    kppAfterKey = 3,
    kppBOF = 4,
    kppEOF = 5,
};

// Key search bounds (stored as one byte).
enum TNEVSearchCondition : uint8_t {
    scNone = 0,
    scEqual = 1,
    scLower = 2,
    scGreater = 3,
    scLowerEqual = 4,
    scGreaterEqual = 5,
};

struct TNEVKeyPathItem {
    int32_t PageNo = -1;
    int32_t EntryNo = 0;
    int32_t EntryCount = 0;
};

class TNEVKeyPath {
public:
    // Trees deeper than this are not supported (20035 when a walk goes deeper).
    static constexpr int32_t kMaxLevels = 32;

    TNEVKeyPath() = default;

    void Clear();
    void Assign(const TNEVKeyPath& keyPath) { *this = keyPath; }
    void AddItem(int32_t pageNo, int32_t entryNo, int32_t entryCount);
    void DeleteLastItem();
    // Kept without a caller: the step down that pairs DecLevel.
    void IncLevel() { ++ItemNo; }
    void DecLevel() { --ItemNo; }
    // The page of the current level; -1 when the level is outside the path.
    int32_t CurrentPageNo() const;
    bool PageExists(int32_t pageNo) const;
    // Root level first, by entry number; 20051 for paths of different
    // lengths, 20052 when a level lies on different pages.
    int Compare(const TNEVKeyPath& keyPath) const;

    // The position as a fraction of the tree in [0, 1).
    double GetApproxRecNoInPercents() const;
    // The position as a number in base MaxEntriesPerPage + 1, one digit
    // (EntryNo + 1) per level, the leaf level least significant.
    int64_t GetBitmapRecNoByIndexPosition(int32_t maxEntriesPerPage) const;
    // The inverse: one item per digit, most significant first, with EntryNo
    // = digit - 1, PageNo -1 and EntryCount 0.
    void FillItemsByBitmapRecNo(int64_t recordNo, int32_t maxEntriesPerPage);

    TNEVKeyPathItem& Item(int32_t level) { return Items[size_t(level)]; }
    const TNEVKeyPathItem& Item(int32_t level) const { return Items[size_t(level)]; }
    TNEVKeyPathItem& Last() { return Items[size_t(Count - 1)]; }
    const TNEVKeyPathItem& Last() const { return Items[size_t(Count - 1)]; }

    std::array<TNEVKeyPathItem, kMaxLevels> Items{};
    int32_t Count = 0;
    int32_t ItemNo = 0;
    TNEVKeyPathPosition PositionType = kppUnknown;
    int32_t IndexState = 0;
};
