#pragma once
// TNEVBaseIndexManager: the indexes of one open table. It holds the table's
// index definitions (stored and temporary, in definition order), opens the
// record index objects on demand and keeps them open, creates, empties and
// drops indexes, routes index-order reads to the right index and keeps every
// index in step with inserts, updates and deletes.
//
// Each definition's TableState counts the changes the manager applied to
// that index; a temporary index whose count differs from the record
// manager's table state is out of date and is rebuilt by
// SynchronizeTemporaryIndexes.
//
// Temporary indexes are named "TEMPORARY_INDEX_" followed by a GUID, are
// never written to the metadata stream, and keep their pages in the
// temporary page manager (in memory), which goes with the manager when the
// manager made it itself. Their page changes are committed at the end of
// every operation that touches them, since they belong to no transaction.
//
// A failure while maintaining one index leaves the indexes before it
// changed; the caller cancels the session's page changes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/PageManager.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/RecordIndex.h"
#include "engine/tables/RecordIndexContext.h"

class TNEVStream;
class TNEVRecordIndexBulkLoad;
class TNEVFieldDefs;

class TNEVBaseIndexManager {
public:
    static constexpr const char* kTemporaryIndexPrefix = "TEMPORARY_INDEX_";

    // temporaryPageManager: where temporary indexes keep their pages;
    // nullptr makes the manager keep its own in-memory one.
    TNEVBaseIndexManager(TNEVIndexTableData& tableData, TNEVPageManager& pageManager,
                         TNEVPageManager* temporaryPageManager = nullptr);
    // Closes every open index.
    virtual ~TNEVBaseIndexManager();
    TNEVBaseIndexManager(const TNEVBaseIndexManager&) = delete;
    TNEVBaseIndexManager& operator=(const TNEVBaseIndexManager&) = delete;

    // Virtual operations, in slot order. Loading replaces the definitions
    // (and closes every open index).
    virtual void LoadMetadata(TNEVStream& stream);
    virtual void SaveMetadata(TNEVStream& stream) const;
    virtual void CreateIndexDefs(const TNEVIndexDefs& indexDefs);

    // The temporary page manager for a temporary index, else the table's.
    TNEVPageManager& GetPageManager(const TNEVIndex& index);
    TNEVPageManager& GetPageManager(const TNEVIndexDef& indexDef);

    TNEVIndex* FindOpenIndex(int32_t indexID) const;
    // Opens the index when needed: 20018 "Index not found" without a
    // definition of that id; 20043 / 20295 for a column it cannot index.
    TNEVIndex& OpenIndex(int32_t indexID);
    // Frees the index object; no page is touched.
    void CloseIndex(int32_t indexID);

    // A new object id, the definition added and its tree built (filled from
    // the table's records when a cursor is given). On failure the
    // definition is removed again. Returns the index id.
    int32_t CreateIndex(TNEVIndexCursor* cursor, TNEVIndexDef& indexDef);
    // The trees of all definitions already held, in order.
    void CreateIndexesByIndexDefs(TNEVIndexCursor* cursor);
    void DropIndex(int32_t sessionID, int32_t indexID);
    void DropAllIndexes(int32_t sessionID);
    void DropTemporaryIndexes(int32_t sessionID);
    void EmptyIndex(int32_t sessionID, int32_t indexID);
    void EmptyAllIndexes(int32_t sessionID);

    int32_t FindIndex(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDescList,
                      const TNEVFieldDefs& fieldDefs, int32_t sessionID,
                      const std::vector<std::string>& caseSensitivityList) const;
    bool IsIndexExists(const std::vector<std::string>& fieldNames, const std::vector<std::string>& ascDescList,
                       const TNEVFieldDefs& fieldDefs, int32_t sessionID,
                       const std::vector<std::string>& caseSensitivityList) const {
        return FindIndex(fieldNames, ascDescList, fieldDefs, sessionID, caseSensitivityList) != -1;
    }
    int32_t CreateTemporaryIndex(TNEVIndexCursor& cursor, const std::vector<std::string>& fieldNamesList,
                                 const std::vector<std::string>& caseSensitivityList,
                                 const std::vector<std::string>& ascDescList);
    int32_t FindOrCreateIndex(TNEVIndexCursor& cursor, const std::vector<std::string>& fieldNamesList,
                              bool& isCreated, const std::vector<std::string>& caseSensitivityList,
                              const std::vector<std::string>& ascDescList);

    // The next or prior record in the order of the navigation's index. A
    // cursor standing on a record re-reads it first; when it is gone the
    // walk goes on from its old key values.
    void GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                         TNEVIndexPositionCache* indexPositionCache);

    // Index maintenance for the cursor's record, every index in definition order.
    void InsertRecord(TNEVIndexCursor& cursor);
    void UpdateRecord(TNEVIndexCursor& cursor, bool beforeNewRecordIsStored);
    void DeleteRecord(TNEVIndexCursor& cursor);

    // Bulk loading (records appended to a table whose indexes are empty):
    // from BeginBulkLoad on, every empty index that is neither unique,
    // primary nor temporary gathers the entries of inserted records
    // (TNEVRecordIndexBulkLoad) instead of inserting them; FinishBulkLoad
    // builds their trees bottom up, `betweenPages` as
    // TNEVBTreeBulkBuilder::BetweenPages. Any other use of such an index
    // finishes the load first. Until then the trees in the file are empty.
    void BeginBulkLoad(int32_t sessionID, bool encrypt);
    void FinishBulkLoad(int32_t sessionID, const std::function<void()>& betweenPages);
    bool BulkLoadUnderway() const { return !FBulkLoads.empty(); }

    void SynchronizeTemporaryIndexes(TNEVIndexCursor& cursor, bool& isChanged);
    void RenameField(const std::string& fieldName, const std::string& newFieldName);

    TNEVIndexDefs& IndexDefs() { return *FIndexDefs; }
    const TNEVIndexDefs& IndexDefs() const { return *FIndexDefs; }
    TNEVIndexTableData& TableData() { return *FTableData; }
    TNEVPageManager& TemporaryPageManager();
    size_t OpenIndexCount() const { return FOpenIndexList.size(); }

private:
    std::unique_ptr<TNEVBTreeRecordIndex> NewIndexObject(const TNEVIndexDef& indexDef);
    // OpenIndex without ending a bulk load.
    TNEVIndex& OpenIndexObject(int32_t indexID);
    void CloseAllIndexes();
    bool HasTemporaryIndexes() const;
    // Commits the session's changes of temporary index pages.
    void CommitTemporaryPages(int32_t sessionID);
    std::string NewTemporaryIndexName() const;
    int32_t CurrentTableState();

    TNEVIndexTableData* FTableData;
    std::unique_ptr<TNEVIndexDefs> FIndexDefs;
    TNEVPageManager* FPageManager;
    // Declared before the open indexes, which refer to it, so it outlives them.
    std::unique_ptr<TNEVPageManager> FOwnTemporaryPageManager;
    TNEVPageManager* FTemporaryPageManager;
    std::map<int32_t, std::unique_ptr<TNEVIndex>> FOpenIndexList;
    bool FSynchronizingTemporaryIndexes = false;
    // Declared after the open indexes, which the loads refer to: destroyed first.
    std::map<int32_t, std::unique_ptr<TNEVRecordIndexBulkLoad>> FBulkLoads;
    int32_t FBulkLoadSessionID = 0;
};
