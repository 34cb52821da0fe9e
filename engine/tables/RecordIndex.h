#pragma once
// TNEVIndex and TNEVBTreeRecordIndex: one index of a table. It maps record
// keys to record ids in a B-tree (engine/indexes/BTreePage.h), walks the
// records in key order, numbers them by their place in that order, finds
// records by key conditions and answers whether a record may be inserted or
// changed without breaking uniqueness.
//
// Order: by key (column by column, cut values settled by the whole values of
// the records), then by record id. A leaf entry is the short key followed by
// the 6-byte record id. Duplicates are not refused by the tree; a unique
// index is kept unique by CanInsertRecord / CanUpdateRecord before a change.
//
// Null parts compare equal to null parts, so a unique index holds at most
// one record whose indexed values are all null.
//
// The index holds no page between operations: each one fetches the root,
// works down the tree and releases every page view before it returns, also
// on failure. A definition without a root page (-1) refuses every operation
// that needs the tree. Positions (key paths) are hints the callers
// revalidate by table state.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/foundation/NEVMemory.h"
#include "engine/indexes/BTreePage.h"
#include "engine/indexes/RecordKeyRef.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/RecordIndexContext.h"
#include "engine/tables/RecordIndexSearch.h"
#include "engine/tables/RecordManager.h"

class TNEVBaseIndexManager;
class TNEVRecordBitmap;

class TNEVIndex {
public:
    explicit TNEVIndex(TNEVBaseIndexManager* indexManager);
    virtual ~TNEVIndex();
    TNEVIndex(const TNEVIndex&) = delete;
    TNEVIndex& operator=(const TNEVIndex&) = delete;

    // Virtual operations, in slot order. The base implements only
    // CreateIndex and OpenIndex (both take a copy of the definition).
    virtual void CreateIndex(TNEVIndexCursor* cursor, TNEVIndexDef& indexDef);
    virtual void DropIndex(int32_t sessionID) = 0;
    virtual void EmptyIndex(int32_t sessionID) = 0;
    virtual void OpenIndex(const TNEVIndexDef& indexDef);
    virtual void RebuildTemporaryIndex(TNEVIndexCursor* cursor) = 0;
    virtual void GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                 TNEVIndexPositionCache* indexPositionCache) = 0;
    virtual void GetClosestRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                        TNEVIndexPositionCache* indexPositionCache) = 0;
    virtual std::unique_ptr<TNEVKeyPath> CreateIndexPosition() = 0;
    virtual void FreeIndexPosition(std::unique_ptr<TNEVKeyPath>& indexPosition) = 0;
    virtual bool GetIndexPosition(int32_t sessionID, const TNEVPageItemID& recordID, TNEVKeyPath& indexPosition,
                                  const uint8_t* recordBuffer) = 0;
    virtual int CompareRecordPositionsInIndex(const TNEVKeyPath* recordPosition1,
                                              const TNEVKeyPath* recordPosition2) = 0;
    virtual int64_t GetRecNoByRecordID(int32_t sessionID, const TNEVPageItemID& recordID,
                                       const uint8_t* recordBuffer) = 0;
    virtual TNEVPageItemID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo) = 0;
    virtual void ApplyDistinctToRecordBitmap(int32_t sessionID, TNEVRecordBitmap* bitmap,
                                             int32_t distinctFieldCount) = 0;
    virtual std::unique_ptr<TNEVIndexSearchInfo> CreateSearchInfo() = 0;
    virtual void FreeSearchInfo(std::unique_ptr<TNEVIndexSearchInfo>& searchInfo) = 0;
    virtual bool FindRecord(int32_t sessionID, bool restart, TNEVIndexSearchInfo* searchInfo,
                            TNEVPageItemID& recordID, const uint8_t* recordBuffer,
                            const TNEVScanSearchCondition* startScanCondition,
                            const TNEVScanSearchCondition* endScanCondition, bool goForward) = 0;
    virtual int CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2,
                                            int32_t indexFieldCount) = 0;
    virtual int CompareConditions(TNEVSearchCondition condition1, TNEVSearchCondition condition2) = 0;
    virtual int64_t GetApproxRangeRecordCount(int32_t sessionID, const TNEVScanSearchCondition& rangeCondition1,
                                              const TNEVScanSearchCondition& rangeCondition2,
                                              int64_t tableRecordCount) = 0;
    virtual bool CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) = 0;
    virtual bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer,
                                 const uint8_t* newRecordBuffer) = 0;
    virtual void InsertRecord(TNEVIndexCursor& cursor) = 0;
    virtual void DeleteRecord(TNEVIndexCursor& cursor) = 0;
    virtual void UpdateRecord(TNEVIndexCursor& cursor, bool beforeNewRecordIsStored) = 0;
    virtual int32_t GetMaxEntriesPerPage() = 0;
    // False when the position no longer exists in the tree.
    virtual bool GetRecordIDByIndexPosition(int32_t sessionID, const TNEVKeyPath& indexPos,
                                            TNEVPageItemID& recordID) = 0;

    const TNEVIndexDef& IndexDef() const { return FIndexDef; }
    TNEVIndexDef& IndexDef() { return FIndexDef; }
    int32_t IndexID() const { return FIndexDef.ObjectID(); }
    TNEVBaseIndexManager* IndexManager() const { return FIndexManager; }

protected:
    TNEVIndexDef FIndexDef;
    TNEVBaseIndexManager* FIndexManager;
};

class TNEVBTreeRecordIndex : public TNEVIndex {
public:
    // The tree's pages live in `pageManager` (the temporary page manager
    // for a temporary index); records are read through `tableData`.
    TNEVBTreeRecordIndex(TNEVBaseIndexManager* indexManager, TNEVPageManager& pageManager,
                         TNEVIndexTableData& tableData);
    ~TNEVBTreeRecordIndex() override;

    // A new root page in the cursor's session (system session without one);
    // with a cursor every record of the table is then inserted. The root
    // page number goes into the given definition too.
    void CreateIndex(TNEVIndexCursor* cursor, TNEVIndexDef& indexDef) override;
    // 20119 / 20120 when the index has no root.
    void DropIndex(int32_t sessionID) override;
    void EmptyIndex(int32_t sessionID) override;
    // Copies the definition and builds the key (20043, 20295); reads no page.
    void OpenIndex(const TNEVIndexDef& indexDef) override;
    void RebuildTemporaryIndex(TNEVIndexCursor* cursor) override;
    // The next or prior record in index order (grmCurrent: 20053).
    void GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                         TNEVIndexPositionCache* indexPositionCache) override;
    // From the key of a vanished record: the first greater key (grmNext) or
    // the last lower one.
    void GetClosestRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                TNEVIndexPositionCache* indexPositionCache) override;
    std::unique_ptr<TNEVKeyPath> CreateIndexPosition() override { return std::make_unique<TNEVKeyPath>(); }
    void FreeIndexPosition(std::unique_ptr<TNEVKeyPath>& indexPosition) override { indexPosition.reset(); }
    bool GetIndexPosition(int32_t sessionID, const TNEVPageItemID& recordID, TNEVKeyPath& indexPosition,
                          const uint8_t* recordBuffer) override;
    int CompareRecordPositionsInIndex(const TNEVKeyPath* recordPosition1,
                                      const TNEVKeyPath* recordPosition2) override;
    // 1-based place in index order; -1 when the record is not in the index.
    int64_t GetRecNoByRecordID(int32_t sessionID, const TNEVPageItemID& recordID,
                               const uint8_t* recordBuffer) override;
    // 20074 on an empty index, 20075 past the last entry, 20286 below 1.
    TNEVPageItemID GetRecordIDByRecNo(int32_t sessionID, int64_t recNo) override;
    void ApplyDistinctToRecordBitmap(int32_t sessionID, TNEVRecordBitmap* bitmap,
                                     int32_t distinctFieldCount) override;
    std::unique_ptr<TNEVIndexSearchInfo> CreateSearchInfo() override { return std::make_unique<TNEVIndexSearchInfo>(); }
    void FreeSearchInfo(std::unique_ptr<TNEVIndexSearchInfo>& searchInfo) override { searchInfo.reset(); }
    bool FindRecord(int32_t sessionID, bool restart, TNEVIndexSearchInfo* searchInfo, TNEVPageItemID& recordID,
                    const uint8_t* recordBuffer, const TNEVScanSearchCondition* startScanCondition,
                    const TNEVScanSearchCondition* endScanCondition, bool goForward) override;
    // Full keys over the first indexFieldCount columns.
    int CompareRecordBuffersByIndex(const uint8_t* buffer1, const uint8_t* buffer2, int32_t indexFieldCount) override;
    // -1 for a lower bound, 1 for an upper bound, else 0.
    int CompareConditions(TNEVSearchCondition condition1, TNEVSearchCondition condition2) override;
    int64_t GetApproxRangeRecordCount(int32_t sessionID, const TNEVScanSearchCondition& rangeCondition1,
                                      const TNEVScanSearchCondition& rangeCondition2,
                                      int64_t tableRecordCount) override;
    bool CanInsertRecord(int32_t sessionID, const uint8_t* recordBuffer) override;
    bool CanUpdateRecord(int32_t sessionID, const uint8_t* oldRecordBuffer, const uint8_t* newRecordBuffer) override;
    void InsertRecord(TNEVIndexCursor& cursor) override;
    void DeleteRecord(TNEVIndexCursor& cursor) override;
    void UpdateRecord(TNEVIndexCursor& cursor, bool beforeNewRecordIsStored) override;
    int32_t GetMaxEntriesPerPage() override;
    bool GetRecordIDByIndexPosition(int32_t sessionID, const TNEVKeyPath& indexPos, TNEVPageItemID& recordID) override;

    // The whole tree's structure (the B-tree integrity errors).
    void CheckIntegrity(int32_t sessionID);
    // The number of entries, counted over the leaf pages.
    int64_t GetEntryCount(int32_t sessionID);
    // Visits every leaf entry in key order (along the leaf links) until
    // `visit` returns false; a leaf chain that comes back to a page raises 20267.
    void ForEachLeafEntry(int32_t sessionID,
                          const std::function<bool(const uint8_t* key, const TNEVPageItemID& recordID)>& visit);
    // Whether a stored short key is the key the record makes (compared as
    // the tree compares, so case variants in a case-insensitive column agree).
    bool KeyMatchesRecord(int32_t sessionID, const uint8_t* storedKey, const uint8_t* recordBuffer);
    TNEVRecordKeyRef& KeyRef() { return *FKeyRef; }
    TNEVPageManager& PageManager() { return *LPageManager; }

private:
    // The root page view; `errorCode` "Invalid page number" without a root.
    std::unique_ptr<TNEVBTreePage> RootPage(int32_t sessionID, int32_t errorCode);
    // Attaches `root`, a view of this index, to its root page; errorCode
    // (message "Invalid page number") while the index has no root.
    void AttachRoot(int32_t sessionID, int32_t errorCode, TNEVBTreePage& root);
    TNEVMemPtr MakeShortKey(const uint8_t* recordBuffer);
    TNEVPageItemID LeafRecordID(int32_t sessionID, const TNEVKeyPath& path);
    // The end of a walk: read the record of the path's leaf entry.
    void ReadPositionRecord(int32_t sessionID, const TNEVKeyPath& path, TNEVNavigationInfo& navigationInfo,
                            int32_t tableState, TNEVIndexPositionCache* indexPositionCache);
    // Searches a bound's key with its condition; false when nothing matches.
    bool FindCondition(TNEVBTreePage& root, int32_t sessionID, const TNEVScanSearchCondition& condition, bool first,
                       TNEVKeyPath& path);
    void InsertEntry(int32_t sessionID, const uint8_t* recordBuffer, const TNEVPageItemID& recordID, int32_t rootCode);
    // Inserts into the leaf the last insert ended in, without a descent,
    // when the entry falls inside it and it has room; false (nothing
    // changed) when the entry must go the whole way from the root.
    bool InsertIntoRememberedLeaf(int32_t sessionID, const uint8_t* key, const uint8_t* reference);
    void DeleteEntry(int32_t sessionID, const uint8_t* recordBuffer, const TNEVPageItemID& recordID, int32_t rootCode,
                     int32_t missingCode);
    void FillFromTable(int32_t sessionID);

    // Each operation holds its own view of the root while it runs.
    TNEVPageManager* LPageManager;
    TNEVIndexTableData* LTableData;
    std::unique_ptr<TNEVRecordKeyRef> FKeyRef;
    // The short key of the record InsertEntry inserts, kept for the next.
    std::vector<uint8_t> FInsertKey;
    // The leaf the last insert ended in (-1 none), in which session, at which
    // shape generation of the page manager (TNEVPageManager::ShapeGeneration):
    // the game indexes' keys mostly ascend or repeat, so the next insert
    // often goes to the same leaf.
    int32_t FRememberedLeaf = -1;
    int32_t FRememberedSession = kNEVInvalidSessionID;
    uint64_t FRememberedGeneration = 0;
    // Whether inserts went to the remembered leaf lately: up with each that
    // did, down with each that did not; the leaf is tried while it is >= 0.
    static constexpr int kLeafScoreMax = 4;
    static constexpr int kLeafScoreMin = -8;
    int FLeafScore = 0;
};
