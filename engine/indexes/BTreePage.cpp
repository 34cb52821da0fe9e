#include "engine/indexes/BTreePage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/foundation/NEVExcept.h"

namespace {

// A leaf of a large index is seldom in the processor's cache when an insert
// reaches it, and each probe of a plain binary search waits for memory in
// turn. The search asks for the entries of several of its next levels at
// once instead, so that their loads overlap.
constexpr int kPrefetchLevels = 4;
// Below this many bytes the range left is asked for line by line.
constexpr int64_t kPrefetchRangeBytes = 16 * 64;

void PrefetchEntry(const uint8_t* entry) { __builtin_prefetch(entry, 0, 3); }

// About the entries the next kPrefetchLevels levels of a binary search over
// [low, high] compare: 2^levels - 1 evenly spaced ones (each probe lies
// within a few entries of one of them, mostly on the same cache line).
void PrefetchProbes(const uint8_t* entries, int64_t entrySize, int32_t low, int32_t high) {
    constexpr int32_t kParts = 1 << kPrefetchLevels;
    const int64_t range = int64_t(high) - low + 1;
    for (int32_t j = 1; j < kParts; ++j) PrefetchEntry(entries + (low + range * j / kParts) * entrySize);
}

// Every entry a binary search over [low, high] can compare from here on.
void PrefetchSearch(const uint8_t* entries, int64_t entrySize, int32_t low, int32_t high) {
    if (low > high) return;
    const uint8_t* const first = entries + int64_t(low) * entrySize;
    const uint8_t* const end = entries + int64_t(high + 1) * entrySize;
    if (end - first > kPrefetchRangeBytes) {
        PrefetchProbes(entries, entrySize, low, high);
        return;
    }
    for (const uint8_t* line = first; line < end; line += 64) PrefetchEntry(line);
    PrefetchEntry(end - 1);
}

// No look-ahead, for a search over few entries.
constexpr auto kNoLookAhead = [](int32_t, int32_t) {};

// A binary search of [low, high] for an entry `compare` finds equal
// (compare(pos) is the key's compare with entry pos: below zero, the key
// is below it). True with that entry's position, else false with the
// position the key goes to. `ahead(low, high)` is given the range left
// every kPrefetchLevels levels.
template <typename Compare, typename Ahead>
bool FindEqualEntry(int32_t low, int32_t high, const Compare& compare, const Ahead& ahead, int32_t& position) {
    for (int level = 0; low <= high; ++level) {
        if (level % kPrefetchLevels == 0) ahead(low, high);
        const int32_t middle = low + (high - low) / 2;
        const int result = compare(middle);
        if (result < 0) {
            high = middle - 1;
        } else if (result > 0) {
            low = middle + 1;
        } else {
            position = middle;
            return true;
        }
    }
    position = low;
    return false;
}

// The first position of [low, high] whose entry is above the key, by the
// same compare; `lastResult` is the key's compare with the entry before
// that position when the search compared it, else 1.
template <typename Compare, typename Ahead>
int32_t FirstEntryAbove(int32_t low, int32_t high, const Compare& compare, const Ahead& ahead, int& lastResult) {
    lastResult = 1;
    for (int level = 0; low <= high; ++level) {
        if (level % kPrefetchLevels == 0) ahead(low, high);
        const int32_t middle = low + (high - low) / 2;
        const int result = compare(middle);
        if (result < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
            lastResult = result;
        }
    }
    return low;
}

// Keys of one uncut integer part (TNEVBTreeKeyRef::SingleIntegerType),
// decoded in place into one signed number in the order CompareShortKeys
// gives: a null (a non-zero flag byte) below every value of 32 bits, the
// whole order negated (sign -1) for a descending part.
constexpr int64_t kNullKeyOrder = -(int64_t(1) << 33);

template <typename T>
int64_t KeyOrder(const uint8_t* key, int64_t sign) {
    T value;
    std::memcpy(&value, key + 1, sizeof value);
    return sign * (key[0] != 0 ? kNullKeyOrder : int64_t(value));
}

// A record id, the 6-byte reference of a table index's leaf, in the order of
// CompareReferences: the page number (signed), then the item (unsigned).
int64_t RecordIdOrder(const uint8_t* reference) {
    int32_t pageNo;
    uint16_t itemNo;
    std::memcpy(&pageNo, reference, 4);
    std::memcpy(&itemNo, reference + 4, 2);
    return int64_t(pageNo) * 65536 + itemNo;
}

// The first position of [low, high) whose entry is not `before` the one
// looked for (`before` holds for a leading run of the range): a binary
// search whose steps the range's length alone sets, asking for the entries
// of its next levels ahead.
template <typename Before>
int32_t FirstNotBefore(const uint8_t* entries, int64_t entrySize, int32_t low, int32_t high, const Before& before) {
    int32_t base = low;
    int32_t n = high - low;
    if (n <= 0) return low;
    for (int level = 0; n > 1; ++level) {
        if (level % kPrefetchLevels == 0) PrefetchSearch(entries, entrySize, base, base + n - 1);
        const int32_t half = n / 2;
        base = before(base + half) ? base + half : base;
        n -= half;
    }
    return base + int32_t(before(base));
}

// FindPositionInPage for a key of one integer part stored as T, for the
// searches it serves (kppUnknown for the others): an entry with its record
// id on a leaf (searchType 2), and the first (0) or last (1) entry of a key.
template <typename T>
TNEVKeyPathPosition FindIntegerPosition(const TNEVBTreePage& page, const uint8_t* key, const uint8_t* reference,
                                        int searchType, int32_t startPos, int32_t& position) {
    const uint8_t* const entries = page.GetPKey(0);
    const int64_t entrySize = page.EntrySize();
    const int32_t count = page.EntryCount();
    const int64_t sign = page.KeyRef().SingleIntegerDescending() ? -1 : 1;
    const int64_t target = KeyOrder<T>(key, sign);
    auto orderAt = [&](int32_t pos) { return KeyOrder<T>(entries + pos * entrySize, sign); };
    if (reference) {
        if (searchType != 2 || !page.IsLeaf() || page.ReferenceSize() != 6) return kppUnknown;
        const int32_t keyPrefix = page.KeyPrefixSize();
        const int64_t targetId = RecordIdOrder(reference);
        auto idAt = [&](int32_t pos) { return RecordIdOrder(entries + pos * entrySize + keyPrefix); };
        position = FirstNotBefore(entries, entrySize, startPos, count, [&](int32_t pos) {
            const int64_t order = orderAt(pos);
            return (order < target) | ((order == target) & (idAt(pos) < targetId));
        });
        const bool onKey = position < count && orderAt(position) == target && idAt(position) == targetId;
        return onKey ? kppOnKey : kppBeforeKey;
    }
    if (searchType == 0) {
        position = FirstNotBefore(entries, entrySize, startPos, count,
                                  [&](int32_t pos) { return orderAt(pos) < target; });
        return position < count && orderAt(position) == target ? kppOnKey : kppBeforeKey;
    }
    if (searchType == 1) {
        position = FirstNotBefore(entries, entrySize, startPos, count,
                                  [&](int32_t pos) { return orderAt(pos) <= target; });
        if (position > startPos && orderAt(position - 1) == target) {
            --position;
            return kppOnKey;
        }
        return kppBeforeKey;
    }
    return kppUnknown;
}

// The same for the key's integer type; kppUnknown for any other key.
TNEVKeyPathPosition FindIntegerPosition(const TNEVBTreePage& page, const uint8_t* key, const uint8_t* reference,
                                        int searchType, int32_t startPos, int32_t& position) {
    using Type = TNEVBTreeKeyRef::TNEVIntegerKeyType;
    switch (page.KeyRef().SingleIntegerType()) {
        case Type::Int8: return FindIntegerPosition<int8_t>(page, key, reference, searchType, startPos, position);
        case Type::UInt8: return FindIntegerPosition<uint8_t>(page, key, reference, searchType, startPos, position);
        case Type::Int16: return FindIntegerPosition<int16_t>(page, key, reference, searchType, startPos, position);
        case Type::UInt16: return FindIntegerPosition<uint16_t>(page, key, reference, searchType, startPos, position);
        case Type::Int32: return FindIntegerPosition<int32_t>(page, key, reference, searchType, startPos, position);
        case Type::UInt32: return FindIntegerPosition<uint32_t>(page, key, reference, searchType, startPos, position);
        case Type::None: break;
    }
    return kppUnknown;
}

// On a node, the last position from 1 whose separator is not above a key of
// one integer part stored as T; `equal` when that separator is the key.
template <typename T>
int32_t LastIntegerSeparatorNotAbove(const TNEVBTreePage& page, const uint8_t* key, bool& equal) {
    const uint8_t* const entries = page.GetPKey(0);
    const int64_t entrySize = page.EntrySize();
    const int64_t sign = page.KeyRef().SingleIntegerDescending() ? -1 : 1;
    const int64_t target = KeyOrder<T>(key, sign);
    auto orderAt = [&](int32_t pos) { return KeyOrder<T>(entries + pos * entrySize, sign); };
    const int32_t above =
        FirstNotBefore(entries, entrySize, 1, page.EntryCount(), [&](int32_t pos) { return orderAt(pos) <= target; });
    equal = above > 1 && orderAt(above - 1) == target;
    return above - 1;
}

// The compare of a search key with the key of entry `pos` of one page (a
// leaf's entry with its reference, for a cut part that only the records
// can settle). Entry i starts at entries + i x entrySize; its reference
// follows its keyPrefix key bytes.
class TKeyCompare {
public:
    TKeyCompare(const TNEVBTreePage& page, int32_t sessionID, const uint8_t* key, bool mayUseFullKeys)
        : FKeyRef(page.KeyRef()),
          FKey(key),
          FEntries(page.GetPKey(0)),
          FEntrySize(page.EntrySize()),
          FKeyPrefix(page.KeyPrefixSize()),
          FIntegerCompare(FKeyRef.SingleIntegerCompare()),
          FDescending(FIntegerCompare && FKeyRef.SingleIntegerDescending()),
          FLeaf(page.IsLeaf()),
          FMayUseFullKeys(mayUseFullKeys),
          FSessionID(sessionID) {}

    int operator()(int32_t pos) const {
        const uint8_t* stored = FEntries + int64_t(pos) * FEntrySize;
        if (FIntegerCompare) {
            // One integer part: its null flag (a null is lower than any
            // value), then its value; the order CompareShortKeys gives.
            int result;
            if (FKey[0] != 0 || stored[0] != 0)
                result = (FKey[0] != 0) == (stored[0] != 0) ? 0 : (FKey[0] != 0 ? -1 : 1);
            else
                result = FIntegerCompare(FKey + 1, stored + 1);
            return FDescending ? -result : result;
        }
        return FKeyRef.CompareShortKeys(FKey, stored, FLeaf ? stored + FKeyPrefix : nullptr, nullptr, FSessionID,
                                        FMayUseFullKeys);
    }

private:
    TNEVBTreeKeyRef& FKeyRef;
    const uint8_t* FKey;
    const uint8_t* FEntries;
    int64_t FEntrySize;
    int32_t FKeyPrefix;
    TNEVBTreeKeyRef::TNEVValueCompare FIntegerCompare;
    bool FDescending;
    bool FLeaf;
    bool FMayUseFullKeys;
    int32_t FSessionID;
};

// The search of a node for an entry with a reference: the same answer as a
// binary search by key and reference, with far fewer reference compares.
// A node's separator equal to the key says nothing about the reference: only
// the first leaf entry of that child's subtree does, and reading it costs a
// page fetch (a cold one, for a page the insert does not go down to). So the
// separators are searched by key alone for the last one not above the key;
// only when it equals the key is the reference compared, first with that
// child's subtree, which is where the search goes in the usual case of a
// reference above every one stored under the key (records are appended), and
// then, when the reference is lower, by a binary search over the run of
// separators equal to the key. Entries [startPos, count) are ordered by
// compareEntry, and compareKey is its key part (equal keys form one run).
// As the binary search: kppOnKey on the child whose first entry is the key
// and reference, else kppBeforeKey and the position after the child.
template <typename KeyCompare, typename EntryCompare>
TNEVKeyPathPosition FindChildEntry(int32_t startPos, int32_t count, const KeyCompare& compareKey,
                                   const EntryCompare& compareEntry, int32_t& position) {
    // The first separator above the key; lastResult: the key's compare with
    // the one before it.
    int lastResult;
    int32_t low = FirstEntryAbove(startPos, count - 1, compareKey, kNoLookAhead, lastResult);
    const int32_t last = low - 1;
    if (last < startPos || lastResult != 0) {
        position = low;
        return kppBeforeKey;
    }
    const int atLast = compareEntry(last);
    if (atLast >= 0) {
        position = atLast == 0 ? last : last + 1;
        return atLast == 0 ? kppOnKey : kppBeforeKey;
    }
    // The reference is below the run's last subtree: the run's first
    // separator, then the binary search by reference within the run.
    low = startPos;
    int32_t high = last;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (compareKey(middle) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return FindEqualEntry(low, last - 1, compareEntry, kNoLookAhead, position) ? kppOnKey : kppBeforeKey;
}

}  // namespace

TNEVBTreePage::TNEVBTreePage(TNEVPageManager& pageManager, TNEVBTreeKeyRef& keyRef)
    : TNEVPageController(nullptr),
      LKeyRef(&keyRef),
      LPageManager(&pageManager),
      FLeafController(*this),
      FNodeController(*this) {}

// Defined here, where both controller classes are complete, since the header only forward-declares
// them and unique_ptr needs the full type to delete.
TNEVBTreePage::~TNEVBTreePage() = default;  // the guard releases the page

// The new view has its own guard and starts at depth 0; a page must be attached before its header
// or entries are read.
std::unique_ptr<TNEVBTreePage> TNEVBTreePage::NewView() const {
    return std::make_unique<TNEVBTreePage>(*LPageManager, *LKeyRef);
}

// The limit bounds every descent that reports its depth here: child links that form a cycle end in
// an exception instead of an endless loop.
void TNEVBTreePage::SetDepth(int32_t depth) {
    if (depth >= TNEVKeyPath::kMaxLevels) NEVRaise(20036, "Index tree is too deep");
    FDepth = depth;
}

TNEVBTreePageController& TNEVBTreePage::Controller() const {
    if (IsLeaf()) return FLeafController;
    return FNodeController;
}

void TNEVBTreePage::Attach(TNEVPageGuard guard) {
    FGuard = std::move(guard);
    LPage = FGuard.get();
}

// Init leaves the key prefix size at 0, so the page is not ready for entries until InitAsRoot or
// CopyFrom has filled in the rest of the header.
void TNEVBTreePage::AddIndexPage(int32_t sessionID) {
    PutIndexPage();
    Attach(LPageManager->AddPageGuarded(sessionID, ptTableIndex));
    Init();
}

void TNEVBTreePage::GetIndexPage(int32_t sessionID, int32_t pageNo) {
    PutIndexPage();
    Attach(LPageManager->GetPageGuarded(sessionID, pageNo, true, ptTableIndex));
    CheckHeader();
}

// The entry size is computed from the page's own header, while keys are passed in at the tree's
// short key size. The two must agree or entry addresses and key copies would run apart. The
// overfull test comes last and bounds the entry count, so each counted entry lies within the page
// data.
void TNEVBTreePage::CheckHeader() const {
    // A page from a damaged file must not lead the tree outside its buffer.
    const bool fits = LPage->PageHeader()->PageType == ptTableIndex && KeyPrefixSize() == LKeyRef->ShortKeySize() &&
                      !HasSuffixes() && PagePrefixSize() == 0 && !IsOverfull();
    if (!fits) NEVRaise(20026, "Invalid index page. PageNo=%d", PageNo());
}

void TNEVBTreePage::PutIndexPage() {
    // Cleared before the guard lets go, so the raw pointer does not outlive the page it points to.
    LPage = nullptr;
    FGuard.Release();
}

void TNEVBTreePage::RemoveIndexPage(int32_t sessionID, int32_t pageNo) { LPageManager->RemovePage(sessionID, pageNo); }

// Copied bytewise because the header is packed: the links sit at offsets 2 and 6, which are not
// multiples of 4.
int32_t TNEVBTreePage::GetInt32(int32_t offset) const {
    int32_t value;
    std::memcpy(&value, Data() + offset, 4);
    return value;
}

void TNEVBTreePage::SetInt32(int32_t offset, int32_t value) { std::memcpy(Data() + offset, &value, 4); }

uint16_t TNEVBTreePage::GetUInt16(int32_t offset) const {
    uint16_t value;
    std::memcpy(&value, Data() + offset, 2);
    return value;
}

void TNEVBTreePage::SetUInt16(int32_t offset, uint16_t value) { std::memcpy(Data() + offset, &value, 2); }

// Computed in 64 bits so that a large count from a bad header cannot wrap. With 218 bytes of page
// data and 20-byte entries, 10 entries give 18 + 200 = 218 and still fit; 11 give 238 and are too
// many.
bool TNEVBTreePage::IsOverfull() const {
    return int64_t(EntriesOffset()) + int64_t(EntryCount()) * EntrySize() > int64_t(PageDataSize());
}

// Counts entry bytes only, without the header. With 218 bytes of page data the threshold is (218 -
// 18) / 2 = 100, so of 20-byte entries 4 are underfull and 5 are not.
bool TNEVBTreePage::IsUnderfull() const {
    return int64_t(EntryCount()) * EntrySize() < (int64_t(PageDataSize()) - PagePrefixSize() - kHeaderSize) / 2;
}

// Stricter than IsOverfull, as an exact fill is refused: with 218 bytes of page data and 20-byte
// entries, 9 fit (198) but 10 (218) do not. The entry size is this page's, so leaf and node pages
// give different answers.
bool TNEVBTreePage::FitsEntries(int32_t count) const {
    return int64_t(count) * EntrySize() + EntriesOffset() < int64_t(PageDataSize());
}

void TNEVBTreePage::Init() {
    std::memset(Data(), 0, size_t(kHeaderSize));
    // Zero is not the mark for a missing neighbour; stepping tests the links against -1.
    SetLeftPageNo(-1);
    SetRightPageNo(-1);
}

void TNEVBTreePage::InitAsRoot() {
    Init();
    SetIsRoot(true);
    SetIsLeaf(true);
    Data()[10] = 1;  // HasKeys
    Data()[11] = 0;  // HasSuffixes
    // Entry addresses depend on this size and on the leaf flag, so both must be set before the
    // first entry is written.
    SetUInt16(12, uint16_t(LKeyRef->ShortKeySize()));
    SetEntryCount(0);
    SetUInt16(16, 0);
}

// The address is only good while this page stays attached. Position may equal the entry count,
// which gives the place just behind the last entry, as AppendFrom needs.
uint8_t* TNEVBTreePage::GetPKey(int32_t position) const {
    return Data() + EntriesOffset() + int64_t(position) * EntrySize();
}

uint8_t* TNEVBTreePage::GetPReference(int32_t position) const { return GetPKey(position) + KeyPrefixSize(); }

// Reads KeyPrefixSize bytes from the key, so the caller's buffer must hold at least that many.
void TNEVBTreePage::UpdateKey(int32_t position, const uint8_t* key) {
    if (key)
        std::memcpy(GetPKey(position), key, KeyPrefixSize());
    else
        std::memset(GetPKey(position), 0, KeyPrefixSize());
}

void TNEVBTreePage::UpdateReference(int32_t position, const uint8_t* reference) {
    std::memcpy(GetPReference(position), reference, size_t(ReferenceSize()));
}

int32_t TNEVBTreePage::ChildPageNo(int32_t position) const {
    int32_t pageNo;
    std::memcpy(&pageNo, GetPReference(position), 4);
    return pageNo;
}

// Returns a copy, so the key survives the view moving on to another page.
TNEVKeyBytes TNEVBTreePage::KeyAt(int32_t position) const {
    const uint8_t* key = GetPKey(position);
    return TNEVKeyBytes(key, key + KeyPrefixSize());
}

// The header goes first because it fixes the entry size and offset that AppendFrom uses. It also
// brings over the root flag, the leaf flag and both sibling links, so a caller that wants other
// values must set them afterwards.
void TNEVBTreePage::CopyFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count) {
    std::memmove(Data(), source.Data(), size_t(source.EntriesOffset()));
    SetEntryCount(0);
    AppendFrom(source, startNo, count);
}

// The page buffer is not enlarged here, so the caller must know that the entries fit. Both pages
// must have the same entry layout, as this page's entry size is used for both.
void TNEVBTreePage::AppendFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count) {
    if (count <= 0) return;
    const int32_t size = EntrySize();
    std::memmove(GetPKey(EntryCount()), source.GetPKey(startNo), size_t(count) * size_t(size));
    SetEntryCount(uint16_t(EntryCount() + count));
}

// Puts the entries in front, keeping their order. With 3 entries here and a count of 2, old entry
// 0 moves to position 2 and the page ends with 5. The source must be another page, because the
// shift happens before the copy. Room is the caller's duty, as in AppendFrom.
void TNEVBTreePage::InsertFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count) {
    if (count <= 0) return;
    const int32_t size = EntrySize();
    std::memmove(GetPKey(count), GetPKey(0), size_t(EntryCount()) * size_t(size));
    std::memmove(GetPKey(0), source.GetPKey(startNo), size_t(count) * size_t(size));
    SetEntryCount(uint16_t(EntryCount() + count));
}

void TNEVBTreePage::InsertEntryAt(int32_t position, const uint8_t* key, const uint8_t* reference) {
    const int32_t size = EntrySize();
    const int32_t count = EntryCount();
    const int64_t needed = int64_t(kNEVPageHeaderSize) + EntriesOffset() + int64_t(count + 1) * size;
    // The page size includes the page header, so that is added to the data size. This must precede
    // the shift, which writes one entry beyond the present end.
    if (needed > PageSize()) EnlargePageBuffer(uint32_t(needed));
    std::memmove(GetPKey(position + 1), GetPKey(position), size_t(count - position) * size_t(size));
    std::memset(GetPKey(position), 0, size_t(size));
    UpdateKey(position, key);
    UpdateReference(position, reference);
    SetEntryCount(uint16_t(count + 1));
}

// Position must be below the entry count. Deleting entry 1 of 5 moves 3 entries down; deleting the
// last moves none. The page may become underfull or empty, and merging is left to the caller.
void TNEVBTreePage::DeleteEntryAt(int32_t position) {
    const int32_t size = EntrySize();
    const int32_t count = EntryCount();
    std::memmove(GetPKey(position), GetPKey(position + 1), size_t(count - position - 1) * size_t(size));
    SetEntryCount(uint16_t(count - 1));
}

int TNEVBTreePage::CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                         int32_t position) {
    return Controller().CompareEntryReference(sessionID, key, reference, position);
}

TNEVKeyPathPosition TNEVBTreePage::FindPositionInPage(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                                      int searchType, int32_t startPos, bool mayUseFullKeys,
                                                      int32_t& position) {
    const int32_t count = EntryCount();
    if (count == 0) {
        position = 0;
        return kppEOF;
    }
    TNEVKeyBytes zeroKey;
    if (!key) {
        zeroKey.assign(size_t(KeyPrefixSize()), 0);
        key = zeroKey.data();
    }
    const bool leaf = IsLeaf();
    const uint8_t* const entries = GetPKey(0);
    const int64_t entrySize = EntrySize();
    const int32_t keyPrefix = KeyPrefixSize();
    const TKeyCompare compareKeyOnly(*this, sessionID, key, mayUseFullKeys);
    const int32_t referenceSize = leaf ? LKeyRef->ReferenceSize() : 0;
    auto compareEntry = [&](int32_t pos) {
        int result = compareKeyOnly(pos);
        if (result == 0 && reference) {
            // On a leaf, equal keys are ordered by reference (what the leaf
            // controller's CompareEntryReference does, without its call).
            result = leaf ? TNEVBTreeKeyRef::CompareReferences(reference, entries + int64_t(pos) * entrySize + keyPrefix,
                                                               referenceSize)
                          : CompareEntryReference(sessionID, key, reference, pos);
        }
        return result;
    };
    // Keys that arrive in ascending order (an index on a number the records
    // come in by) land after the last entry of every page on their path.
    // While the searches of this index keep ending there, one compare with
    // the last entry finds the place; the binary search below would end at
    // the same place, as every entry of the sorted page is below the key.
    if (LKeyRef->AppendHint() && count - 1 >= startPos) {
        if (compareEntry(count - 1) > 0) {
            position = count;
            return kppBeforeKey;
        }
        LKeyRef->SetAppendHint(false);
    }
    if (LKeyRef->SingleIntegerType() != TNEVBTreeKeyRef::TNEVIntegerKeyType::None) {
        const TNEVKeyPathPosition found = FindIntegerPosition(*this, key, reference, searchType, startPos, position);
        if (found != kppUnknown) {
            if (position == count) LKeyRef->SetAppendHint(true);
            return found;
        }
    }
    if (!leaf && reference && searchType == 2) {
        const TNEVKeyPathPosition found = FindChildEntry(startPos, count, compareKeyOnly, compareEntry, position);
        if (position == count) LKeyRef->SetAppendHint(true);
        return found;
    }
    const auto ahead = [&](int32_t low, int32_t high) { PrefetchSearch(entries, entrySize, low, high); };
    if (FindEqualEntry(startPos, count - 1, compareEntry, ahead, position)) {
        if (searchType == 0) {
            while (position > startPos && compareKeyOnly(position - 1) == 0) --position;
        } else if (searchType == 1) {
            while (position < count - 1 && compareKeyOnly(position + 1) == 0) ++position;
        }
        return kppOnKey;
    }
    if (position == count) LKeyRef->SetAppendHint(true);
    return kppBeforeKey;
}

int32_t TNEVBTreePage::LastSeparatorNotAbove(int32_t sessionID, const uint8_t* key, bool& equal) {
    const int32_t count = EntryCount();
    const TKeyCompare compareKey(*this, sessionID, key, false);
    equal = false;
    // As in FindPositionInPage: keys in ascending order go past the last
    // separator of every node on their path.
    if (LKeyRef->AppendHint() && count > 1) {
        const int result = compareKey(count - 1);
        if (result >= 0) {
            equal = result == 0;
            return count - 1;
        }
        LKeyRef->SetAppendHint(false);
    }
    using Type = TNEVBTreeKeyRef::TNEVIntegerKeyType;
    int32_t last = -1;
    switch (LKeyRef->SingleIntegerType()) {
        case Type::Int8: last = LastIntegerSeparatorNotAbove<int8_t>(*this, key, equal); break;
        case Type::UInt8: last = LastIntegerSeparatorNotAbove<uint8_t>(*this, key, equal); break;
        case Type::Int16: last = LastIntegerSeparatorNotAbove<int16_t>(*this, key, equal); break;
        case Type::UInt16: last = LastIntegerSeparatorNotAbove<uint16_t>(*this, key, equal); break;
        case Type::Int32: last = LastIntegerSeparatorNotAbove<int32_t>(*this, key, equal); break;
        case Type::UInt32: last = LastIntegerSeparatorNotAbove<uint32_t>(*this, key, equal); break;
        case Type::None: break;
    }
    if (last >= 0) {
        if (last == count - 1) LKeyRef->SetAppendHint(true);
        return last;
    }
    const auto ahead = [&](int32_t low, int32_t high) { PrefetchSearch(GetPKey(0), EntrySize(), low, high); };
    int lastResult;
    const int32_t low = FirstEntryAbove(1, count - 1, compareKey, ahead, lastResult);
    if (low == count) LKeyRef->SetAppendHint(true);
    equal = low > 1 && lastResult == 0;
    return low - 1;
}

// Tree operations: forwarded by the page's kind.

void TNEVBTreePage::InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                    const uint8_t* reference) {
    keyPath.Clear();
    // A split leaves entries on both halves only when a page holds two.
    const int64_t widestEntry = int64_t(LKeyRef->ShortKeySize()) + std::max<int32_t>(LKeyRef->ReferenceSize(), kNodeReferenceSize);
    // Both page kinds must pass, so the wider of the leaf reference and the child page number
    // counts. A 100-byte key with an 8-byte reference needs 18 + 2 * 108 = 234 bytes.
    if (kHeaderSize + 2 * widestEntry > int64_t(PageDataSize()))
        NEVRaise(20040, "Index key is too large for the page size. KeySize=%d", LKeyRef->ShortKeySize());
    const bool reshaped = Controller().InsertLeafEntry(sessionID, key, keyPath, reference);
    if (reshaped) {
        // A split leaves the path pointing at pages that changed; find the
        // new entry again by its key and reference.
        keyPath.Clear();
        // The direct descent is tried first; if it misses, its partial path is dropped and the
        // controller's own search runs from the root.
        if (!SeekEntry(sessionID, key, keyPath, reference)) {
            keyPath.Clear();
            FindEntry(sessionID, key, keyPath, reference);
        }
    }
    keyPath.PositionType = kppOnKey;
}

void TNEVBTreePage::InsertNodeEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                    const uint8_t* reference) {
    if (IsLeaf()) NEVRaise(20020, "Internal index error");
    FNodeController.InsertNodeEntry(sessionID, key, keyPath, reference);
}

void TNEVBTreePage::DeleteNodeEntry(int32_t sessionID, TNEVKeyPath& keyPath, bool mergeWithLeft,
                                    const uint8_t* removedFirstKey) {
    if (IsLeaf()) NEVRaise(20024, "Internal index error");
    FNodeController.DeleteNodeEntry(sessionID, keyPath, mergeWithLeft, removedFirstKey);
}

bool TNEVBTreePage::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                    const uint8_t* reference) {
    keyPath.Clear();
    return Controller().DeleteLeafEntry(sessionID, key, keyPath, reference);
}

// The path is not cleared here, unlike in insert and delete, so the caller must pass an empty one
// when starting at the root.
bool TNEVBTreePage::FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                              const uint8_t* reference) {
    return Controller().FindEntry(sessionID, key, keyPath, reference);
}

// Adds one path item per node level, then lets the leaf's controller search the leaf with that
// path. Without a key or a reference there is nothing to tell equal keys apart by, so the general
// search is used.
bool TNEVBTreePage::SeekEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                              const uint8_t* reference) {
    if (!key || !reference) return FindEntry(sessionID, key, keyPath, reference);
    std::unique_ptr<TNEVBTreePage> page = NewView();
    page->GetIndexPage(sessionID, PageNo());
    while (!page->IsLeaf()) {
        int32_t position = 0;
        // Starts at entry 1 because the key of entry 0 has no meaning on a node. A key below each
        // separator gives position 1, and the step back below then leads to child 0.
        const TNEVKeyPathPosition found = page->FindPositionInPage(sessionID, key, reference, 2, 1, false, position);
        if (found == kppEOF) return false;
        if (found == kppBeforeKey) --position;
        keyPath.AddItem(page->PageNo(), position, page->EntryCount());
        // Read before the fetch, which releases the node page holding this number.
        const int32_t childNo = page->ChildPageNo(position);
        // Checked before the next level is fetched, so a path that has used up its levels raises
        // here and not while adding another item.
        page->SetDepth(keyPath.Count);
        page->GetIndexPage(sessionID, childNo);
    }
    return page->Controller().FindEntry(sessionID, key, keyPath, reference);
}

bool TNEVBTreePage::GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    return Controller().GetFirstPosition(sessionID, keyPath);
}

bool TNEVBTreePage::GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    return Controller().GetLastPosition(sessionID, keyPath);
}

bool TNEVBTreePage::FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath, TNEVSearchCondition op,
                                    const uint8_t* key) {
    if (EntryCount() == 0) return false;
    return Controller().FindByCondition(sessionID, first, keyPath, op, key);
}

void TNEVBTreePage::FreeAllPages(int32_t sessionID, bool keepRootPage) {
    Controller().FreeAllPages(sessionID, keepRootPage, 0);
}

void TNEVBTreePage::CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath) {
    Controller().CheckIntegrity(sessionID, keyPath);
}

bool TNEVBTreePage::GetFirstKey(int32_t sessionID, TNEVKeyBytes& key) { return Controller().GetFirstKey(sessionID, key); }

bool TNEVBTreePage::GetLastKey(int32_t sessionID, TNEVKeyBytes& key) { return Controller().GetLastKey(sessionID, key); }

bool TNEVBTreePage::GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    return Controller().GetFirstEntry(sessionID, key, reference);
}

bool TNEVBTreePage::GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    return Controller().GetLastEntry(sessionID, key, reference);
}

// Stepping: the deepest level that can move moves by one entry; every level
// below it moves to the neighbouring page of its level.

bool TNEVBTreePage::GetNextPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    // Works from the entry numbers and counts stored in the path, so the path must be fresh: a
    // page changed since then makes the step wrong. At the end of the tree the path is left
    // unchanged.
    if (keyPath.Count == 0) NEVRaise(20023, "Index error: invalid position");
    int32_t level = keyPath.Count - 1;
    while (level >= 0 && keyPath.Item(level).EntryNo >= keyPath.Item(level).EntryCount - 1) --level;
    if (level < 0) return false;
    ++keyPath.Item(level).EntryNo;
    std::unique_ptr<TNEVBTreePage> view = NewView();
    // The level above moved one child to the right, so each lower page is replaced by its right
    // neighbour at entry 0. From entry 1 of 3 in the root and entry 4 of 5 in the leaf, the step
    // gives root entry 2 and entry 0 of the next leaf.
    for (int32_t below = level + 1; below < keyPath.Count; ++below) {
        TNEVKeyPathItem& item = keyPath.Item(below);
        view->GetIndexPage(sessionID, item.PageNo);
        const int32_t right = view->RightPageNo();
        if (right == -1) NEVRaise(20021, "Index error: invalid page number");
        view->GetIndexPage(sessionID, right);
        item = {right, 0, view->EntryCount()};
    }
    return true;
}

bool TNEVBTreePage::GetPriorPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    if (keyPath.Count == 0) NEVRaise(30713, "Index error: invalid position");
    int32_t level = keyPath.Count - 1;
    while (level >= 0 && keyPath.Item(level).EntryNo < 1) --level;
    if (level < 0) return false;
    --keyPath.Item(level).EntryNo;
    std::unique_ptr<TNEVBTreePage> view = NewView();
    for (int32_t below = level + 1; below < keyPath.Count; ++below) {
        TNEVKeyPathItem& item = keyPath.Item(below);
        view->GetIndexPage(sessionID, item.PageNo);
        const int32_t left = view->LeftPageNo();
        if (left == -1) NEVRaise(20022, "Index error: invalid page number");
        view->GetIndexPage(sessionID, left);
        item = {left, view->EntryCount() - 1, view->EntryCount()};
    }
    return true;
}
