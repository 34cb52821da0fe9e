/*
 * Carries a tree operation through one node page: it picks a child by the separators, attaches a
 * page view to it and hands the operation to that child's own controller, so calls recurse down to
 * the leaf. The separator of entry 0 takes no part in searches, which start at position 1; a key
 * below every other separator belongs to child 0. The descents that build a key path add this
 * page's item before going down, and splits and merges later use those items to reach the parents.
 * Changes come back up through InsertNodeEntry and DeleteNodeEntry, which may in turn split, merge
 * or shrink this page.
 */
#include "engine/indexes/BTreeNodeController.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePage.h"

// Returns a heap view that the caller owns. When it is used as a temporary, as in
// Child(...)->Controller().FindEntry(...), it lives until the whole statement ends, so its page
// stays attached during the recursion below it.
std::unique_ptr<TNEVBTreePage> TNEVBTreeNodeController::Child(int32_t sessionID, int32_t position) const {
    std::unique_ptr<TNEVBTreePage> child = FPage.NewView();
    AttachChild(sessionID, position, *child);
    return child;
}

// The position must be a valid entry of this page; it isn't checked here. A view that already
// holds a page gives it up first, which lets AttachChildForEntry attach the same view twice.
void TNEVBTreeNodeController::AttachChild(int32_t sessionID, int32_t position, TNEVBTreePage& child) const {
    // The depth goes first because SetDepth raises at the level limit, so child links that run in
    // a circle end in an error before another page is read.
    child.SetDepth(FPage.Depth() + 1);
    child.GetIndexPage(sessionID, FPage.ChildPageNo(position));
}

// FindPositionInPage calls this on a node when the key equals a separator and a reference was
// given. Each call reads at least one page, so the searches try to settle on keys first.
int TNEVBTreeNodeController::CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                                   int32_t position) {
    // Equal separators say nothing about references: compare with the first
    // leaf entry of the child's subtree.
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, position, child);
    return CompareWithFirstEntry(sessionID, key, reference, child);
}

// The result has the sign of (key, reference) against the stored entry: below zero means it sorts
// before the whole subtree. An empty page on the way gives 1, so the caller treats the subtree as
// a place the entry can go.
int TNEVBTreeNodeController::CompareWithFirstEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                                   const TNEVBTreePage& subtree) const {
    // Down the first children to the subtree's first leaf; the entry is
    // compared where it lies.
    const TNEVBTreePage* leaf = &subtree;
    TNEVBTreePage walk(FPage.IndexPageManager(), FPage.KeyRef());
    while (!leaf->IsLeaf()) {
        if (leaf->EntryCount() == 0) return 1;
        // From the second round on, leaf is walk itself, so the child number is taken before walk
        // lets go of the page it is read from.
        const int32_t childNo = leaf->ChildPageNo(0);
        walk.SetDepth(leaf->Depth() + 1);
        walk.GetIndexPage(sessionID, childNo);
        leaf = &walk;
    }
    if (leaf->EntryCount() == 0) return 1;
    TNEVBTreeKeyRef& keyRef = FPage.KeyRef();
    // The separator searches in this controller pass false as the last argument; here it is true,
    // since the stored side is a leaf entry and its reference can be given along.
    const int result = keyRef.CompareShortKeys(key, leaf->GetPKey(0), leaf->GetPReference(0), nullptr, sessionID, true);
    if (result != 0) return result;
    // References decide only between equal keys.
    return TNEVBTreeKeyRef::CompareReferences(reference, leaf->GetPReference(0), keyRef.ReferenceSize());
}

// Say the separators from position 1 are 10, 20, 20 and the key is 20: the first search gives
// position 3. If child 3 starts with reference 9 and the new one is 12, the entry goes there. If
// it is 7 and child 2 starts with 5, the second search ends before position 3 and the step back
// gives child 2. With reference 3 it ends before position 2, which gives child 1.
int32_t TNEVBTreeNodeController::AttachChildForEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                                     TNEVBTreePage& child) {
    // LastSeparatorNotAbove has no result for an empty node: it would still name a position, and
    // the child number would be read from an entry that isn't there.
    if (FPage.EntryCount() == 0) NEVRaise(30714, "Invalid index page. PageNo=%d", FPage.PageNo());
    // By the keys alone first: only a separator equal to the key needs the
    // reference compared, with the first entry of the child found, which is
    // where the entry goes unless its reference is lower than that entry's
    // (entries of a key mostly come in reference order).
    bool equal = false;
    int32_t position = FPage.LastSeparatorNotAbove(sessionID, key, equal);
    AttachChild(sessionID, position, child);
    if (!equal || CompareWithFirstEntry(sessionID, key, reference, child) >= 0) return position;
    const TNEVKeyPathPosition found = FPage.FindPositionInPage(sessionID, key, reference, 2, 1, false, position);
    if (found == kppEOF) NEVRaise(30715, "Invalid index page. PageNo=%d", FPage.PageNo());
    // Before position p means above separator p - 1 and below separator p, so the child is p - 1.
    // The search starts at 1, so this is never below 0.
    if (found == kppBeforeKey) --position;
    AttachChild(sessionID, position, child);
    return position;
}

bool TNEVBTreeNodeController::InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                              const uint8_t* reference) {
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());  // on the stack: one a level
    int32_t position = 0;
    // Without a key or a reference there is no pair to compare with a first entry, so the plain
    // page search decides; it takes a null key as all zero bytes.
    if (key && reference) {
        position = AttachChildForEntry(sessionID, key, reference, child);
    } else {
        const TNEVKeyPathPosition found = FPage.FindPositionInPage(sessionID, key, reference, 2, 1, false, position);
        if (found == kppEOF) NEVRaise(30716, "Invalid index page. PageNo=%d", FPage.PageNo());
        if (found == kppBeforeKey) --position;
        AttachChild(sessionID, position, child);
    }
    // This must come before the call below: a leaf that overflows finds its parents, and the entry
    // to insert after, through the path.
    keyPath.AddItem(FPage.PageNo(), position, FPage.EntryCount());
    return child.Controller().InsertLeafEntry(sessionID, key, keyPath, reference);
}

bool TNEVBTreeNodeController::DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                              const uint8_t* reference) {
    int32_t position = 0;
    // The same choice of child as for an insert, so among equal separators the reference leads to
    // the one subtree that should hold the entry.
    const TNEVKeyPathPosition found = FPage.FindPositionInPage(sessionID, key, reference, 2, 1, false, position);
    if (found == kppEOF) NEVRaise(30717, "Invalid index page. PageNo=%d", FPage.PageNo());
    if (found == kppBeforeKey) --position;
    keyPath.AddItem(FPage.PageNo(), position, FPage.EntryCount());
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());  // on the stack: one a level
    AttachChild(sessionID, position, child);
    return child.Controller().DeleteLeafEntry(sessionID, key, keyPath, reference);
}

// Returns true when this page had to be split. The path's ItemNo must stand on this page's level,
// as its EntryNo names the child that was split.
bool TNEVBTreeNodeController::InsertNodeEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                              const uint8_t* reference) {
    const int32_t count = FPage.EntryCount();
    // With no or one entry, or no usable path item, the new entry goes last. Otherwise it follows
    // the split child: with 4 entries and EntryNo 2 it goes to position 3. The lower bound of 1
    // keeps entry 0 the leftmost child.
    int32_t position = count;
    if (count > 1 && keyPath.ItemNo >= 0 && keyPath.ItemNo < keyPath.Count)
        position = std::clamp(keyPath.Item(keyPath.ItemNo).EntryNo + 1, 1, count);
    // The page may be too full after this, as InsertEntryAt enlarges the buffer when needed. The
    // split below must follow, because GetIndexPage rejects an overfull page.
    FPage.InsertEntryAt(position, key, reference);
    FPage.MarkDirty();
    if (!FPage.IsOverfull()) return false;
    // A root has no parent to take a separator, so it is split by its own method; for other pages
    // the path level of the parent is passed on.
    if (FPage.IsRoot())
        SplitRoot(sessionID);
    else
        SplitPage(sessionID, keyPath, keyPath.ItemNo - 1);
    return true;
}

void TNEVBTreeNodeController::SetSeparator(int32_t sessionID, const TNEVKeyPath& keyPath, int32_t level,
                                           int32_t position, const uint8_t* key) {
    // FPage is the page at level ItemNo, so it is changed directly. Other levels are ancestors,
    // reached through a view of their own by the page number in the path.
    if (level == keyPath.ItemNo) {
        FPage.UpdateKey(position, key);
        FPage.MarkDirty();
        return;
    }
    std::unique_ptr<TNEVBTreePage> page = FPage.NewView();
    page->GetIndexPage(sessionID, keyPath.Item(level).PageNo);
    if (position < 0 || position >= page->EntryCount()) NEVRaise(30718, "Invalid index page. PageNo=%d", page->PageNo());
    // The key must hold KeyPrefixSize bytes; UpdateKey copies that many.
    page->UpdateKey(position, key);
    page->MarkDirty();
}

// The path's ItemNo must be this page's level and its EntryNo the merged child. Separators are
// corrected first, then the entry is removed, and last the page itself is checked for shrinking or
// merging.
void TNEVBTreeNodeController::DeleteNodeEntry(int32_t sessionID, TNEVKeyPath& keyPath, bool mergeWithLeft,
                                              const uint8_t* removedFirstKey) {
    const int32_t level = keyPath.ItemNo;
    const int32_t count = FPage.EntryCount();
    const int32_t position = (level >= 0 && level < keyPath.Count) ? keyPath.Item(level).EntryNo : -1;
    if (position < 0 || position >= count) NEVRaise(30719, "Invalid index page. PageNo=%d", FPage.PageNo());

    // Keep every separator a lower bound of its subtree.
    if (mergeWithLeft) {
        // The removed child's entries went to the subtree on the left; when
        // it was the first child, this subtree now begins at entry 1.
        if (position == 0 && count > 1) {
            // A position above 0 needs no such change: the left neighbour in this page keeps its
            // separator, which is still a lower bound after the merge.
            const TNEVKeyBytes separator = FPage.KeyAt(1);
            for (int32_t up = level - 1; up >= 0; --up) {
                // At an ancestor where the path takes entry 0, this subtree is the first there
                // too, so its bound lies higher up. If every level takes entry 0, it is the
                // leftmost of the tree and has no separator to raise.
                if (keyPath.Item(up).EntryNo > 0) {
                    SetSeparator(sessionID, keyPath, up, keyPath.Item(up).EntryNo, separator.data());
                    break;
                }
            }
        }
    } else {
        // The removed child's entries went to the front of the next subtree.
        TNEVKeyBytes separator;
        // The next subtree takes over the lower bound of the removed child. Entry 0 has no
        // separator that searches rely on, so there the caller's removedFirstKey serves instead.
        if (position > 0)
            separator = FPage.KeyAt(position);
        else if (removedFirstKey)
            separator.assign(removedFirstKey, removedFirstKey + FPage.KeyPrefixSize());
        if (!separator.empty()) {
            // With separators 10 and 20 at positions 1 and 2 and child 1 removed, entry 2 gets the
            // key 10, and the deletion below moves it to position 1. When the removed child is the
            // last of its page, the next subtree hangs under the nearest ancestor whose path entry
            // isn't the last.
            for (int32_t up = level; up >= 0; --up) {
                int32_t pageCount = count;
                if (up != level) {
                    std::unique_ptr<TNEVBTreePage> page = FPage.NewView();
                    page->GetIndexPage(sessionID, keyPath.Item(up).PageNo);
                    // The count comes from the page as it is now, not from the path, whose count
                    // was taken on the way down.
                    pageCount = page->EntryCount();
                }
                const int32_t entryNo = keyPath.Item(up).EntryNo;
                if (entryNo < pageCount - 1) {
                    SetSeparator(sessionID, keyPath, up, entryNo + 1, separator.data());
                    break;
                }
            }
        }
    }

    // Only now, since the path's entry numbers used above count the removed entry too.
    FPage.DeleteEntryAt(position);
    FPage.MarkDirty();
    if (FPage.IsRoot()) {
        // The tree loses a level here while the root keeps its page number.
        if (FPage.EntryCount() == 1) {
            // A root with one child takes over the child's content.
            std::unique_ptr<TNEVBTreePage> child = Child(sessionID, 0);
            FPage.CopyFrom(*child, 0, child->EntryCount());
            // CopyFrom brings the child's header along, so the root mark and the sibling links
            // have to be set again; the leaf mark is meant to come over.
            FPage.SetIsRoot(true);
            FPage.SetLeftPageNo(-1);
            FPage.SetRightPageNo(-1);
            FPage.MarkDirty();
            // The number is read while the view still holds the page, and the view lets go before
            // the page is removed.
            const int32_t childNo = child->PageNo();
            child->PutIndexPage();
            FPage.RemoveIndexPage(sessionID, childNo);
        }
    } else if (FPage.IsUnderfull()) {
        // The parent's level is passed, as merging with a neighbour also changes the parent's
        // entries.
        TryMerge(sessionID, keyPath, level - 1);
    }
}

void TNEVBTreeNodeController::FreeAllPages(int32_t sessionID, bool keepPage, int32_t depth) {
    // Links that run in a circle would otherwise recurse without end.
    if (depth >= TNEVKeyPath::kMaxLevels) NEVRaise(30727, "Index tree is too deep. PageNo=%d", FPage.PageNo());
    // Children go first, because their numbers are read from this page. They are never kept:
    // keepPage applies to the page the call started on.
    for (int32_t i = 0; i < FPage.EntryCount(); ++i)
        Child(sessionID, i)->Controller().FreeAllPages(sessionID, false, depth + 1);
    if (!keepPage) FPage.RemoveIndexPage(sessionID, FPage.PageNo());
}

// Checks the links, then each subtree, then the order of the separators and the entries on both
// sides of them. The path serves as the list of ancestors, and this page's item is taken off again
// at the end.
void TNEVBTreeNodeController::CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath) {
    const int32_t pageNo = FPage.PageNo();
    const int32_t count = FPage.EntryCount();
    if (count == 0) NEVRaise(30726, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, 0);
    TNEVBTreeKeyRef& keyRef = FPage.KeyRef();
    const bool completeKeys = keyRef.ShortKeySize() == keyRef.FullKeySize();
    // All child numbers are collected first, so that each child's sibling links can be compared
    // with its neighbours' numbers.
    std::vector<int32_t> children(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        children[size_t(i)] = FPage.ChildPageNo(i);
        // This page is compared separately, as it joins the path only after the loop.
        if (children[size_t(i)] == pageNo || keyPath.PageExists(children[size_t(i)]))
            NEVRaise(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", pageNo, i);
    }
    keyPath.AddItem(pageNo, 0, count);
    for (int32_t i = 0; i < count; ++i) {
        TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());  // on the stack: one a level
        AttachChild(sessionID, i, child);
        // The left link of the first child and the right link of the last lead to another parent's
        // children, so they aren't compared here.
        if (i > 0 && child.LeftPageNo() != children[size_t(i - 1)])
            NEVRaise(20033, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", pageNo, i);
        if (i + 1 < count && child.RightPageNo() != children[size_t(i + 1)])
            NEVRaise(20034, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", pageNo, i);
        keyPath.Last().EntryNo = i;
        child.Controller().CheckIntegrity(sessionID, keyPath);
    }
    // Starts at 1 because the key of entry 0 is not a bound. Equal separators are allowed, as many
    // entries of one key can fill several children.
    for (int32_t i = 1; i + 1 < count; ++i)
        if (keyRef.CompareShortKeys(FPage.GetPKey(i), FPage.GetPKey(i + 1), nullptr, nullptr, sessionID, false) > 0)
            NEVRaise(20029, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, i);
    // Every boundary: the last entry left of separator i is not above it, the
    // first entry right of it not below it, and equal keys across it keep
    // their references in order.
    for (int32_t i = 1; i < count; ++i) {
        TNEVKeyBytes lastKey, lastReference, firstKey, firstReference;
        const bool hasLast = Child(sessionID, i - 1)->GetLastEntry(sessionID, lastKey, lastReference);
        const bool hasFirst = Child(sessionID, i)->GetFirstEntry(sessionID, firstKey, firstReference);
        const uint8_t* separator = FPage.GetPKey(i);
        if (hasLast && keyRef.CompareShortKeys(lastKey.data(), separator, nullptr, nullptr, sessionID, false) > 0)
            NEVRaise(20030, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, i);
        if (hasFirst && keyRef.CompareShortKeys(firstKey.data(), separator, nullptr, nullptr, sessionID, false) < 0)
            NEVRaise(20031, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, i);
        // When short keys are cut, equal ones can belong to different full keys, so the order of
        // references proves nothing. With complete keys the references must rise strictly; the
        // same one twice is an error as well.
        if (completeKeys && hasLast && hasFirst &&
            keyRef.CompareShortKeys(lastKey.data(), firstKey.data(), firstReference.data(), lastReference.data(),
                                    sessionID, false) == 0 &&
            TNEVBTreeKeyRef::CompareReferences(lastReference.data(), firstReference.data(), keyRef.ReferenceSize()) >= 0)
            NEVRaise(20194, "Index integrity error. PageNo=%d EntryNo=%d", pageNo, i);
    }
    keyPath.DeleteLastItem();
}

// A key equal to a separator can also end the subtree on its left, so the range starts one child
// before the first equal separator. With separators 10, 20, 20, 30 from position 1, key 20 gives
// children 1 to 3, and key 25 gives only child 3.
void TNEVBTreeNodeController::EqualChildRange(int32_t sessionID, const uint8_t* key, int32_t& first, int32_t& last) {
    int32_t position = 0;
    FPage.FindPositionInPage(sessionID, key, nullptr, 0, 1, false, position);
    first = std::max(position - 1, 0);
    const TNEVKeyPathPosition found = FPage.FindPositionInPage(sessionID, key, nullptr, 1, 1, false, position);
    last = found == kppOnKey ? position : position - 1;
}

// On success the path holds the items from here down to the entry. Without a key each child is
// tried in turn, which can read the whole subtree.
bool TNEVBTreeNodeController::FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                                        const uint8_t* reference) {
    const int32_t count = FPage.EntryCount();
    if (count == 0) return false;
    int32_t first = 0, last = count - 1;
    if (key) EqualChildRange(sessionID, key, first, last);
    for (int32_t i = first; i <= last; ++i) {
        keyPath.AddItem(FPage.PageNo(), i, count);
        if (Child(sessionID, i)->Controller().FindEntry(sessionID, key, keyPath, reference)) return true;
        // The item of a child without the entry must go before the next is tried, or the path
        // would show two items for one level.
        keyPath.DeleteLastItem();
    }
    return false;
}

bool TNEVBTreeNodeController::GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    if (FPage.EntryCount() == 0) return false;
    keyPath.AddItem(FPage.PageNo(), 0, FPage.EntryCount());
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, 0, child);
    return child.Controller().GetFirstPosition(sessionID, keyPath);
}

// Each level adds its last entry, so stepping back with GetPriorPosition can start from this path.
bool TNEVBTreeNodeController::GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath) {
    const int32_t count = FPage.EntryCount();
    if (count == 0) return false;
    keyPath.AddItem(FPage.PageNo(), count - 1, count);
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, count - 1, child);
    return child.Controller().GetLastPosition(sessionID, keyPath);
}

// The operator narrows the children to a range, which is then tried from the low end for the first
// match or from the high end for the last. With separators 10, 20, 20, 30 from position 1 and key
// 20, equal gives children 1 to 3, lower 0 to 1, greater 3 to 4, lower or equal 0 to 3, and
// greater or equal 1 to 4.
bool TNEVBTreeNodeController::FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath,
                                              TNEVSearchCondition op, const uint8_t* key) {
    const int32_t count = FPage.EntryCount();
    if (count == 0) return false;
    const int32_t lastChild = count - 1;
    // Position of the first separator >= key, and of the last one <= key
    // (0 when there is none: the leftmost child).
    auto firstSeparatorNotBelow = [&] {
        int32_t position = 0;
        FPage.FindPositionInPage(sessionID, key, nullptr, 0, 1, false, position);
        return position;
    };
    auto lastSeparatorNotAbove = [&] {
        int32_t position = 0;
        const TNEVKeyPathPosition found = FPage.FindPositionInPage(sessionID, key, nullptr, 1, 1, false, position);
        return found == kppOnKey ? position : position - 1;
    };
    int32_t low = 0, high = lastChild;
    // Without an operator or a key every child stays in range, so the search finds the first or
    // last entry of the subtree.
    if (op != scNone && key) {
        switch (op) {
            case scEqual:
                low = firstSeparatorNotBelow() - 1;
                high = lastSeparatorNotAbove();
                break;
            case scLower:
                // The child left of the first separator not below the key can hold lower keys; the
                // children from that separator on cannot.
                high = firstSeparatorNotBelow() - 1;
                break;
            case scGreater:
                // The last child whose separator isn't above the key may hold only keys equal to
                // it, in which case the loop goes on to the next child.
                low = lastSeparatorNotAbove();
                break;
            case scLowerEqual:
                high = lastSeparatorNotAbove();
                break;
            case scGreaterEqual:
                low = firstSeparatorNotBelow() - 1;
                break;
            default:
                break;
        }
    }
    low = std::max(low, 0);
    high = std::min(high, lastChild);
    // Runs no step when high is below low.
    for (int32_t step = 0; step <= high - low; ++step) {
        const int32_t i = first ? low + step : high - step;
        keyPath.AddItem(FPage.PageNo(), i, count);
        TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());  // on the stack: one a level
        AttachChild(sessionID, i, child);
        if (child.FindByCondition(sessionID, first, keyPath, op, key)) return true;
        keyPath.DeleteLastItem();
    }
    return false;
}

bool TNEVBTreeNodeController::GetFirstKey(int32_t sessionID, TNEVKeyBytes& key) {
    if (FPage.EntryCount() == 0) return false;
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, 0, child);
    return child.GetFirstKey(sessionID, key);
}

// Goes down the last children and builds no path; false means that an empty node was met or the
// leaf had no key to give.
bool TNEVBTreeNodeController::GetLastKey(int32_t sessionID, TNEVKeyBytes& key) {
    if (FPage.EntryCount() == 0) return false;
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, FPage.EntryCount() - 1, child);
    return child.GetLastKey(sessionID, key);
}

bool TNEVBTreeNodeController::GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    if (FPage.EntryCount() == 0) return false;
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, 0, child);
    return child.GetFirstEntry(sessionID, key, reference);
}

// CheckIntegrity uses this with GetFirstEntry to get the two entries that meet at a separator,
// however deep the subtrees are.
bool TNEVBTreeNodeController::GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) {
    if (FPage.EntryCount() == 0) return false;
    TNEVBTreePage child(FPage.IndexPageManager(), FPage.KeyRef());
    AttachChild(sessionID, FPage.EntryCount() - 1, child);
    return child.GetLastEntry(sessionID, key, reference);
}
