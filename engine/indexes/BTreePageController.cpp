/*
 * Splits an index page in two and folds a page into a neighbour, for leaves and nodes alike.
 * Entries and the links of the level move first; then the parent gains or loses one entry through
 * InsertNodeEntry or DeleteNodeEntry, which take their level from keyPath.ItemNo, set for the call
 * and restored after it. SplitRoot has no parent to update and turns the root itself into a node.
 * TryMerge picks the neighbour and hands over to MergeIntoLeft or MergeIntoRight.
 */
#include "engine/indexes/BTreePageController.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePage.h"

namespace {

// The bytes are copied in machine order: page 258 becomes 02 01 00 00 on a little-endian machine,
// the order the page format uses.
TNEVKeyBytes PageNoReference(int32_t pageNo) {
    TNEVKeyBytes reference(4);
    std::memcpy(reference.data(), &pageNo, 4);
    return reference;
}

}  // namespace

void TNEVBTreePageController::SplitPage(int32_t sessionID, TNEVKeyPath& keyPath, int32_t parentLevel) {
    if (parentLevel < 0 || parentLevel >= keyPath.Count) NEVRaise(30720, "Invalid index page. PageNo=%d", FPage.PageNo());
    const int32_t count = FPage.EntryCount();
    // With 5 entries middle is 2: entries 0 and 1 stay here, entries 2 to 4 go to the new page.
    const int32_t middle = count / 2;
    std::unique_ptr<TNEVBTreePage> right = FPage.NewView();
    right->AddIndexPage(sessionID);
    // CopyFrom brings the source's header along, so the root flag and both links are set after it;
    // IsLeaf is right as copied.
    right->CopyFrom(FPage, middle, count - middle);
    right->SetIsRoot(false);
    right->SetRightPageNo(FPage.RightPageNo());
    right->SetLeftPageNo(FPage.PageNo());
    if (FPage.RightPageNo() != -1) {
        std::unique_ptr<TNEVBTreePage> oldRight = FPage.NewView();
        oldRight->GetIndexPage(sessionID, FPage.RightPageNo());
        oldRight->SetLeftPageNo(right->PageNo());
        oldRight->MarkDirty();
    }
    // Lowering the count is all that drops the moved entries, so it has to follow the copy.
    FPage.SetEntryCount(uint16_t(middle));
    FPage.SetRightPageNo(right->PageNo());
    FPage.MarkDirty();
    // The separator is the new page's first key; on a node that key now
    // stands in entry 0, which is never compared and is kept zero.
    const TNEVKeyBytes separator = right->KeyAt(0);
    if (!right->IsLeaf()) right->UpdateKey(0, nullptr);
    right->MarkDirty();
    const TNEVKeyBytes reference = PageNoReference(right->PageNo());
    right->PutIndexPage();

    std::unique_ptr<TNEVBTreePage> parent = FPage.NewView();
    parent->GetIndexPage(sessionID, keyPath.Item(parentLevel).PageNo);
    const int32_t savedLevel = keyPath.ItemNo;
    keyPath.ItemNo = parentLevel;
    parent->InsertNodeEntry(sessionID, separator.data(), keyPath, reference.data());
    keyPath.ItemNo = savedLevel;
}

// The old entries move to two new pages and the root becomes their parent, so the tree gains a
// level while the root page number stays the same.
void TNEVBTreePageController::SplitRoot(int32_t sessionID) {
    const int32_t count = FPage.EntryCount();
    const int32_t middle = count / 2;
    std::unique_ptr<TNEVBTreePage> left = FPage.NewView();
    std::unique_ptr<TNEVBTreePage> right = FPage.NewView();
    left->AddIndexPage(sessionID);
    right->AddIndexPage(sessionID);
    left->CopyFrom(FPage, 0, middle);
    right->CopyFrom(FPage, middle, count - middle);
    left->SetIsRoot(false);
    right->SetIsRoot(false);
    left->SetRightPageNo(right->PageNo());
    right->SetLeftPageNo(left->PageNo());
    const TNEVKeyBytes separator = right->KeyAt(0);
    if (!right->IsLeaf()) right->UpdateKey(0, nullptr);
    left->MarkDirty();
    right->MarkDirty();
    const TNEVKeyBytes leftReference = PageNoReference(left->PageNo());
    const TNEVKeyBytes rightReference = PageNoReference(right->PageNo());
    // IsLeaf must change before the inserts: it decides the reference size and so the entry size,
    // and the new entries carry 4-byte page numbers.
    FPage.SetIsLeaf(false);
    FPage.SetEntryCount(0);
    FPage.InsertEntryAt(0, nullptr, leftReference.data());
    FPage.InsertEntryAt(1, separator.data(), rightReference.data());
    FPage.MarkDirty();
}

// True means the page's entries were moved and the page itself removed from the tree. The left
// neighbour is tried first; 3 entries join a neighbour's 4 only if 7 fit.
bool TNEVBTreePageController::TryMerge(int32_t sessionID, TNEVKeyPath& keyPath, int32_t parentLevel) {
    if (FPage.IsRoot()) return false;
    const int32_t count = FPage.EntryCount();
    // An empty page always goes, whatever room its neighbour has left.
    if (FPage.LeftPageNo() != -1) {
        std::unique_ptr<TNEVBTreePage> left = FPage.NewView();
        left->GetIndexPage(sessionID, FPage.LeftPageNo());
        if (count == 0 || left->FitsEntries(count + left->EntryCount())) {
            MergeIntoLeft(sessionID, *left, keyPath, parentLevel);
            return true;
        }
    }
    if (FPage.RightPageNo() != -1) {
        std::unique_ptr<TNEVBTreePage> right = FPage.NewView();
        right->GetIndexPage(sessionID, FPage.RightPageNo());
        if (count == 0 || right->FitsEntries(count + right->EntryCount())) {
            MergeIntoRight(sessionID, *right, keyPath, parentLevel);
            return true;
        }
    }
    return false;
}

void TNEVBTreePageController::MergeIntoLeft(int32_t sessionID, TNEVBTreePage& left, TNEVKeyPath& keyPath,
                                            int32_t parentLevel) {
    if (parentLevel < 0 || parentLevel >= keyPath.Count) NEVRaise(30721, "Invalid index page. PageNo=%d", FPage.PageNo());
    const int32_t count = FPage.EntryCount();
    if (FPage.RightPageNo() != -1) {
        std::unique_ptr<TNEVBTreePage> right = FPage.NewView();
        right->GetIndexPage(sessionID, FPage.RightPageNo());
        right->SetLeftPageNo(left.PageNo());
        right->MarkDirty();
    }
    if (!FPage.IsLeaf() && count > 0) {
        // Entry 0 becomes a compared separator in the left page.
        TNEVKeyBytes firstKey;
        // The real lower bound comes from the first leaf entry below this node, and must be in
        // place before AppendFrom copies the entry.
        if (FPage.GetFirstKey(sessionID, firstKey)) FPage.UpdateKey(0, firstKey.data());
    }
    left.AppendFrom(FPage, 0, count);
    left.SetRightPageNo(FPage.RightPageNo());
    left.MarkDirty();
    left.PutIndexPage();

    std::unique_ptr<TNEVBTreePage> parent = FPage.NewView();
    parent->GetIndexPage(sessionID, keyPath.Item(parentLevel).PageNo);
    const int32_t savedLevel = keyPath.ItemNo;
    keyPath.ItemNo = parentLevel;
    parent->DeleteNodeEntry(sessionID, keyPath, true);
    keyPath.ItemNo = savedLevel;
    parent->PutIndexPage();
    FPage.SetEntryCount(0);
    FPage.MarkDirty();
    FPage.RemoveIndexPage(sessionID, FPage.PageNo());
}

void TNEVBTreePageController::MergeIntoRight(int32_t sessionID, TNEVBTreePage& right, TNEVKeyPath& keyPath,
                                             int32_t parentLevel) {
    if (parentLevel < 0 || parentLevel >= keyPath.Count) NEVRaise(30722, "Invalid index page. PageNo=%d", FPage.PageNo());
    const int32_t count = FPage.EntryCount();
    if (FPage.LeftPageNo() != -1) {
        std::unique_ptr<TNEVBTreePage> left = FPage.NewView();
        left->GetIndexPage(sessionID, FPage.LeftPageNo());
        left->SetRightPageNo(right.PageNo());
        left->MarkDirty();
    }
    // The first key of what moves: the right page's subtree now starts with it.
    TNEVKeyBytes movedFirstKey;
    const bool hasMovedKey = count > 0 && FPage.GetFirstKey(sessionID, movedFirstKey);
    if (!right.IsLeaf() && count > 0) {
        // The right page's entry 0 becomes a compared separator.
        TNEVKeyBytes firstKey;
        if (right.GetFirstKey(sessionID, firstKey)) right.UpdateKey(0, firstKey.data());
    }
    // This page's entries go in front: with 2 of them the right page's old entry 0 becomes entry
    // 2, so its key had to be filled in first. This page's own entry 0 stays first and needs no
    // key.
    right.InsertFrom(FPage, 0, count);
    right.SetLeftPageNo(FPage.LeftPageNo());
    right.MarkDirty();
    right.PutIndexPage();

    std::unique_ptr<TNEVBTreePage> parent = FPage.NewView();
    parent->GetIndexPage(sessionID, keyPath.Item(parentLevel).PageNo);
    const int32_t savedLevel = keyPath.ItemNo;
    keyPath.ItemNo = parentLevel;
    // A null key tells the parent that no first key moved, as when this page was empty.
    parent->DeleteNodeEntry(sessionID, keyPath, false, hasMovedKey ? movedFirstKey.data() : nullptr);
    keyPath.ItemNo = savedLevel;
    parent->PutIndexPage();
    FPage.SetEntryCount(0);
    FPage.MarkDirty();
    // The page is given up last, once its neighbours and the parent have been updated.
    FPage.RemoveIndexPage(sessionID, FPage.PageNo());
}
