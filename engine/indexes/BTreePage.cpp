#include "engine/indexes/BTreePage.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/NEVExcept.h"

TNEVBTreePage::TNEVBTreePage(TNEVPageManager& pageManager, TNEVBTreeKeyRef& keyRef)
    : TNEVPageController(nullptr),
      LKeyRef(&keyRef),
      LPageManager(&pageManager),
      FLeafController(*this),
      FNodeController(*this) {}

TNEVBTreePage::~TNEVBTreePage() = default;  // the guard releases the page

std::unique_ptr<TNEVBTreePage> TNEVBTreePage::NewView() const {
    return std::make_unique<TNEVBTreePage>(*LPageManager, *LKeyRef);
}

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

void TNEVBTreePage::CheckHeader() const {
    // A page from a damaged file must not lead the tree outside its buffer.
    const bool fits = LPage->PageHeader()->PageType == ptTableIndex && KeyPrefixSize() == LKeyRef->ShortKeySize() &&
                      !HasSuffixes() && PagePrefixSize() == 0 && !IsOverfull();
    if (!fits) NEVRaise(20026, "Invalid index page. PageNo=%d", PageNo());
}

void TNEVBTreePage::PutIndexPage() {
    LPage = nullptr;
    FGuard.Release();
}

void TNEVBTreePage::RemoveIndexPage(int32_t sessionID, int32_t pageNo) { LPageManager->RemovePage(sessionID, pageNo); }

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

bool TNEVBTreePage::IsOverfull() const {
    return int64_t(EntriesOffset()) + int64_t(EntryCount()) * EntrySize() > int64_t(PageDataSize());
}

bool TNEVBTreePage::IsUnderfull() const {
    return int64_t(EntryCount()) * EntrySize() < (int64_t(PageDataSize()) - PagePrefixSize() - kHeaderSize) / 2;
}

bool TNEVBTreePage::FitsEntries(int32_t count) const {
    return int64_t(count) * EntrySize() + EntriesOffset() < int64_t(PageDataSize());
}

void TNEVBTreePage::Init() {
    std::memset(Data(), 0, size_t(kHeaderSize));
    SetLeftPageNo(-1);
    SetRightPageNo(-1);
}

void TNEVBTreePage::InitAsRoot() {
    Init();
    SetIsRoot(true);
    SetIsLeaf(true);
    Data()[10] = 1;  // HasKeys
    Data()[11] = 0;  // HasSuffixes
    SetUInt16(12, uint16_t(LKeyRef->ShortKeySize()));
    SetEntryCount(0);
    SetUInt16(16, 0);
}

uint8_t* TNEVBTreePage::GetPKey(int32_t position) const {
    return Data() + EntriesOffset() + int64_t(position) * EntrySize();
}

uint8_t* TNEVBTreePage::GetPReference(int32_t position) const { return GetPKey(position) + KeyPrefixSize(); }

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

TNEVKeyBytes TNEVBTreePage::KeyAt(int32_t position) const {
    const uint8_t* key = GetPKey(position);
    return TNEVKeyBytes(key, key + KeyPrefixSize());
}

void TNEVBTreePage::CopyFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count) {
    std::memmove(Data(), source.Data(), size_t(source.EntriesOffset()));
    SetEntryCount(0);
    AppendFrom(source, startNo, count);
}

void TNEVBTreePage::AppendFrom(const TNEVBTreePage& source, int32_t startNo, int32_t count) {
    if (count <= 0) return;
    const int32_t size = EntrySize();
    std::memmove(GetPKey(EntryCount()), source.GetPKey(startNo), size_t(count) * size_t(size));
    SetEntryCount(uint16_t(EntryCount() + count));
}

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
    if (needed > PageSize()) EnlargePageBuffer(uint32_t(needed));
    std::memmove(GetPKey(position + 1), GetPKey(position), size_t(count - position) * size_t(size));
    std::memset(GetPKey(position), 0, size_t(size));
    UpdateKey(position, key);
    UpdateReference(position, reference);
    SetEntryCount(uint16_t(count + 1));
}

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
    // Entry i starts at entries + i x entrySize; its reference follows its
    // keyPrefix key bytes.
    const uint8_t* const entries = GetPKey(0);
    const int64_t entrySize = EntrySize();
    const int32_t keyPrefix = KeyPrefixSize();
    const TNEVBTreeKeyRef::TNEVValueCompare integerCompare = LKeyRef->SingleIntegerCompare();
    const bool descending = integerCompare && LKeyRef->SingleIntegerDescending();
    auto compareKeyOnly = [&](int32_t pos) {
        const uint8_t* stored = entries + int64_t(pos) * entrySize;
        if (integerCompare) {
            // One integer part: its null flag (a null is lower than any
            // value), then its value; the order CompareShortKeys gives.
            int result;
            if (key[0] != 0 || stored[0] != 0)
                result = (key[0] != 0) == (stored[0] != 0) ? 0 : (key[0] != 0 ? -1 : 1);
            else
                result = integerCompare(key + 1, stored + 1);
            return descending ? -result : result;
        }
        return LKeyRef->CompareShortKeys(key, stored, leaf ? stored + keyPrefix : nullptr, nullptr, sessionID,
                                         mayUseFullKeys);
    };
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
    int32_t low = startPos;
    int32_t high = count - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const int result = compareEntry(middle);
        if (result < 0) {
            high = middle - 1;
        } else if (result > 0) {
            low = middle + 1;
        } else {
            position = middle;
            if (searchType == 0) {
                while (position > startPos && compareKeyOnly(position - 1) == 0) --position;
            } else if (searchType == 1) {
                while (position < count - 1 && compareKeyOnly(position + 1) == 0) ++position;
            }
            return kppOnKey;
        }
    }
    position = low;
    if (low == count) LKeyRef->SetAppendHint(true);
    return kppBeforeKey;
}

// Tree operations: forwarded by the page's kind.

void TNEVBTreePage::InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                    const uint8_t* reference) {
    keyPath.Clear();
    // A split leaves entries on both halves only when a page holds two.
    const int64_t widestEntry = int64_t(LKeyRef->ShortKeySize()) + std::max<int32_t>(LKeyRef->ReferenceSize(), kNodeReferenceSize);
    if (kHeaderSize + 2 * widestEntry > int64_t(PageDataSize()))
        NEVRaise(20040, "Index key is too large for the page size. KeySize=%d", LKeyRef->ShortKeySize());
    const bool reshaped = Controller().InsertLeafEntry(sessionID, key, keyPath, reference);
    if (reshaped) {
        // A split leaves the path pointing at pages that changed; find the
        // new entry again by its key and reference.
        keyPath.Clear();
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

bool TNEVBTreePage::FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                              const uint8_t* reference) {
    return Controller().FindEntry(sessionID, key, keyPath, reference);
}

bool TNEVBTreePage::SeekEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                              const uint8_t* reference) {
    if (!key || !reference) return FindEntry(sessionID, key, keyPath, reference);
    std::unique_ptr<TNEVBTreePage> page = NewView();
    page->GetIndexPage(sessionID, PageNo());
    while (!page->IsLeaf()) {
        int32_t position = 0;
        const TNEVKeyPathPosition found = page->FindPositionInPage(sessionID, key, reference, 2, 1, false, position);
        if (found == kppEOF) return false;
        if (found == kppBeforeKey) --position;
        keyPath.AddItem(page->PageNo(), position, page->EntryCount());
        const int32_t childNo = page->ChildPageNo(position);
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
    if (keyPath.Count == 0) NEVRaise(20023, "Index error: invalid position");
    int32_t level = keyPath.Count - 1;
    while (level >= 0 && keyPath.Item(level).EntryNo >= keyPath.Item(level).EntryCount - 1) --level;
    if (level < 0) return false;
    ++keyPath.Item(level).EntryNo;
    std::unique_ptr<TNEVBTreePage> view = NewView();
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
    if (keyPath.Count == 0) NEVRaise(20023, "Index error: invalid position");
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
