/*
 * Runs one disk table for the cursors that share it: creating, opening and closing it, reading and
 * changing its records, and table-level changes such as emptying, renaming and indexing. The first
 * cursor to open the table builds the managers and loads them from the table's internal files;
 * when the last one closes, they are freed. A record change passes through the BLOB, record and
 * index managers under the cursor's session, then the most-updated file is written and the pages
 * are committed, unless a transaction or batch defers that. The callers' order matters:
 * PrepareInsert fills and checks the buffer that InsertRecord stores.
 */
#include "engine/tables/DiskTableData.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/RecordBitmap.h"
#include "engine/tables/RecordNotStored.h"
#include "engine/tables/TableDataLock.h"

namespace {

// The table list guard for a scope; released on every path.
class TablesLock {
public:
    // With take false the guard does nothing, for callers that run while the list is already
    // locked. If LockTables throws, the object was never built, so the destructor does not unlock.
    explicit TablesLock(TNEVDiskDatabaseData& data, bool take) : FData(data), FHeld(take) {
        if (FHeld) FData.LockTables();
    }
    ~TablesLock() {
        if (!FHeld) return;
        try {
            FData.UnlockTables();
        } catch (...) {  // already failing, or nothing a destructor can report
        }
    }
    // The normal end: a failure to release is reported.
    void Release() {
        if (!FHeld) return;
        // Cleared before the call, so that when UnlockTables throws the destructor does not try a
        // second time.
        FHeld = false;
        FData.UnlockTables();
    }
    TablesLock(const TablesLock&) = delete;
    TablesLock& operator=(const TablesLock&) = delete;

private:
    TNEVDiskDatabaseData& FData;
    bool FHeld;
};

}  // namespace

// Opens the table exclusively for an operation of the table data itself
// (empty, delete, rename) unless the cursor has it open already, and closes
// it again on every path.
class TNEVDiskTableData::NestedOpen {
public:
    // When the cursor has the table open already, FOpened stays false and Close does nothing: the
    // table stays open in the cursor's own mode. Otherwise the cursor is switched to exclusive for
    // as long as this object holds the table.
    NestedOpen(TNEVDiskTableData& table, TNEVTableDataCursor& cursor) : FTable(table), FCursor(cursor) {
        FWasExclusive = cursor.Exclusive();
        if (table.HasCursor(cursor)) return;
        cursor.SetExclusive(true);
        try {
            table.OpenTable(cursor);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the cursor's mode is put back
            // here.
            cursor.SetExclusive(FWasExclusive);
            throw;
        }
        FOpened = true;
    }
    ~NestedOpen() {
        if (FOpened) Close();
    }
    // Can be called before the scope ends, as DeleteTable and RenameTable do; the destructor then
    // finds FOpened false. A failure to close is swallowed, since this also runs while an
    // exception is passing.
    void Close() noexcept {
        if (!FOpened) return;
        FOpened = false;
        try {
            FTable.CloseTable(FCursor);
        } catch (...) {
        }
        // Comes after CloseTable, which picks the lock to release from the cursor's mode. With the
        // old mode back too early it would release ltIS while ltX is the one held.
        FCursor.SetExclusive(FWasExclusive);
    }
    NestedOpen(const NestedOpen&) = delete;
    NestedOpen& operator=(const NestedOpen&) = delete;

private:
    TNEVDiskTableData& FTable;
    TNEVTableDataCursor& FCursor;
    bool FWasExclusive = false;
    bool FOpened = false;
};

TNEVDiskTableData::TNEVDiskTableData(TNEVTablesDatabaseData& databaseData, std::string tableName)
    : TNEVTableData(databaseData, std::move(tableName)), FLocks(databaseData, FTableID) {}

TNEVDiskTableData::~TNEVDiskTableData() { FreeManagers(); }

// ---------------------------------------------------------------------------
// Plumbing

TNEVDiskPageManager& TNEVDiskTableData::PageManager() const {
    // Asked of the database on each call rather than taken from FPageManager, so a closed database
    // file raises 30600 here instead of failing deeper down.
    TNEVDiskPageManager* pm = FDatabaseData->PageManager();
    if (!pm || !pm->IsOpened()) NEVRaise(30600, "Error - database file is not opened.");
    return *pm;
}

bool TNEVDiskTableData::MultiUser() const { return FDatabaseData->MultiUser(); }

// Both conditions are needed: read-only rules out changes made through this database object, and
// not being multi-user rules out changes by others.
bool TNEVDiskTableData::StoredRecordsFixed() const { return FDatabaseData->ReadOnly() && !MultiUser(); }

// OpenTable sets FActive last, so a table whose loading failed counts as closed here. The caller
// passes its own error code, since the message text is the same everywhere.
void TNEVDiskTableData::CheckOpen(int32_t errorCode) const {
    if (!FActive || !FRecordManager) NEVRaise(errorCode, "Nil pointer occured");
}

void TNEVDiskTableData::CheckBuffer(const uint8_t* buffer, int32_t errorCode) const {
    if (!buffer) NEVRaise(errorCode, "Nil pointer occured");
}

// CreateManagers makes the record manager as a TNEVDiskRecordManager, which is what makes the
// unchecked cast valid. With no manager the result is null, so callers need an open table.
TNEVDiskRecordManager* TNEVDiskTableData::DiskRecordManager() const {
    return static_cast<TNEVDiskRecordManager*>(FRecordManager.get());
}

TNEVBaseRecordManager& TNEVDiskTableData::RecordManager() {
    if (!FRecordManager) NEVRaise(30601, "Nil pointer occured");
    return *FRecordManager;
}

const TNEVFieldDefs& TNEVDiskTableData::FieldDefs() const {
    if (!FFieldManager) NEVRaise(30602, "Nil pointer occured");
    return FFieldManager->FieldDefs();
}

int32_t TNEVDiskTableData::GetNewObjectId() { return FDatabaseData->GetNewObjectId(); }

int64_t TNEVDiskTableData::GetBitmapCapacity(int32_t sessionID) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30603);
    const int64_t capacity = DiskRecordManager()->GetRecordBitCapacity(sessionID);
    // An empty table still reports room for one bit, so a capacity of 0 becomes 1 and a bitmap
    // sized from it is never of length zero.
    return capacity > 0 ? capacity : 1;
}

// This and BitNoToRecordID take no lock and make no open check: the record manager must exist when
// they are called.
int64_t TNEVDiskTableData::RecordIDToBitNo(const TNEVPageItemID& recordID) const {
    return DiskRecordManager()->RecordBitNo(recordID);
}

TNEVPageItemID TNEVDiskTableData::BitNoToRecordID(int64_t bitNo) const {
    return DiskRecordManager()->RecordIDOfBitNo(bitNo);
}

// Runs before CreateManagers, because the record manager is handed the most-updated file when it
// is built.
void TNEVDiskTableData::OpenInternalFiles(int32_t locksFilePageNo, int32_t mostUpdatedFilePageNo,
                                          int32_t metadataFilePageNo) {
    TNEVDiskPageManager& pm = PageManager();
    FLocks.OpenFile(pm, locksFilePageNo);
    FMostUpdatedFile.OpenFile(pm, mostUpdatedFilePageNo);
    FMetadataFile.OpenFile(pm, metadataFilePageNo);
}

// The order follows the constructor arguments: the index manager takes the temporary page manager,
// the record manager takes the field manager and the most-updated file, and the BLOB manager takes
// both record and field managers. The constraint manager is not made here, because it needs the
// index definitions; LoadMetadata and CreateTable make it later.
void TNEVDiskTableData::CreateManagers() {
    TNEVDiskPageManager& pm = PageManager();
    FPageManager = &pm;
    FFieldManager = std::make_unique<TNEVBaseFieldManager>(this);
    FTemporaryPageManager = std::make_unique<TNEVTemporaryPageManager>(pm.PageSize());
    FIndexManager = std::make_unique<TNEVBaseIndexManager>(*this, pm, FTemporaryPageManager.get());
    FRecordManager = std::make_unique<TNEVDiskRecordManager>(pm, this, FMostUpdatedFile.File(), *FFieldManager,
                                                             FTableID);
    FBlobManager = std::make_unique<TNEVDiskBlobManager>(pm, *FRecordManager, *FFieldManager);
}

// Works on a partly built table too, since resetting an empty pointer does nothing; the failure
// paths of CreateTable and OpenTable rely on that.
void TNEVDiskTableData::FreeManagers() {
    // Users first: BLOB manager and indexes read through the record manager.
    FBlobManager.reset();
    // Goes before the index and field managers, whose definitions it was built on.
    FConstraintManager.reset();
    FIndexManager.reset();
    FRecordManager.reset();
    FFieldManager.reset();
    FTemporaryPageManager.reset();
    // The files close after the record manager is gone, as it was given the most-updated file.
    FLocks.CloseFile();
    FMostUpdatedFile.CloseFile();
    FMetadataFile.CloseFile();
    FActive = false;
}

// The constraint manager must exist by now: it is dereferenced here, while LoadMetadata creates it
// part-way through loading.
void TNEVDiskTableData::WriteMetadata(int32_t sessionID) {
    const TNEVDiskTableMetadataFile::Parts parts{*FFieldManager, *FIndexManager, *DiskRecordManager(), *FBlobManager};
    FMetadataFile.Write(sessionID, parts, *FConstraintManager);
}

void TNEVDiskTableData::LoadMetadata(int32_t sessionID) {
    const TNEVDiskTableMetadataFile::Parts parts{*FFieldManager, *FIndexManager, *DiskRecordManager(), *FBlobManager};
    FMetadataFile.Load(sessionID, parts, [this]() -> TNEVBaseConstraintManager& {
        // Made once the index definitions are in place: it resolves against them.
        FConstraintManager = std::make_unique<TNEVBaseConstraintManager>(this, FFieldManager->FieldDefs(),
                                                                          FIndexManager->IndexDefs());
        FConstraintManager->SetTableName(FTableName);
        // The lambda keeps a plain pointer to this object. That holds because the table data owns
        // the constraint manager and destroys it in FreeManagers.
        FConstraintManager->SetObjectIDSource([this] { return GetNewObjectId(); });
        return *FConstraintManager;
    });
}

// Stores what changes with the records, such as the last autoincrement values and the table state.
// It is called after the other steps of a change, so that the file describes their result.
void TNEVDiskTableData::WriteMostUpdated(int32_t sessionID) {
    FMostUpdatedFile.Write(sessionID, *FFieldManager, *FRecordManager);
    FLastUsedTableState = FRecordManager->TableState();
}

// Replaces the managers' in-memory state with the stored one. In multi-user mode another session
// may have moved it on since the last call, so reads, updates and deletes begin with this.
void TNEVDiskTableData::ReadMostUpdated(int32_t sessionID) {
    FMostUpdatedFile.Read(sessionID, *FFieldManager, *FRecordManager);
    FLastUsedTableState = FRecordManager->TableState();
}

// Inside a transaction nothing is written here: the pages stay with the session until the
// transaction ends. CancelChanges follows the same rule.
void TNEVDiskTableData::ApplyChanges(int32_t sessionID, bool inTransaction) {
    if (!inTransaction) PageManager().ApplyChanges(sessionID);
}

void TNEVDiskTableData::CancelChanges(int32_t sessionID, bool inTransaction) {
    if (!inTransaction) PageManager().CancelChanges(sessionID);
}

// A batch update defers the commit just as a transaction does, so either one is enough to skip it.
void TNEVDiskTableData::FinishChange(TNEVTableDataCursor& cursor) {
    if (!cursor.BatchUpdate()) ApplyChanges(cursor.SessionID(), cursor.Session().FInTransaction);
}

// Cancelling drops all uncommitted pages of the session, not just those of the last operation.
// Inside a transaction or batch that would take earlier changes along, so nothing is undone and
// the result is false. Otherwise the pages are dropped and the managers' state is read back from
// the file. The result is then true even if that clean-up raised an error, and callers use it to
// decide whether to restore the buffer's BLOB slots.
bool TNEVDiskTableData::CancelFailedChange(TNEVTableDataCursor& cursor) noexcept {
    if (cursor.Session().FInTransaction || cursor.BatchUpdate()) return false;
    try {
        PageManager().CancelChanges(cursor.SessionID());
        if (FRecordManager) ReadMostUpdated(cursor.SessionID());
    } catch (...) {  // the original failure is the one reported
    }
    return true;
}

// Copies the BLOB slots one after another in field order, without offsets. If two BLOB fields had
// 10-byte slots at offsets 4 and 30, the result would be 20 bytes: 4 to 13, then 30 to 39.
// WriteBlobs changes these slots, so the copy has to be taken before it.
std::vector<uint8_t> TNEVDiskTableData::SaveBlobSlots(const uint8_t* recordBuffer) const {
    std::vector<uint8_t> slots;
    const TNEVFieldDefs& fields = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
        const TNEVFieldDef& field = fields.GetFieldDef(i);
        if (!field.IsBlob()) continue;
        const uint8_t* slot = recordBuffer + field.MemoryOffset();
        slots.insert(slots.end(), slot, slot + field.MemoryDataSize());
    }
    return slots;
}

// Walks the fields in the same order as SaveBlobSlots and cuts the bytes by each field's size, so
// the field definitions must not change between the two calls. In the example there, bytes 0 to 9
// go back to offset 4 and 10 to 19 to offset 30.
void TNEVDiskTableData::RestoreBlobSlots(uint8_t* recordBuffer, const std::vector<uint8_t>& slots) const {
    const TNEVFieldDefs& fields = FFieldManager->FieldDefs();
    size_t at = 0;
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
        const TNEVFieldDef& field = fields.GetFieldDef(i);
        if (!field.IsBlob()) continue;
        std::copy_n(slots.begin() + std::ptrdiff_t(at), field.MemoryDataSize(), recordBuffer + field.MemoryOffset());
        at += size_t(field.MemoryDataSize());
    }
}

// The index manager reports through the flag whether it changed anything; none of the callers here
// needs to know.
void TNEVDiskTableData::SynchronizeTemporaryIndexes(TNEVTableDataCursor& cursor) {
    bool changed = false;
    FIndexManager->SynchronizeTemporaryIndexes(cursor, changed);
}

// ---------------------------------------------------------------------------
// Creating, opening and closing

void TNEVDiskTableData::CreateTable(TNEVTableDataCursor& cursor, const TNEVFieldDefs& fieldDefs,
                                    const TNEVConstraintDefs& constraintDefs, const TNEVIndexDefs& indexDefs) {
    // Builds the table in the system session and commits once at the end. The steps depend on each
    // other: internal files, managers, definitions with their ids, record sizes, page indexes,
    // metadata, and last the entry in the table list.
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    if (fieldDefs.GetCount() == 0) NEVRaise(20128, "Error creating table - no fields were specified");
    // Checked before any page is allocated, so an unsupported constraint type leaves nothing to
    // undo.
    for (int32_t i = 0; i < constraintDefs.GetCount(); ++i) {
        const TNEVConstraintType type = constraintDefs.GetConstraintDef(i).ConstraintType();
        if (type != ctPK && type != ctUnique && type != ctNotNull && type != ctCheck)
            NEVRaise(30040, "Not implemented yet");
    }
    // An open table exists already; its managers must stay as they are.
    if (!FCursorList.empty()) NEVRaise(30604, "Cannot create table. Table '%s' already exists", FTableName);
    TNEVDiskPageManager& pm = PageManager();
    FTableName = cursor.TableName();
    FDisableTempFiles = cursor.DisableTempFiles();
    FTableID = GetNewObjectId();

    TablesLock tablesLock(*FDatabaseData, true);
    try {
        // The object exists just to create the file, with room for the largest number of sessions.
        // FLocks is not opened, and the start page is kept for the table list entry below.
        const int32_t locksStart = TNEVTableLocksFile(&pm).CreateFile(FDatabaseData->MaxSessionCount());
        FMetadataFile.CreateFile(pm, kNEVSystemSessionID);
        FMostUpdatedFile.CreateFile(pm, kNEVSystemSessionID);
        CreateManagers();

        // Definitions, each with a new object id: fields, indexes, constraints.
        TNEVFieldDefs& fields = FFieldManager->FieldDefs();
        fields.Assign(fieldDefs);
        for (int32_t i = 0; i < fields.GetCount(); ++i) fields.GetDef(i).SetObjectID(GetNewObjectId());
        // Offsets must be computed after the definitions are in place and before Init below, which
        // takes the record buffer sizes from them.
        FFieldManager->RecalcFieldOffsets();
        FFieldManager->InitLastAutoIncValues();

        // A working copy, because the caller's definitions are const and each one gets a new id
        // here.
        TNEVIndexDefs indexes;
        indexes.Assign(indexDefs);
        for (int32_t i = 0; i < indexes.GetCount(); ++i) {
            indexes.GetIndexDef(i).SetObjectID(GetNewObjectId());
            // No pages exist for the index yet, and a root page number copied from another table
            // would point at that table's pages.
            indexes.GetIndexDef(i).SetRootPageNo(-1);
        }
        FIndexManager->CreateIndexDefs(indexes);

        FConstraintManager = std::make_unique<TNEVBaseConstraintManager>(this, fields, FIndexManager->IndexDefs());
        FConstraintManager->SetTableName(FTableName);
        FConstraintManager->SetObjectIDSource([this] { return GetNewObjectId(); });
        TNEVConstraintDefs& constraints = FConstraintManager->ConstraintDefs();
        constraints.Assign(constraintDefs);
        for (int32_t i = 0; i < constraints.GetCount(); ++i) {
            TNEVConstraintDef& def = constraints.GetConstraintDef(i);
            def.SetObjectID(GetNewObjectId());
            // These definitions hold a table name of their own, which Assign may have brought over
            // from another table.
            if (auto* unique = dynamic_cast<TNEVConstraintDefUnique*>(&def)) unique->FTableName = FTableName;
            if (auto* notNull = dynamic_cast<TNEVConstraintDefNotNull*>(&def)) notNull->FTableName = FTableName;
        }
        // Runs once fields, indexes and constraints all have their new ids, since ids linked
        // earlier would be out of date.
        FConstraintManager->LinkObjectIds();
        FConstraintManager->FillConstraintAutoNames();

        DiskRecordManager()->Init(fields.GetMemoryRecordBufferSize(), fields.GetDiskRecordBufferSize(),
                                  fields.GetCount());

        WriteMostUpdated(kNEVSystemSessionID);
        DiskRecordManager()->CreateRecordPageIndex();
        // A table without BLOB fields gets no BLOB page index, and its metadata then holds -1 as
        // the root page.
        if (FFieldManager->BlobFieldsPresent()) FBlobManager->CreateBlobPageIndex();
        FIndexManager->CreateIndexesByIndexDefs(nullptr);
        // Has to follow the creation of the indexes, because the metadata holds root pages, such
        // as that of the BLOB page index, which are not known before.
        WriteMetadata(kNEVSystemSessionID);

        // OpenTable gets these three start pages back through GetTableFromList; they are how the
        // table's internal files are found.
        FDatabaseData->AddTableToList(FTableID, FTableName, locksStart, FMostUpdatedFile.StartPageNo(),
                                      FMetadataFile.StartPageNo());
    } catch (...) {
        try {
            pm.CancelChanges(kNEVSystemSessionID);
            // The in-memory table list may hold the new entry: back to the file's.
            if (TNEVTableListFile* list = FDatabaseData->TableListFile()) list->Load();
        } catch (...) {
        }
        FreeManagers();
        // Rethrows the failure that led here, not one swallowed by the inner handler.
        throw;
    }
    // The table is created closed: the first OpenTable loads it again.
    FreeManagers();
    // A commit that fails part-way is not cancelled: the system session's
    // next commit completes it (see InsertRecord).
    pm.ApplyChanges(kNEVSystemSessionID);
    // The list stays locked until the commit is through, so the next holder of the lock finds the
    // new table's pages in place.
    tablesLock.Release();
}

// The first cursor loads the table; later ones share the managers and just add themselves to the
// list. Each cursor takes a table lock of its own, held until CloseTable.
void TNEVDiskTableData::OpenTable(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    if (HasCursor(cursor)) return;  // open already
    // DeleteTable and RenameTable hold the list lock already when their NestedOpen gets here, and
    // FIsChangingTableList tells this guard not to take it again.
    TablesLock tablesLock(*FDatabaseData, !FIsChangingTableList);
    // An exclusive cursor needs the table to itself, and a table held
    // exclusively admits no further cursor.
    if (!FCursorList.empty() && (cursor.Exclusive() || FExclusive))
        NEVRaise(20242, "Cannot access table '%s' in exclusive mode. Table is open by other cursors", FTableName);

    const int32_t sessionID = cursor.SessionID();
    const bool first = FCursorList.empty();
    if (first) {
        try {
            FDisableTempFiles = cursor.DisableTempFiles();
            int32_t locksStart = -1, mostUpdatedStart = -1, metadataStart = -1;
            // Also sets FTableID, which CreateManagers passes to the record manager, so the lookup
            // comes first.
            FDatabaseData->GetTableFromList(FTableName, FTableID, locksStart, mostUpdatedStart, metadataStart);
            OpenInternalFiles(locksStart, mostUpdatedStart, metadataStart);
            CreateManagers();
            LoadMetadata(sessionID);
            const TNEVFieldDefs& fields = FFieldManager->FieldDefs();
            // Needs the field definitions that LoadMetadata has just read, as the buffer sizes are
            // computed from them.
            DiskRecordManager()->Init(fields.GetMemoryRecordBufferSize(), fields.GetDiskRecordBufferSize(),
                                      fields.GetCount());
            // The repair can be asked for by the table data or by the cursor, and it takes effect
            // only when the first cursor opens the table.
            if (FIsRepairing || cursor.IsRepairing())
                RepairOnOpen(sessionID);
            else
                ReadMostUpdated(sessionID);
            FExclusive = cursor.Exclusive();
            FActive = true;
        } catch (...) {
            // No cursor has been added yet, so freeing the managers brings the table back to
            // closed.
            FreeManagers();
            throw;
        }
    }

    // Added before the lock is tried; if the lock is refused, the cursor is taken off again, and
    // the managers go too when it was the only one.
    FCursorList.push_back(&cursor);
    const bool exclusive = cursor.Exclusive();
    if (!FLocks.LockTable(sessionID, exclusive ? ltX : ltIS, false, kOpenLockDelayMS, kOpenLockTryCount)) {
        FCursorList.pop_back();
        if (FCursorList.empty()) FreeManagers();
        if (exclusive)
            NEVRaise(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user", FTableName);
        NEVRaiseKind(platform::ErrorKind::Locked, 20209, "Cannot open table '%s'. Table is locked",
                     FTableName);
    }
    // CloseTable releases the lock only when this flag is set.
    cursor.SetTableLockedByCursor(true);
    tablesLock.Release();
}

// Tries the ordinary way first, reading the state and validating the record page index, and
// rebuilds only when one of them raises an ENEVException. Other exceptions pass through to
// OpenTable.
void TNEVDiskTableData::RepairOnOpen(int32_t sessionID) {
    TNEVDiskRecordManager& records = *DiskRecordManager();
    bool damaged = false;
    try {
        ReadMostUpdated(sessionID);
        records.ValidateRecordPageIndex(sessionID);
    } catch (const ENEVException&) {
        damaged = true;
    }
    if (!damaged) return;
    // The rebuild is refused when a record does not fit in a page with at least a byte to spare.
    // With 4000 data bytes per page, a buffer of 3999 is accepted and one of 4000 is not.
    if (records.DiskRecordBufferSize() >= PageManager().PageDataSize())
        NEVRaise(10512, "Cannot repair page index for large table. Table name: \"%s\"", FTableName);
    records.RebuildRecordPageIndex(sessionID);
    // The rebuilt index may have a new root page, so the metadata is written again, followed by a
    // fresh header and state in the most-updated file.
    WriteMetadata(sessionID);
    FMostUpdatedFile.InitFileHeader(sessionID);
    WriteMostUpdated(sessionID);
    // Commits at once, even when the session is in a transaction.
    PageManager().ApplyChanges(sessionID);
}

// A cursor that is not in the list is ignored, so closing twice does nothing.
void TNEVDiskTableData::CloseTable(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    const auto it = std::find(FCursorList.begin(), FCursorList.end(), &cursor);
    if (it == FCursorList.end()) return;
    bool unlocked = true;
    if (cursor.TableLockedByCursor()) {
        // The lock type is worked out from the cursor's mode, which must therefore be the same as
        // when it opened the table.
        unlocked = FLocks.UnlockTable(cursor.SessionID(), cursor.Exclusive() ? ltX : ltIS, true);
        cursor.SetTableLockedByCursor(false);
    }
    FCursorList.erase(std::find(FCursorList.begin(), FCursorList.end(), &cursor));
    if (FCursorList.empty()) {
        FreeManagers();
        FExclusive = false;
    }
    // Raised only now, so that a lock that could not be released does not keep the cursor in the
    // list or the managers alive.
    if (!unlocked) NEVRaise(30605, "Cannot unlock table");
}

// Drops the cursors without releasing their table locks one by one; clearing the flag records that
// the cursor no longer holds one. A later CloseTable for one of them finds it gone from the list
// and returns.
void TNEVDiskTableData::CloseAllCursors() noexcept {
    for (TNEVTableDataCursor* cursor : FCursorList) cursor->SetTableLockedByCursor(false);
    FCursorList.clear();
    FreeManagers();
    FExclusive = false;
}

// ---------------------------------------------------------------------------
// Bulk loading

void TNEVDiskTableData::BeginBulkLoad(int32_t sessionID) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30640);
    FIndexManager->BeginBulkLoad(sessionID, PageManager().Encrypted());
}

// The database lock is held for the whole call, so whatever betweenPages does happens under it.
void TNEVDiskTableData::FinishBulkLoad(int32_t sessionID, const std::function<void()>& betweenPages) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30641);
    FIndexManager->FinishBulkLoad(sessionID, betweenPages);
}

// ---------------------------------------------------------------------------
// Records

void TNEVDiskTableData::PrepareInsert(TNEVTableDataCursor& cursor) {
    // Reads the stored state first, so autoincrement values go on from the last ones saved, those
    // of other sessions included. The constraints are checked afterwards because they must see the
    // generated values.
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(20135);
    uint8_t* buffer = cursor.CurrentRecordBuffer();
    CheckBuffer(buffer, 20136);
    ReadMostUpdated(cursor.SessionID());
    FFieldManager->ApplyAutoincsToRecordBuffer(cursor.SequenceValues(), buffer);
    CheckConstraints(cursor.SessionID(), buffer, cursor.CurrentRecordID(), nullptr,
                     {.CheckUniqueIndexes = true, .RaiseException = true, .ToInsert = true});
}

// The BLOBs are written first, because the record stores their references, then the record, which
// yields its id, and then the index entries, which need that id.
void TNEVDiskTableData::InsertRecord(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(20135);
    uint8_t* buffer = cursor.CurrentRecordBuffer();
    CheckBuffer(buffer, 20136);
    const int32_t sessionID = cursor.SessionID();
    // Taken before WriteBlobs puts the references of the newly stored values into the buffer.
    const std::vector<uint8_t> blobSlots = SaveBlobSlots(buffer);
    bool committing = false;
    try {
        if (MultiUser()) SynchronizeTemporaryIndexes(cursor);
        FBlobManager->WriteBlobs(sessionID, buffer);
        TNEVPageItemID recordID{-1, 0};
        try {
            FRecordManager->AddRecord(sessionID, buffer, recordID);
        } catch (const std::exception& e) {
            // Cancelled below like any failure of the change, told apart as
            // the record the table could not store.
            throw ENEVRecordNotStored(TNEVErrorInfo::Of(e));
        }
        // Set before the index step, because the index manager gets nothing but the cursor and has
        // to find the new id there.
        cursor.SetCurrentRecordID(recordID);
        // An active bitmap gets the new record's visibility directly, so a restricted view is
        // right without being evaluated again.
        if (TNEVRecordBitmap* bitmap = cursor.ActiveRecordBitmap()) {
            if (cursor.IsRecordInView(buffer))
                bitmap->ShowRecord(recordID);
            else
                bitmap->HideRecord(recordID);
        }
        FIndexManager->InsertRecord(cursor);
        cursor.SetPosition(false, false);
        WriteMostUpdated(sessionID);
        // From here on a failure is one of the commit and is handled differently in the catch
        // block.
        committing = true;
        FinishChange(cursor);
    } catch (...) {
        // A commit that failed part-way may have written pages of this
        // change already: they stay in the session's dirty list (the file
        // asks for repair until a later commit completes them) instead of
        // being cancelled. Either way a new post of this buffer is a new
        // insert and starts from the buffer's own BLOB slots.
        const bool cancelled = !committing && CancelFailedChange(cursor);
        // In a transaction or batch the slots stay as WriteBlobs left them, because the pages they
        // name still belong to the session.
        if (cancelled || committing) RestoreBlobSlots(buffer, blobSlots);
        throw;
    }
}

// Returns false when the record no longer exists, which is a normal outcome in multi-user use;
// other failures are thrown. The buffer holds the new values and the cursor's edit buffer must be
// present too.
bool TNEVDiskTableData::UpdateRecord(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(20138);
    uint8_t* buffer = cursor.CurrentRecordBuffer();
    CheckBuffer(buffer, 20139);
    CheckBuffer(cursor.EditRecordBuffer(), 20139);
    const int32_t sessionID = cursor.SessionID();
    const std::vector<uint8_t> blobSlots = SaveBlobSlots(buffer);
    bool committing = false;
    try {
        if (MultiUser()) {
            // Another session may have changed the table since this cursor read it, so state and
            // temporary indexes are brought up to date before anything is changed.
            ReadMostUpdated(sessionID);
            SynchronizeTemporaryIndexes(cursor);
        }
        // The indexes are updated in two calls around the record write: this one, with true, deals
        // with the old entries, and the one with false follows once the new record is stored.
        FIndexManager->UpdateRecord(cursor, true);
        FBlobManager->WriteBlobs(sessionID, buffer);
        const TNEVPageItemID recordID = cursor.CurrentRecordID();
        if (!FRecordManager->UpdateRecord(sessionID, buffer, recordID)) {
            // The slot is free: the record went meanwhile. Nothing of this
            // change may stay, the old index entries included.
            if (CancelFailedChange(cursor)) RestoreBlobSlots(buffer, blobSlots);
            return false;
        }
        FIndexManager->UpdateRecord(cursor, false);
        if (TNEVRecordBitmap* bitmap = cursor.ActiveRecordBitmap()) {
            if (cursor.IsRecordInView(buffer))
                bitmap->ShowRecord(recordID);
            else
                bitmap->HideRecord(recordID);
        }
        WriteMostUpdated(sessionID);
        committing = true;
        FinishChange(cursor);
    } catch (...) {
        // As for an insert, a failed commit is not cancelled; the buffer
        // then names the values the session's pages hold.
        if (!committing && CancelFailedChange(cursor)) RestoreBlobSlots(buffer, blobSlots);
        throw;
    }
    return true;
}

// Serves both as input and output through info: each pass moves its position, so the next goes on
// from the record just rejected. With records 1, 2 and 3 and 2 hidden, grmNext from 1 reads 2,
// then 3, and returns 3. The loop ends at the latest when a read gives something other than grrOK.
// A current record is returned even if the view hides it, as is one read without a buffer, which
// cannot be tested.
void TNEVDiskTableData::ReadRecord(TNEVTableDataCursor& cursor, TNEVNavigationInfo& info) {
    const int32_t sessionID = cursor.SessionID();
    for (;;) {
        // The current record is read by its id, whatever the order.
        if (info.IndexID == -1 || info.GetRecordMode == grmCurrent)
            FRecordManager->GetRecordBuffer(sessionID, info);
        else
            FIndexManager->GetRecordBuffer(sessionID, info, FRecordManager->TableState(), cursor.IndexPositionCache());
        // A restricted view skips the records it does not show.
        if (info.GetRecordResult != grrOK || info.GetRecordMode == grmCurrent || !info.RecordBuffer ||
            !cursor.IsViewRestricted() || cursor.IsRecordInView(info.RecordBuffer))
            return;
    }
}

void TNEVDiskTableData::FindPositionAfterDelete(TNEVTableDataCursor& cursor, bool& firstPosition,
                                                bool& lastPosition, TNEVPageItemID& recordID) {
    // Must run while the record still exists, since the search starts from it. Reading into a
    // scratch buffer leaves the cursor's buffer intact, which DeleteRecord still needs to find the
    // BLOB values.
    std::vector<uint8_t> scratch(size_t(FRecordManager->RecordBufferSize()));
    // The next record is preferred and the prior one is the fallback. Of A, B and C, deleting B
    // leads to C, and deleting C leads to B.
    for (TNEVGetRecordMode mode : {grmNext, grmPrior}) {
        TNEVNavigationInfo info;
        info.GetRecordMode = mode;
        info.IndexID = cursor.IndexID();
        info.RecordID = cursor.CurrentRecordID();
        info.RecordBuffer = scratch.data();
        info.FirstPosition = false;
        info.LastPosition = false;
        ReadRecord(cursor, info);
        if (info.GetRecordResult == grrOK) {
            firstPosition = lastPosition = false;
            recordID = info.RecordID;
            return;
        }
    }
    // No neighbour in either direction means the view will be empty: the cursor stands at the
    // start with no record.
    firstPosition = true;
    lastPosition = false;
    recordID = TNEVPageItemID{-1, 0};
}

// Returns false when the record was gone already. The new position is worked out before anything
// is deleted and given to the cursor only after the change has succeeded.
bool TNEVDiskTableData::DeleteRecord(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(20137);
    uint8_t* buffer = cursor.CurrentRecordBuffer();
    CheckBuffer(buffer, 20137);
    const int32_t sessionID = cursor.SessionID();
    bool committing = false;
    try {
        if (MultiUser()) {
            ReadMostUpdated(sessionID);
            SynchronizeTemporaryIndexes(cursor);
        }
        bool firstPosition = false, lastPosition = false;
        TNEVPageItemID nextID{-1, 0};
        FindPositionAfterDelete(cursor, firstPosition, lastPosition, nextID);

        const TNEVPageItemID recordID = cursor.CurrentRecordID();
        // Kept to tell, after the delete has moved the table state on, whether the bitmap was up
        // to date before it.
        const int32_t stateBefore = FRecordManager->TableState();
        // Drops cached values that were only read; with false, a modified entry stays. DeleteBlobs
        // then frees the stored values through the references in the buffer.
        FBlobManager->ClearBlobsInRecordBuffer(buffer, false);
        FBlobManager->DeleteBlobs(sessionID, buffer);
        // Index entries go while the record is still stored, because the indexes read through the
        // record manager.
        FIndexManager->DeleteRecord(cursor);
        if (!FRecordManager->DeleteRecord(sessionID, recordID)) {
            CancelFailedChange(cursor);
            return false;
        }
        WriteMostUpdated(sessionID);
        committing = true;
        FinishChange(cursor);
        // The commit is through. Should one of the cursor steps below fail, the catch block takes
        // its ordinary path again.
        committing = false;
        if (TNEVRecordBitmap* bitmap = cursor.ActiveRecordBitmap()) {
            // A bitmap that matched the table before the delete is still right once this record is
            // hidden, so it is activated again for the new state. With distinct applied it is not,
            // as the deleted record may have stood for others with equal values.
            const bool wasCurrent = bitmap->TableState() == stateBefore;
            bitmap->HideRecord(recordID);
            if (wasCurrent && !cursor.IsDistinctApplied()) bitmap->Activate(bitmap->IndexBased());
        }
        cursor.SetCurrentRecordID(nextID);
        cursor.SetPosition(firstPosition, lastPosition);
    } catch (...) {
        if (!committing) CancelFailedChange(cursor);  // a failed commit is not cancelled (see InsertRecord)
        throw;
    }
    return true;
}

// Prepares a read and must be paired with EndRead when it returns true. Without multi-user mode
// there is nothing to do. False means the shared lock could not be had within the allowed tries,
// and nothing is held then.
bool TNEVDiskTableData::BeginRead(TNEVTableDataCursor& cursor) {
    if (!MultiUser()) return true;
    const int32_t sessionID = cursor.SessionID();
    if (!FLocks.LockTable(sessionID, ltS, false, kReadLockDelayMS, kReadLockTryCount)) return false;
    try {
        // Read under the shared lock, so the state fits the pages that the following read will
        // see.
        ReadMostUpdated(sessionID);
        PageManager().TablePagesCacheManager().BeginWorkWithTable(sessionID, FTableID);
        SynchronizeTemporaryIndexes(cursor);
    } catch (...) {
        // The caller does not call EndRead when this method throws, so the lock is given back
        // here.
        FLocks.UnlockTable(sessionID, ltS, true);
        throw;
    }
    return true;
}

// Ends the work with the page cache before giving up the lock, the reverse of the order in
// BeginRead.
void TNEVDiskTableData::EndRead(TNEVTableDataCursor& cursor) {
    if (!MultiUser()) return;
    PageManager().TablePagesCacheManager().EndWorkWithTable(cursor.SessionID(), FTableID);
    FLocks.UnlockTable(cursor.SessionID(), ltS, true);
}

// Works on a copy of the cursor's position and writes it back only after the read, so a failed
// read leaves the cursor where it was. A lock that cannot be had gives grrError rather than an
// exception.
TNEVGetRecordResult TNEVDiskTableData::GetRecordBuffer(TNEVTableDataCursor& cursor,
                                                       TNEVGetRecordMode getRecordMode) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30606);
    if (!BeginRead(cursor)) return grrError;
    TNEVNavigationInfo info;
    info.GetRecordMode = getRecordMode;
    info.IndexID = cursor.IndexID();
    info.RecordID = cursor.CurrentRecordID();
    info.RecordBuffer = cursor.CurrentRecordBuffer();
    info.FirstPosition = cursor.FirstPosition();
    info.LastPosition = cursor.LastPosition();
    try {
        ReadRecord(cursor, info);
    } catch (...) {
        EndRead(cursor);
        throw;
    }
    EndRead(cursor);
    switch (info.GetRecordResult) {
        case grrOK:
            cursor.SetCurrentRecordID(info.RecordID);
            cursor.SetPosition(false, false);
            break;
        // At either end just the position flags change; the cursor keeps its record id, from which
        // it can move back.
        case grrEOF: cursor.SetPosition(false, true); break;
        case grrBOF: cursor.SetPosition(true, false); break;
        default: break;
    }
    return info.GetRecordResult;
}

// Counts the stored records of the table, not those a restricted view shows. In single-user mode
// the count in memory is current; otherwise it is read again under the shared lock, and a refused
// lock raises an error.
int64_t TNEVDiskTableData::InternalGetRecordCount(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30607);
    if (!MultiUser()) return FRecordManager->RecordCount();
    const int32_t sessionID = cursor.SessionID();
    if (!FLocks.LockTable(sessionID, ltS, false, kReadLockDelayMS, kReadLockTryCount))
        NEVRaiseKind(platform::ErrorKind::Locked, 20218, "Table is locked");
    int64_t count = 0;
    try {
        ReadMostUpdated(sessionID);
        count = FRecordManager->RecordCount();
    } catch (...) {
        FLocks.UnlockTable(sessionID, ltS, true);
        throw;
    }
    FLocks.UnlockTable(sessionID, ltS, true);
    return count;
}

// Brings the in-memory state back to what the file holds, then drops the session's changes to the
// temporary pages. The order matters: the temporary indexes of the session's cursors are
// synchronized only after both, and the last line keeps the result.
void TNEVDiskTableData::Rollback(int32_t sessionID) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    if (!FActive) return;
    ReadMostUpdated(sessionID);
    FTemporaryPageManager->CancelChanges(sessionID);
    for (TNEVTableDataCursor* cursor : FCursorList)
        if (cursor->SessionID() == sessionID) SynchronizeTemporaryIndexes(*cursor);
    FTemporaryPageManager->ApplyChanges(sessionID);
}

// ---------------------------------------------------------------------------
// Table-level changes

void TNEVDiskTableData::EmptyTable(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    // Declared after the database lock, so it is destroyed first: a table opened here is closed
    // under the lock, and after the commit below.
    NestedOpen open(*this, cursor);
    const int32_t sessionID = cursor.SessionID();
    try {
        // Resets the values in memory; WriteMostUpdated below stores them together with the
        // emptied table's state.
        FFieldManager->InitLastAutoIncValues();
        FIndexManager->EmptyAllIndexes(sessionID);
        // Must come before the records are emptied, because it goes through them to find the BLOB
        // values to free.
        FBlobManager->Empty(sessionID);
        FRecordManager->Empty(sessionID);
        WriteMostUpdated(sessionID);
    } catch (...) {
        CancelFailedChange(cursor);
        throw;
    }
    // A commit that fails part-way is not cancelled (see InsertRecord).
    ApplyChanges(sessionID, cursor.Session().FInTransaction);
}

void TNEVDiskTableData::DeleteTable(TNEVTableDataCursor& cursor, bool designMode) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckCanDeleteTable(cursor, designMode);
    TNEVDiskPageManager& pm = PageManager();
    TablesLock tablesLock(*FDatabaseData, true);
    // Set once the list lock is held, so that the nested OpenTable does not ask for it again.
    FIsChangingTableList = true;
    // Keeps the first failure while the remaining steps run; it is rethrown at the end.
    std::exception_ptr failure;
    {
        NestedOpen open(*this, cursor);
        try {
            FIndexManager->DropAllIndexes(kNEVSystemSessionID);
            FBlobManager->Delete(kNEVSystemSessionID);
            DiskRecordManager()->Delete(kNEVSystemSessionID);
            // The lock must be released while the locks file still exists. Clearing the flag keeps
            // CloseTable, called through open.Close(), from trying to unlock in a deleted file.
            if (cursor.TableLockedByCursor()) {
                FLocks.UnlockTable(cursor.SessionID(), ltX, true);
                cursor.SetTableLockedByCursor(false);
            }
            FLocks.LocksFile()->DeleteFile();
            FMostUpdatedFile.DeleteFile(kNEVSystemSessionID);
            FMetadataFile.DeleteFile(kNEVSystemSessionID);
        } catch (...) {
            failure = std::current_exception();
        }
        open.Close();
    }
    // The closing steps run whatever happened before.
    try {
        FDatabaseData->RemoveTableFromList(FTableName);
        pm.ApplyChanges(kNEVSystemSessionID);
    } catch (...) {
        // A later failure is mostly a consequence of the first, so it does not replace it.
        if (!failure) failure = std::current_exception();
    }
    FIsChangingTableList = false;
    if (failure) std::rethrow_exception(failure);
    tablesLock.Release();
}

void TNEVDiskTableData::RenameTable(const std::string& newTableName, TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckCanRenameTable(cursor);
    TNEVDiskPageManager& pm = PageManager();
    TablesLock tablesLock(*FDatabaseData, true);
    FIsChangingTableList = true;
    try {
        // Opening and closing at once is a test: the exclusive open fails if another user has the
        // table open. As OpenTable needs the list lock, which is held here, nobody can open the
        // table between the test and the rename.
        NestedOpen open(*this, cursor);
        open.Close();
        // Just the list entry changes. The constraint manager gets the new name from FTableName
        // when the table is next opened.
        FDatabaseData->RenameTableInList(FTableName, newTableName);
    } catch (...) {
        FIsChangingTableList = false;
        try {
            pm.CancelChanges(kNEVSystemSessionID);
            if (TNEVTableListFile* list = FDatabaseData->TableListFile()) list->Load();
        } catch (...) {
        }
        throw;
    }
    FIsChangingTableList = false;
    // Changed only after the list has accepted the new name, so a failed rename leaves the old one
    // in place.
    FTableName = newTableName;
    pm.ApplyChanges(kNEVSystemSessionID);  // not cancelled when it fails part-way
    tablesLock.Release();
}

void TNEVDiskTableData::RenameField(const std::string& fieldName, const std::string& newFieldName) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30608);
    TNEVFieldDefs& fields = FFieldManager->FieldDefs();
    const int32_t fieldNo = fields.GetDefNumberByName(fieldName);
    if (fieldNo < 0) NEVRaise(30343, "Field '%s' not found", fieldName);
    const int32_t taken = fields.GetDefNumberByName(newFieldName);
    // A match on the field itself is allowed, so renaming a field to its present name raises
    // nothing.
    if (taken >= 0 && taken != fieldNo)
        NEVRaise(30344, "Cannot rename field '%s'. Field '%s' already exists", fieldName, newFieldName);
    TNEVDiskPageManager& pm = PageManager();
    try {
        // The names change in memory first, because WriteMetadata saves what the managers hold.
        fields.GetDef(fieldNo).SetName(newFieldName);
        FIndexManager->RenameField(fieldName, newFieldName);
        WriteMetadata(kNEVSystemSessionID);
    } catch (...) {
        try {
            pm.CancelChanges(kNEVSystemSessionID);
            // Cancelling pages does not touch the definitions in memory, so both renames are
            // reversed by hand.
            fields.GetDef(fieldNo).SetName(fieldName);
            FIndexManager->RenameField(newFieldName, fieldName);
        } catch (...) {
        }
        throw;
    }
    pm.ApplyChanges(kNEVSystemSessionID);  // not cancelled when it fails part-way
}

void TNEVDiskTableData::AddIndex(TNEVIndexDef& indexDef, TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30609);
    const int32_t sessionID = cursor.SessionID();
    // CreateIndex is given the cursor and may move it, so the position is saved here and put back
    // on success and on failure.
    const TNEVPageItemID savedID = cursor.CurrentRecordID();
    const bool savedFirst = cursor.FirstPosition(), savedLast = cursor.LastPosition();
    try {
        const int32_t indexID = FIndexManager->CreateIndex(&cursor, indexDef);
        cursor.SetCurrentRecordID(savedID);
        cursor.SetPosition(savedFirst, savedLast);
        const bool temporary = indexDef.Temporary() || cursor.Temporary();
        if (!temporary) {
            // Looked up by id in the manager's own list, so the constraint is built from the
            // definition as it was registered, not from the caller's.
            if (const auto* created = static_cast<const TNEVIndexDef*>(FIndexManager->IndexDefs().GetDefByObjectId(indexID)))
                FConstraintManager->AddConstraintFromIndex(*created);
        }
        // A temporary index is not part of the stored table, so the metadata stays as it is.
        if (!indexDef.Temporary()) WriteMetadata(sessionID);
    } catch (...) {
        cursor.SetCurrentRecordID(savedID);
        cursor.SetPosition(savedFirst, savedLast);
        CancelFailedChange(cursor);
        throw;
    }
    ApplyChanges(sessionID, cursor.Session().FInTransaction);
}

// The cursor may be null; the work then runs in the system session and is committed at once.
void TNEVDiskTableData::DeleteIndex(int32_t indexID, TNEVTableDataCursor* cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30610);
    const auto* def = static_cast<const TNEVIndexDef*>(FIndexManager->IndexDefs().GetDefByObjectId(indexID));
    if (!def) NEVRaise(30611, "Index not found");
    // Copied now, because def must not be used once DropIndex has removed the definition.
    const bool temporary = def->Temporary();
    const int32_t sessionID = cursor ? cursor->SessionID() : kNEVSystemSessionID;
    try {
        // The constraint goes while its index still exists. Without a cursor it is left alone.
        if (!temporary && cursor && !cursor->Temporary()) FConstraintManager->DeleteConstraintForIndexID(indexID);
        FIndexManager->DropIndex(sessionID, indexID);
        if (!temporary) WriteMetadata(sessionID);
    } catch (...) {
        if (cursor) CancelFailedChange(*cursor);
        throw;
    }
    ApplyChanges(sessionID, cursor && cursor->Session().FInTransaction);
}
