/*
 * Declares the leaf end of the tree operations. Where a node passes a call on to a child, each
 * override here works on the entries of the page the controller belongs to. The class adds no data
 * of its own, so whatever a call changes lives in the page or in the key path.
 */
#pragma once
// TNEVBTreeLeafController: the entries themselves. Leaf entries are sorted
// by key (full keys allowed) and equal keys by reference.

#include "engine/indexes/BTreePageController.h"

class TNEVBTreeLeafController : public TNEVBTreePageController {
public:
    using TNEVBTreePageController::TNEVBTreePageController;

    int CompareEntryReference(int32_t sessionID, const uint8_t* key, const uint8_t* reference,
                              int32_t position) override;
    // True when the insertion split the page; the path then has no item for the leaf.
    bool InsertLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                         const uint8_t* reference) override;
    // False when no such entry exists, with the page unchanged.
    bool DeleteLeafEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath,
                         const uint8_t* reference) override;
    void FreeAllPages(int32_t sessionID, bool keepPage, int32_t depth) override;
    void CheckIntegrity(int32_t sessionID, TNEVKeyPath& keyPath) override;
    bool FindEntry(int32_t sessionID, const uint8_t* key, TNEVKeyPath& keyPath, const uint8_t* reference) override;
    bool GetFirstPosition(int32_t sessionID, TNEVKeyPath& keyPath) override;
    bool GetLastPosition(int32_t sessionID, TNEVKeyPath& keyPath) override;
    // `first` asks for the lowest matching entry, otherwise the highest is returned.
    bool FindByCondition(int32_t sessionID, bool first, TNEVKeyPath& keyPath, TNEVSearchCondition op,
                         const uint8_t* key) override;
    bool GetFirstKey(int32_t sessionID, TNEVKeyBytes& key) override;
    bool GetLastKey(int32_t sessionID, TNEVKeyBytes& key) override;
    bool GetFirstEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) override;
    bool GetLastEntry(int32_t sessionID, TNEVKeyBytes& key, TNEVKeyBytes& reference) override;

private:
    // The position of the entry with this key and reference; -1 when none.
    int32_t LocateEntry(int32_t sessionID, const uint8_t* key, const uint8_t* reference);
};
