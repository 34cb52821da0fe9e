/*
 * Carries out the tree operations that end on a leaf: insert, delete, lookup, search by condition,
 * first and last entries, and an order check. They work on the one page in FPage, which must
 * already hold the leaf. Searches that succeed append the page, the position and the entry count
 * to the key path, while a failed one leaves the path as it was. Insert and delete change the page
 * first and only then split it or try to merge it, using the path gathered above the leaf.
 */
#include "engine/indexes/BTreeLeafController.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePage.h"

int TNEVBTreeLeafController::CompareEntryReference(int32_t, const uint8_t*, const uint8_t* reference,
                                                   int32_t position) {
    return TNEVBTreeKeyRef::CompareReferences(reference, FPage.GetPReference(position), FPage.ReferenceSize());
}

// Returns true when the page was split. The path then gets no item for the leaf, because the
// entry's position was found before the split; on false the path ends at the new entry.
bool TNEVBTreeLeafController::InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                              const uint8_t* reference) {
    int32_t position = 0;
    FPage.FindPositionInPage(sessionID, key, reference, 2, 0, true, position);
    // The entry goes in before the size check, so a full page briefly holds one too many and the
    // split divides a page that already contains the new entry.
    FPage.InsertEntryAt(position, key, reference);
    FPage.MarkDirty();
    if (FPage.IsOverfull()) {
        if (FPage.IsRoot())
            SplitRoot(sessionID);
        else
            SplitPage(sessionID, keyPath, keyPath.Count - 1);
        return true;
    }
    keyPath.AddItem(FPage.PageNo(), position, FPage.EntryCount());
    return false;
}

// Returns the entry's position, or -1 when it is not on this page. A key without a reference gives
// the position the search found; with neither key nor reference the result is -1.
int32_t TNEVBTreeLeafController::LocateEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference) {
    const int32_t count = FPage.EntryCount();
    const int32_t size = FPage.ReferenceSize();
    if (!key) {
        // Without a key the references alone identify the entry.
        for (int32_t position = 0; position < count; ++position)
            if (reference && TNEVBTreeKeyRef::CompareReferences(FPage.GetPReference(position), reference, size) == 0)
                return position;
        return -1;
    }
    int32_t position = 0;
    if (FPage.FindPositionInPage(sessionID, key, reference, 0, 0, true, position) != kppOnKey) return -1;
    if (!reference) return position;
    // Equal keys can stand side by side, so the walk goes on from the found position until the
    // reference matches or the key changes. With keys 5, 5, 7 and references 1, 2, 3, a search for
    // key 5 with reference 9 passes positions 0 and 1 and ends with -1 at the 7.
    for (; position < count; ++position) {
        if (TNEVBTreeKeyRef::CompareReferences(FPage.GetPReference(position), reference, size) == 0) return position;
        if (FPage.KeyRef().CompareShortKeys(key, FPage.GetPKey(position), FPage.GetPReference(position), nullptr,
                                            sessionID, false) != 0)
            return -1;
    }
    return -1;
}

bool TNEVBTreeLeafController::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                              const uint8_t* reference) {
    const int32_t position = LocateEntry(sessionID, key, reference);
    if (position < 0) return false;
    if (FPage.EntryCount() == 0) NEVRaise(20025, "Index error: page is empty");
    FPage.DeleteEntryAt(position);
    FPage.MarkDirty();
    // The root is exempt from the minimum fill, so a tree of one leaf can shrink until it is
    // empty. The last path item is passed on because the leaf has not added itself.
    if (!FPage.IsRoot() && FPage.IsUnderfull()) TryMerge(sessionID, keyPath, keyPath.Count - 1);
    return true;
}

// A leaf has no child pages, so its own page is the only one to remove; with keepPage nothing
// happens here.
void TNEVBTreeLeafController::FreeAllPages(int32_t sessionID, bool keepPage, int32_t) {
    if (!keepPage) FPage.RemoveIndexPage(sessionID, FPage.PageNo());
}

void TNEVBTreeLeafController::CheckIntegrity(int32_t sessionID, TNEVKeyPath&) {
    TNEVBTreeKeyRef& keyRef = FPage.KeyRef();
    // Equal sizes mean that no key part is cut, so equal short keys are truly equal and their
    // references must rise strictly. With cut keys a tie may hide a difference in the full keys,
    // so the order of the references proves nothing.
    const bool completeKeys = keyRef.ShortKeySize() == keyRef.FullKeySize();
    const int32_t size = FPage.ReferenceSize();
    // Compares neighbours only; a page with fewer than two entries has no pair to check.
    for (int32_t i = 0; i + 1 < FPage.EntryCount(); ++i) {
        const int result = keyRef.CompareShortKeys(FPage.GetPKey(i), FPage.GetPKey(i + 1), FPage.GetPReference(i + 1),
                                                   FPage.GetPReference(i), sessionID, false);
        const bool referencesOutOfOrder =
            result == 0 && completeKeys &&
            TNEVBTreeKeyRef::CompareReferences(FPage.GetPReference(i), FPage.GetPReference(i + 1), size) >= 0;
        if (result > 0 || referencesOutOfOrder)
            NEVRaise(20028, "Index integrity error. PageNo=%d EntryNo=%d", FPage.PageNo(), i);
    }
}

bool TNEVBTreeLeafController::FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                        const uint8_t* reference) {
    const int32_t position = LocateEntry(sessionID, key, reference);
    if (position < 0) return false;
    keyPath.AddItem(FPage.PageNo(), position, FPage.EntryCount());
    keyPath.PositionType = kppOnKey;
    return true;
}

bool TNEVBTreeLeafController::GetFirstPosition(int32_t, TNEVKeyPath& keyPath) {
    if (FPage.EntryCount() == 0) return false;
    keyPath.AddItem(FPage.PageNo(), 0, FPage.EntryCount());
    return true;
}

bool TNEVBTreeLeafController::GetLastPosition(int32_t, TNEVKeyPath& keyPath) {
    if (FPage.EntryCount() == 0) return false;
    keyPath.AddItem(FPage.PageNo(), FPage.EntryCount() - 1, FPage.EntryCount());
    return true;
}

// Finds the first or last entry for which "entry op key" holds. With keys 10, 20, 20, 30 and key
// 20, scEqual gives positions 1 and 2, the last scLower is 0 and the first scGreater is 3.
bool TNEVBTreeLeafController::FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath,
                                              TNEVSearchCondition op, const uint8_t* key) {
    const int32_t count = FPage.EntryCount();
    if (count == 0) return false;
    const int32_t last = count - 1;
    // Leaf entries compare with full keys allowed; references are not compared.
    auto compareWith = [&](int32_t position) {
        // The search key is the first operand, so a positive result means that the entry is below
        // the key.
        return FPage.KeyRef().CompareShortKeys(key, FPage.GetPKey(position), FPage.GetPReference(position), nullptr,
                                               sessionID, true);
    };
    auto findPosition = [&](int searchType) {
        int32_t position = 0;
        // Type 0 stops at the first entry equal to the key and type 1 at the last. Without an
        // equal entry the position is where the key would stand, which may be one past the last
        // entry.
        const TNEVKeyPathPosition found =
            FPage.FindPositionInPage(sessionID, key, nullptr, searchType, 0, true, position);
        return std::make_pair(found == kppOnKey, position);
    };
    int32_t result = -1;
    if (op == scNone || !key) {
        result = first ? 0 : last;
    } else {
        switch (op) {
            case scEqual: {
                const auto [onKey, position] = findPosition(first ? 0 : 1);
                if (onKey) result = position;
                break;
            }
            case scLower:
                if (first) {
                    // The entries are in order, so if the lowest one does not qualify, none does;
                    // the mirrored cases below test the last entry for the same reason.
                    if (compareWith(0) > 0) result = 0;
                } else {
                    result = findPosition(0).second - 1;  // before the first entry >= key
                }
                break;
            case scGreater:
                if (first) {
                    const auto [onKey, position] = findPosition(1);
                    result = onKey ? position + 1 : position;  // after the last entry <= key
                } else if (compareWith(last) < 0) {
                    result = last;
                }
                break;
            case scLowerEqual:
                if (first) {
                    if (compareWith(0) >= 0) result = 0;
                } else {
                    const auto [onKey, position] = findPosition(1);
                    result = onKey ? position : position - 1;  // the last entry <= key
                }
                break;
            case scGreaterEqual:
                if (first) {
                    result = findPosition(0).second;  // the first entry >= key
                } else if (compareWith(last) <= 0) {
                    result = last;
                }
                break;
            default:
                break;
        }
    }
    // Catches both ends: -1 when nothing qualified, and count when the first greater entry would
    // lie beyond this page. For keys 10 to 30, key 35 with scGreater ends here.
    if (result < 0 || result > last) return false;
    keyPath.AddItem(FPage.PageNo(), result, count);
    keyPath.PositionType = kppOnKey;
    return true;
}

bool TNEVBTreeLeafController::GetFirstKey(int32_t, TNEVKeyBytes& key) {
    if (FPage.EntryCount() == 0) return false;
    key = FPage.KeyAt(0);
    return true;
}

bool TNEVBTreeLeafController::GetLastKey(int32_t, TNEVKeyBytes& key) {
    if (FPage.EntryCount() == 0) return false;
    key = FPage.KeyAt(FPage.EntryCount() - 1);
    return true;
}

bool TNEVBTreeLeafController::GetFirstEntry(int32_t, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    if (FPage.EntryCount() == 0) return false;
    key = FPage.KeyAt(0);
    const uint8_t* ref = FPage.GetPReference(0);
    // The bytes are copied out, so the caller's reference does not depend on the page staying in
    // memory.
    reference.assign(ref, ref + FPage.ReferenceSize());
    return true;
}

bool TNEVBTreeLeafController::GetLastEntry(int32_t, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    const int32_t count = FPage.EntryCount();
    if (count == 0) return false;
    key = FPage.KeyAt(count - 1);
    const uint8_t* ref = FPage.GetPReference(count - 1);
    reference.assign(ref, ref + FPage.ReferenceSize());
    return true;
}
