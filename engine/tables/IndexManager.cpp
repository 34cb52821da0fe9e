/*
 * Keeps one table's indexes as definitions in FIndexDefs and, once opened, as B-tree objects in
 * FOpenIndexList under the same object id. OpenIndex is the usual way from an id to its object,
 * and it first finishes a bulk load still gathering entries for that index. Inserts, updates and
 * deletes walk the definitions in order, change the trees and raise the TableState that
 * SynchronizeTemporaryIndexes compares with the record manager's. Temporary indexes use a separate
 * page manager, whose changes are committed here at the end of an operation. Dropping, emptying or
 * reloading frees index objects, so a TNEVIndex reference must not be kept across those calls.
 */
#include "engine/tables/IndexManager.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/TemporaryPageManager.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/MetaNames.h"
#include "engine/tables/RecordIndexBulkLoad.h"
#include "engine/tables/RecordManager.h"
#include "platform/Guid.h"

// The table data and both page managers are held by plain pointer and not owned, so they must
// outlive this object. With a null temporaryPageManager nothing is made here;
// TemporaryPageManager() makes one on first need.
TNEVBaseIndexManager::TNEVBaseIndexManager(TNEVIndexTableData& tableData, TNEVPageManager& pageManager,
                                           TNEVPageManager* temporaryPageManager)
    : FTableData(&tableData),
      FIndexDefs(std::make_unique<TNEVIndexDefs>()),
      FPageManager(&pageManager),
      FTemporaryPageManager(temporaryPageManager) {}

TNEVBaseIndexManager::~TNEVBaseIndexManager() { CloseAllIndexes(); }

// ---- definitions ----

void TNEVBaseIndexManager::LoadMetadata(TNEVStream& stream) {
    // Open objects and bulk loads were made from the old definitions, so they go before those are
    // replaced. Entries gathered but not yet built are dropped, not written.
    CloseAllIndexes();
    FIndexDefs->LoadFromStream(stream);
}

void TNEVBaseIndexManager::SaveMetadata(TNEVStream& stream) const { FIndexDefs->SaveToStream(stream); }

void TNEVBaseIndexManager::CreateIndexDefs(const TNEVIndexDefs& indexDefs) {
    CloseAllIndexes();
    FIndexDefs->Assign(indexDefs);
}

// Makes the in-memory manager on the first call and returns the same one afterwards. It takes the
// page size of the table's own page manager. FTemporaryPageManager is the pointer in use in both
// cases; FOwnTemporaryPageManager is set only when the manager was made here.
TNEVPageManager& TNEVBaseIndexManager::TemporaryPageManager() {
    if (!FTemporaryPageManager) {
        FOwnTemporaryPageManager = std::make_unique<TNEVTemporaryPageManager>(FPageManager->PageSize());
        FTemporaryPageManager = FOwnTemporaryPageManager.get();
    }
    return *FTemporaryPageManager;
}

TNEVPageManager& TNEVBaseIndexManager::GetPageManager(const TNEVIndexDef& indexDef) {
    return indexDef.Temporary() ? TemporaryPageManager() : *FPageManager;
}

TNEVPageManager& TNEVBaseIndexManager::GetPageManager(const TNEVIndex& index) {
    return GetPageManager(index.IndexDef());
}

bool TNEVBaseIndexManager::HasTemporaryIndexes() const {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i)
        if (FIndexDefs->GetIndexDef(i).Temporary()) return true;
    return false;
}

// Does nothing while no temporary page manager exists, and does not create one just to commit.
void TNEVBaseIndexManager::CommitTemporaryPages(int32_t sessionID) {
    if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(sessionID);
}

int32_t TNEVBaseIndexManager::CurrentTableState() { return FTableData->RecordManager().TableState(); }

// ---- open index objects ----

std::unique_ptr<TNEVBTreeRecordIndex> TNEVBaseIndexManager::NewIndexObject(const TNEVIndexDef& indexDef) {
    return std::make_unique<TNEVBTreeRecordIndex>(this, GetPageManager(indexDef), *FTableData);
}

// A pure lookup: unlike OpenIndex it neither opens the index nor ends a bulk load, and a closed
// index gives nullptr.
TNEVIndex* TNEVBaseIndexManager::FindOpenIndex(int32_t indexID) const {
    const auto it = FOpenIndexList.find(indexID);
    return it == FOpenIndexList.end() ? nullptr : it->second.get();
}

TNEVIndex& TNEVBaseIndexManager::OpenIndex(int32_t indexID) {
    // Any use of an index whose entries are still being gathered, other
    // than an insert, needs its tree: the load ends here.
    if (FBulkLoads.count(indexID) != 0) FinishBulkLoad(FBulkLoadSessionID, {});
    // Reached with no load left for this id. FinishBulkLoad builds the trees of all gathering
    // indexes, not just this one, under the session of the latest gathered insert, or the one
    // given to BeginBulkLoad if none came.
    return OpenIndexObject(indexID);
}

TNEVIndex& TNEVBaseIndexManager::OpenIndexObject(int32_t indexID) {
    if (TNEVIndex* open = FindOpenIndex(indexID)) return *open;
    // The collection hands out the base type, so the cast relies on FIndexDefs holding nothing but
    // TNEVIndexDef objects.
    const auto* def = static_cast<const TNEVIndexDef*>(FIndexDefs->GetDefByObjectId(indexID));
    if (!def) NEVRaise(20018, "Index not found");
    std::unique_ptr<TNEVBTreeRecordIndex> index = NewIndexObject(*def);
    index->OpenIndex(*def);
    TNEVIndex& result = *index;
    // Listed only after OpenIndex succeeded, so an exception there leaves no half-opened object
    // behind. The reference taken above stays valid, since the move hands over the pointer and not
    // the object.
    FOpenIndexList[indexID] = std::move(index);
    return result;
}

void TNEVBaseIndexManager::CloseAllIndexes() {
    // The loads refer to the index objects, so they are freed first.
    FBulkLoads.clear();
    FOpenIndexList.clear();
}

void TNEVBaseIndexManager::CloseIndex(int32_t indexID) {
    // Same order as in CloseAllIndexes: the load refers to the object freed next. Ids without a
    // load or an open object are accepted and change nothing.
    FBulkLoads.erase(indexID);
    FOpenIndexList.erase(indexID);
}

// ---- create, drop, empty ----

int32_t TNEVBaseIndexManager::CreateIndex(TNEVIndexCursor* cursor, TNEVIndexDef& indexDef) {
    // The new id is written into the caller's definition too, replacing any id it had.
    indexDef.SetObjectID(FTableData->GetNewObjectId());
    const int32_t indexID = indexDef.ObjectID();
    // The collection owns a copy, and the caller keeps indexDef. The copy is added before the tree
    // is built, so a failure has to take it out again.
    auto copy = std::make_unique<TNEVIndexDef>();
    copy->Assign(indexDef);
    TNEVIndexDef& stored = static_cast<TNEVIndexDef&>(FIndexDefs->InternalAdd(std::move(copy)));
    try {
        std::unique_ptr<TNEVBTreeRecordIndex> index = NewIndexObject(stored);
        index->CreateIndex(cursor, indexDef);
        // The build worked on the caller's definition, so whatever it set there is copied back
        // into the stored one.
        stored.Assign(indexDef);
        CloseIndex(indexID);
        FOpenIndexList[indexID] = std::move(index);
    } catch (...) {
        // The local index object is already destroyed when the handler runs, so nothing made from
        // the definition outlives it. The position is looked up again by id, and the exception
        // then goes on to the caller.
        const int32_t at = FIndexDefs->GetDefNumberByObjectId(indexID);
        if (at >= 0) FIndexDefs->Delete(at);
        CloseIndex(indexID);
        throw;
    }
    // Without a cursor there is no user session, so the pages are committed under the system
    // session.
    if (indexDef.Temporary()) CommitTemporaryPages(cursor ? cursor->SessionID() : kNEVSystemSessionID);
    return indexID;
}

// Builds trees for definitions that already have their ids, for example after CreateIndexDefs.
// Unlike CreateIndex it assigns no new id and removes no definition on failure: an exception
// leaves the trees built so far and the full list of definitions.
void TNEVBaseIndexManager::CreateIndexesByIndexDefs(TNEVIndexCursor* cursor) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        CloseIndex(def.ObjectID());
        std::unique_ptr<TNEVBTreeRecordIndex> index = NewIndexObject(def);
        index->CreateIndex(cursor, def);
        FOpenIndexList[def.ObjectID()] = std::move(index);
    }
    if (HasTemporaryIndexes()) CommitTemporaryPages(cursor ? cursor->SessionID() : kNEVSystemSessionID);
}

void TNEVBaseIndexManager::DropIndex(int32_t sessionID, int32_t indexID) {
    TNEVIndex& index = OpenIndex(indexID);
    // Read now, because CloseIndex frees the object that `index` refers to before the flag is
    // needed.
    const bool temporary = index.IndexDef().Temporary();
    index.DropIndex(sessionID);
    CloseIndex(indexID);
    const int32_t at = FIndexDefs->GetDefNumberByObjectId(indexID);
    if (at >= 0) FIndexDefs->Delete(at);
    if (temporary) CommitTemporaryPages(sessionID);
}

// Takes the first definition each time, because DropIndex removes it and the next one moves to
// position 0.
void TNEVBaseIndexManager::DropAllIndexes(int32_t sessionID) {
    while (FIndexDefs->GetCount() > 0) DropIndex(sessionID, FIndexDefs->GetIndexDef(0).ObjectID());
}

void TNEVBaseIndexManager::DropTemporaryIndexes(int32_t sessionID) {
    // Runs from the end because DropIndex removes the definition at i. Going forward, dropping
    // position 1 would move position 2 into its place and the loop would step over it.
    for (int32_t i = FIndexDefs->GetCount() - 1; i >= 0; --i) {
        const TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        if (def.Temporary()) DropIndex(sessionID, def.ObjectID());
    }
}

void TNEVBaseIndexManager::EmptyIndex(int32_t sessionID, int32_t indexID) {
    TNEVIndex& index = OpenIndex(indexID);
    // Saved before CloseIndex frees the object. The definition stays, so the next use opens the
    // index again from it.
    const bool temporary = index.IndexDef().Temporary();
    index.EmptyIndex(sessionID);
    CloseIndex(indexID);
    if (temporary) CommitTemporaryPages(sessionID);
}

void TNEVBaseIndexManager::EmptyAllIndexes(int32_t sessionID) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) EmptyIndex(sessionID, FIndexDefs->GetIndexDef(i).ObjectID());
}

// ---- finding and temporary indexes ----

int32_t TNEVBaseIndexManager::FindIndex(const std::vector<std::string>& fieldNames,
                                        const std::vector<std::string>& ascDescList, const TNEVFieldDefs& fieldDefs,
                                        int32_t sessionID,
                                        const std::vector<std::string>& caseSensitivityList) const {
    return FIndexDefs->FindIndex(&fieldNames, &ascDescList, &fieldDefs, sessionID, &caseSensitivityList);
}

// Draws a new GUID until no definition holds the name, comparing names without regard to case.
// Only this table's definitions are searched.
std::string TNEVBaseIndexManager::NewTemporaryIndexName() const {
    for (;;) {
        std::string name = kTemporaryIndexPrefix + platform::GuidToString(platform::CreateGuid());
        if (FIndexDefs->GetDefNumberByName(name) < 0) return name;
    }
}

int32_t TNEVBaseIndexManager::CreateTemporaryIndex(TNEVIndexCursor& cursor,
                                                   const std::vector<std::string>& fieldNamesList,
                                                   const std::vector<std::string>& caseSensitivityList,
                                                   const std::vector<std::string>& ascDescList) {
    TNEVIndexDef def;
    def.SetName(NewTemporaryIndexName());
    def.SetTemporary(true);
    def.SetIndexType(itBTree);
    def.SetUnique(false);
    def.SetPrimary(false);
    // AssignByNames takes the directions before the case sensitivities, the reverse of this
    // method's own parameters. All the lists have the same type, so the compiler would accept a
    // swap.
    def.AssignByNames(fieldNamesList, ascDescList, caseSensitivityList);
    def.SetSessionID(cursor.SessionID());
    // Stamped with the present table state, so that SynchronizeTemporaryIndexes takes the freshly
    // built index as current and does not rebuild it at once.
    def.SetTableState(CurrentTableState());
    return CreateIndex(&cursor, def);
}

int32_t TNEVBaseIndexManager::FindOrCreateIndex(TNEVIndexCursor& cursor, const std::vector<std::string>& fieldNamesList,
                                                bool& isCreated, const std::vector<std::string>& caseSensitivityList,
                                                const std::vector<std::string>& ascDescList) {
    // FindIndex also wants the directions before the case sensitivities, while this method and
    // CreateTemporaryIndex take them the other way round.
    const int32_t found =
        FindIndex(fieldNamesList, ascDescList, FTableData->FieldDefs(), cursor.SessionID(), caseSensitivityList);
    // Set before the index is built, so it is already true if CreateTemporaryIndex throws.
    isCreated = found == -1;
    if (!isCreated) return found;
    return CreateTemporaryIndex(cursor, fieldNamesList, caseSensitivityList, ascDescList);
}

void TNEVBaseIndexManager::SynchronizeTemporaryIndexes(TNEVIndexCursor& cursor, bool& isChanged) {
    isChanged = false;
    // A nested call, made while a rebuild is running, returns at once with isChanged false instead
    // of starting the same rebuild again.
    if (FSynchronizingTemporaryIndexes) return;
    FSynchronizingTemporaryIndexes = true;
    try {
        const int32_t tableState = CurrentTableState();
        for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
            TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
            // Any difference means out of date, not just a lower count: with the table at 14, an
            // index at 12 is rebuilt and one at 14 is skipped.
            if (!def.Temporary() || def.TableState() == tableState) continue;
            TNEVIndex& index = OpenIndex(def.ObjectID());
            index.RebuildTemporaryIndex(&cursor);
            // The open index and the stored definition are brought up to date separately. The new
            // state is set only after the rebuild succeeded, so an index whose rebuild threw still
            // counts as out of date and is tried again next time.
            def.SetRootPageNo(index.IndexDef().RootPageNo());
            def.SetTableState(tableState);
            index.IndexDef().SetTableState(tableState);
            isChanged = true;
        }
        if (isChanged) CommitTemporaryPages(cursor.SessionID());
    } catch (...) {
        // The flag must be cleared on failure too, or later calls would return early and never
        // rebuild anything.
        FSynchronizingTemporaryIndexes = false;
        throw;
    }
    FSynchronizingTemporaryIndexes = false;
}

// Goes through all columns of each definition before closing the index, so an index is closed at
// most once and reopens with the new name in place. Only the definitions in memory change here.
void TNEVBaseIndexManager::RenameField(const std::string& fieldName, const std::string& newFieldName) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        bool renamed = false;
        for (int32_t c = 0; c < def.ColumnCount(); ++c) {
            TNEVIndexColumn& column = def.Column(c);
            if (NEVSameName(column.FFieldName, fieldName)) {
                column.FFieldName = newFieldName;
                renamed = true;
            }
        }
        // An open index rebuilds its key from the renamed definition.
        if (renamed) CloseIndex(def.ObjectID());
    }
}

// ---- reading in index order ----

void TNEVBaseIndexManager::GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo, int32_t tableState,
                                           TNEVIndexPositionCache* indexPositionCache) {
    // Opening the index ends a bulk load it was part of, so the walk sees a finished tree.
    TNEVIndex& index = OpenIndex(navigationInfo.IndexID);
    // A step from a record whose place the cursor's cache holds in a file
    // nothing changes needs no check that the record is still there (the
    // step follows the cached path and reads the next record over the
    // buffer): a walk in index order then reads each record once.
    const bool stepFromCachedPlace = FTableData->StoredRecordsFixed() && indexPositionCache &&
                                     indexPositionCache->Holds(index.IndexID(), navigationInfo.RecordID, tableState);
    if (!navigationInfo.FirstPosition && !navigationInfo.LastPosition && navigationInfo.RecordBuffer &&
        !stepFromCachedPlace) {
        // The check works on a copy, so the caller's GetRecordMode and result stay as they were
        // for the real step below.
        TNEVNavigationInfo current = navigationInfo;
        current.GetRecordMode = grmCurrent;
        FTableData->RecordManager().GetRecordBuffer(sessionID, current);
        // A read that finds no record (grrError; grrEOF once the table is
        // empty) means the record is gone; its old values are still in the
        // buffer.
        if (current.GetRecordResult != grrOK) {
            index.GetClosestRecordBuffer(sessionID, navigationInfo, tableState, indexPositionCache);
            return;
        }
    }
    index.GetRecordBuffer(sessionID, navigationInfo, tableState, indexPositionCache);
}

// ---- maintenance ----

void TNEVBaseIndexManager::InsertRecord(TNEVIndexCursor& cursor) {
    // The definitions are walked by position, and one insert can mix both ways: gathering indexes
    // store an entry while the others change their trees at once. Opening an index that is not
    // gathering does not end the load of the rest.
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        const auto bulk = FBulkLoads.find(def.ObjectID());
        if (bulk != FBulkLoads.end()) {
            bulk->second->Add(cursor.CurrentRecordBuffer(), cursor.CurrentRecordID());
            // Remembered because OpenIndex may have to finish the load later without being given a
            // session.
            FBulkLoadSessionID = cursor.SessionID();
            // A gathered entry counts as an applied change, just like a direct insert: a state of
            // 12 becomes 13 either way.
            def.SetTableState(def.TableState() + 1);
            continue;
        }
        TNEVIndex& index = OpenIndex(def.ObjectID());
        index.InsertRecord(cursor);
        def.SetTableState(def.TableState() + 1);
        // An insert can give the tree a new root. The definition in FIndexDefs is the one
        // SaveMetadata writes, so it has to follow the open index.
        if (index.IndexDef().RootPageNo() != def.RootPageNo()) def.SetRootPageNo(index.IndexDef().RootPageNo());
    }
    if (HasTemporaryIndexes()) CommitTemporaryPages(cursor.SessionID());
}

// ---- bulk loading ----

void TNEVBaseIndexManager::BeginBulkLoad(int32_t sessionID, bool encrypt) {
    // A call during a running load changes nothing, not even the session or the encrypt setting.
    if (!FBulkLoads.empty()) return;
    FBulkLoadSessionID = sessionID;
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        const TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        // Unique indexes are asked before every insert; temporary ones are
        // rebuilt on their own.
        if (def.Unique() || def.Primary() || def.Temporary()) continue;
        auto* index = dynamic_cast<TNEVBTreeRecordIndex*>(&OpenIndexObject(def.ObjectID()));
        // Only an empty index can gather, since its tree is built from the gathered entries alone.
        // One that already has entries goes on with plain inserts.
        if (!index || index->GetEntryCount(sessionID) != 0) continue;
        FBulkLoads[def.ObjectID()] = std::make_unique<TNEVRecordIndexBulkLoad>(*index, encrypt);
    }
}

void TNEVBaseIndexManager::FinishBulkLoad(int32_t sessionID, const std::function<void()>& betweenPages) {
    // The gathered entries go with the load whatever happens: a tree left
    // half built is never built on.
    std::map<int32_t, std::unique_ptr<TNEVRecordIndexBulkLoad>> loads;
    // After the swap FBulkLoads is empty, so an OpenIndex call made during a build does not start
    // finishing the load again.
    loads.swap(FBulkLoads);
    // Builds in definition order, not in the map's order by id: definitions with ids 9 and 4 are
    // built 9 first.
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        const auto load = loads.find(FIndexDefs->GetIndexDef(i).ObjectID());
        if (load != loads.end()) load->second->Build(sessionID, betweenPages);
    }
}

void TNEVBaseIndexManager::UpdateRecord(TNEVIndexCursor& cursor, bool beforeNewRecordIsStored) {
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        OpenIndex(def.ObjectID()).UpdateRecord(cursor, beforeNewRecordIsStored);
        // Only the pass after the record is stored counts, so an update made as a before pass and
        // an after pass raises the state once: 7 stays 7, then becomes 8.
        if (!beforeNewRecordIsStored) def.SetTableState(def.TableState() + 1);
    }
    if (HasTemporaryIndexes()) CommitTemporaryPages(cursor.SessionID());
}

void TNEVBaseIndexManager::DeleteRecord(TNEVIndexCursor& cursor) {
    TNEVNavigationInfo current;
    current.GetRecordMode = grmCurrent;
    current.RecordID = cursor.CurrentRecordID();
    current.RecordBuffer = cursor.CurrentRecordBuffer();
    // Reads the stored record into the cursor's own buffer before any index is touched, so the
    // indexes work from the values in the table. If the record is gone, no tree and no TableState
    // changes.
    FTableData->RecordManager().GetRecordBuffer(cursor.SessionID(), current);
    if (current.GetRecordResult != grrOK) return;  // already gone (an empty table answers grrEOF)
    for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
        TNEVIndexDef& def = FIndexDefs->GetIndexDef(i);
        OpenIndex(def.ObjectID()).DeleteRecord(cursor);
        def.SetTableState(def.TableState() + 1);
    }
    if (HasTemporaryIndexes()) CommitTemporaryPages(cursor.SessionID());
}
