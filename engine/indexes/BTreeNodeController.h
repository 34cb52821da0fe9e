#pragma once
// TNEVBTreeNodeController: node pages, one entry per child. Searches choose
// the children whose key range can hold the answer; the separators are
// compared without full keys.

#include <memory>

#include "engine/indexes/BTreePageController.h"

class TNEVBTreeNodeController : public TNEVBTreePageController {
public:
    using TNEVBTreePageController::TNEVBTreePageController;

    int CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                              int32_t position) override;
    bool InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                         const uint8_t* reference) override;
    bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                         const uint8_t* reference) override;
    void FreeAllPages(int32_t sessionID, bool keepPage, int32_t depth) override;
    void CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath) override;
    bool FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference) override;
    bool GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath) override;
    bool GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath) override;
    bool FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath, TNEVSearchCondition op,
                         const uint8_t* key) override;
    bool GetFirstKey(int32_t sessionID, TNEVKeyBytes& key) override;
    bool GetLastKey(int32_t sessionID, TNEVKeyBytes& key) override;
    bool GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) override;
    bool GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) override;

    // Inserts the separator of a new right sibling after the current entry.
    bool InsertNodeEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference);
    // Removes the entry of a merged child, keeping the separators right.
    void DeleteNodeEntry(int32_t sessionID, TNEVKeyPath& keyPath, bool mergeWithLeft, const uint8_t* removedFirstKey);

private:
    // Compares (key, reference) with the first leaf entry under `subtree`
    // (1 when the subtree is empty).
    int CompareWithFirstEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                              const TNEVBTreePage& subtree) const;
    // Attaches `child` to the child an entry with this key and reference
    // belongs under; returns its position.
    int32_t AttachChildForEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                                TNEVBTreePage& child);
    // Children [first, last] that can hold entries with this key.
    void EqualChildRange(int32_t sessionID, const uint8_t* key, int32_t& first, int32_t& last);
    // A view of child `position`.
    std::unique_ptr<TNEVBTreePage> Child(int32_t sessionID, int32_t position) const;
    // Attaches `child`, a view of this tree (one on the caller's stack on
    // the paths every insert and search takes), to child `position`.
    void AttachChild(int32_t sessionID, int32_t position, TNEVBTreePage& child) const;
    // Sets the key of entry `position` of the page at path level `level`.
    void SetSeparator(int32_t sessionID, const TNEVKeyPath& keyPath, int32_t level, int32_t position,
                      const uint8_t* key);
};
