/*
 * Carries out a cursor's work on one table of a desktop file: opening, walking, changing and
 * searching records, and reading and writing BLOBs. OpenTable ties the cursor to the table data,
 * and from then on most methods take the database lock, fetch the table data through TableData and
 * pass the cursor itself along. Records arrive in FCurrentRecordBuffer with their place in
 * FCurrentRecordID, so ReadRecord and ScanFor swap these for a while and put them back. An edit in
 * a multi-user file runs from InternalEdit, which takes the locks, to InternalPost or
 * InternalCancel, which release them. A change that fails for an expected reason leaves a code in
 * FErrorCode and returns; other failures are thrown.
 */
#include "engine/components/NEVLocalCursor.h"

#include <algorithm>
#include <cstring>

#include "engine/components/NEVBaseSession.h"
#include "engine/components/NEVEngineError.h"
#include "engine/components/NEVLocalBLOBStream.h"
#include "engine/components/NEVNames.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordIndex.h"
#include "engine/tables/RecordNotStored.h"
#include "platform/SystemInfo.h"

namespace {

// Holds the database lock of the table's database for a scope.
class TableDataLock {
public:
    // The destructor releases the lock on every way out of the scope, including an exception from
    // NEVRaise. Scopes nest: SetRecNo holds one while GetRecordCount takes another, so the lock
    // has to admit the thread that already holds it.
    explicit TableDataLock(TNEVCursor& cursor) : FCursor(cursor) { FCursor.LockTableData(); }
    ~TableDataLock() { FCursor.UnlockTableData(); }
    TableDataLock(const TableDataLock&) = delete;
    TableDataLock& operator=(const TableDataLock&) = delete;

private:
    TNEVCursor& FCursor;
};

// The shared table lock a BLOB is read under in a multi-user file, held for
// a scope; a single-user file needs none. Taken() is false when the lock
// could not be had.
class BlobReadLock {
public:
    BlobReadLock(TNEVDiskTableData& td, int32_t sessionID, bool multiUser)
        : FTableData(td), FSessionID(sessionID), FNeeded(multiUser) {
        // FNeeded is tested first, so a single-user file asks for no lock. FHeld is then false for
        // two reasons, no lock needed or none obtained, and Taken() tells them apart by FNeeded.
        FHeld = FNeeded && td.Locks().LockTable(sessionID, ltS, false, TNEVLocalCursor::kPostLockDelayMS,
                                        TNEVLocalCursor::kPostLockTryCount);
    }
    ~BlobReadLock() {
        if (FHeld) FTableData.Locks().UnlockTable(FSessionID, ltS, true);
    }
    BlobReadLock(const BlobReadLock&) = delete;
    BlobReadLock& operator=(const BlobReadLock&) = delete;
    bool Taken() const { return FHeld || !FNeeded; }

private:
    TNEVDiskTableData& FTableData;
    int32_t FSessionID;
    bool FNeeded;
    bool FHeld = false;
};

}  // namespace

TNEVLocalCursor::TNEVLocalCursor(TNEVBaseSession* session, std::string tableName,
                                 const TNEVCursorSettings& settings)
    : TNEVCursor(session, std::move(tableName)), FSettings(settings) {
    // The settings are spread over the base cursor's flags before anything is opened. FReadOnly is
    // not final here: OpenTable sets it when the session is read-only.
    FExclusive = settings.Exclusive;
    FReadOnly = settings.ReadOnly;
    FInMemory = settings.InMemory;
    FTemporary = settings.Temporary;
    FDisableTempFiles = settings.DisableTempFiles;
    FIsDesignMode = settings.DesignMode;
    FIsRepairing = settings.Repairing;
}

TNEVLocalCursor::~TNEVLocalCursor() {
    try {
        CloseTable();
    } catch (...) {
        // A destructor must not throw; the table data forgets the cursor with its database.
    }
}

// The session's database data is looked up on first use and the pointer is then kept, so it has to
// stay in place for as long as the cursor works.
TNEVTablesDatabaseData& TNEVLocalCursor::DatabaseData() {
    if (!FDatabaseData) {
        if (!FSession || !FSession->DatabaseData()) NEVRaise(10020, "Nil pointer occured");
        FDatabaseData = FSession->DatabaseData();
    }
    return *FDatabaseData;
}

// FTableData is null before OpenTable and after CloseTable. Callers pass different codes, so that
// the error tells which operation met a cursor without a table.
TNEVDiskTableData& TNEVLocalCursor::TableData(int32_t errorCode) const {
    if (!FTableData) NEVRaise(errorCode, "Nil pointer occured");
    return *FTableData;
}

// A cursor without a session counts as single-user, and the table and record locks of edit, post
// and delete are then left out.
bool TNEVLocalCursor::MultiUserFile() const {
    return FSession && FSession->FMultiUser;
}
bool TNEVLocalCursor::InTransaction() const {
    return FSession && FSession->FInTransaction;
}

void TNEVLocalCursor::LockTableData() {
    DatabaseData().Lock();
}
void TNEVLocalCursor::UnlockTableData() {
    DatabaseData().Unlock();
}

// ---------------------------------------------------------------------------
// Tables

void TNEVLocalCursor::CreateTable(const TNEVFieldDefs& fieldDefs, const TNEVIndexDefs& indexDefs,
                                  const TNEVConstraintDefs& constraintDefs) {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = DatabaseData().FindOrCreateTableData(*this);
    // The table data takes the constraints before the indexes, the reverse of this method's own
    // parameter order.
    td.CreateTable(*this, fieldDefs, constraintDefs, indexDefs);
}

void TNEVLocalCursor::DeleteTable() {
    TableDataLock lock(*this);
    // An open cursor works on the table data it already holds. A closed one has the database find
    // or create it, so a table can be deleted, emptied or renamed without being opened first.
    TNEVDiskTableData& td = FTableData ? *FTableData : DatabaseData().FindOrCreateTableData(*this);
    td.DeleteTable(*this, FIsDesignMode);
}

void TNEVLocalCursor::EmptyTable() {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = FTableData ? *FTableData : DatabaseData().FindOrCreateTableData(*this);
    td.EmptyTable(*this);
}

void TNEVLocalCursor::RenameTable(const std::string& newTableName) {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = FTableData ? *FTableData : DatabaseData().FindOrCreateTableData(*this);
    td.RenameTable(newTableName, *this);
    // The cursor takes the new name only after the table data has accepted it; if the rename
    // throws, the old name stays.
    FTableName = newTableName;
}

// The definitions passed in are ignored: the table opens with those stored in the file.
void TNEVLocalCursor::OpenTableByFieldDefs(const TNEVFieldDefs*, const TNEVIndexDefs*,
                                           const TNEVConstraintDefs*) {
    if (FIsOpen) return;
    TableDataLock lock(*this);
    OpenTable(DatabaseData().FindOrCreateTableData(*this));
}

void TNEVLocalCursor::OpenTable(TNEVDiskTableData& tableData) {
    if (FIsOpen) return;
    // The table data must know that this is a repair before it starts reading the table, so the
    // flag goes in ahead of OpenTable.
    tableData.SetIsRepairing(FIsRepairing);
    tableData.OpenTable(*this);
    // Set only after the table data has opened, so a failed opening leaves the cursor without a
    // table. It must also come before CopyIndexDefs, which reaches the index manager through
    // TableData and would otherwise raise 10021.
    FTableData = &tableData;
    FFirstPosition = true;
    FLastPosition = false;
    CopyIndexDefs();
    FBLOBStreams.clear();
    FRecordBitmap = std::make_unique<TNEVRecordBitmap>(*tableData.DiskRecordManager());
    // A read-only session makes the cursor read-only whatever its settings say; a writable session
    // does not lift the cursor's own setting.
    if (FSession && FSession->FReadOnly) FReadOnly = true;
    FIsOpen = true;
}

// Replaces the cursor's list with a fresh copy of the index manager's and selects the current
// index in it again by name. Methods that add or remove an index call this afterwards, and
// pointers into the old list are invalid from then on.
void TNEVLocalCursor::CopyIndexDefs() {
    FIndexDefs = std::make_unique<TNEVIndexDefs>();
    FIndexDefs->Assign(TableData(10021).IndexManager()->IndexDefs());
    if (!FIndexName.empty()) SetIndexName(FIndexName);
}

void TNEVLocalCursor::InternalInitFieldDefs() {
    TNEVDiskTableData& td = TableData(10022);
    TableDataLock lock(*this);
    FFieldDefs = std::make_unique<TNEVFieldDefs>();
    FFieldDefs->Assign(td.FieldManager()->FieldDefs());
    FFieldDefs->RecalcFieldOffsets();
    // A projection keeps the visible list it was given. Without one, visible field i refers to
    // real field i; the BLOB methods later turn visible numbers into real ones through this
    // reference.
    if (!FProjectionSet) {
        FVisibleFieldDefs = std::make_unique<TNEVFieldDefs>();
        FVisibleFieldDefs->Assign(*FFieldDefs);
        for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i)
            FVisibleFieldDefs->GetFieldDef(i).SetFieldNoReference(i);
    }
    ComputeRecordLayout();
    FConstraintDefs = std::make_unique<TNEVConstraintDefs>();
    FConstraintDefs->Assign(td.ConstraintManager()->ConstraintDefs());
}

void TNEVLocalCursor::CloseTable() {
    if (!FIsOpen) return;
    TableDataLock lock(*this);
    FBLOBStreams.clear();
    // The cursor is marked closed and lets go of the table data before the table data's own
    // CloseTable runs. If that throws, a second call, such as the destructor's, returns at once
    // instead of closing twice. The bitmap was built on the table's record manager, so it goes
    // first too.
    FIsOpen = false;
    TNEVDiskTableData* td = FTableData;
    FTableData = nullptr;
    FRecordBitmap.reset();
    FilterRecord = nullptr;
    td->CloseTable(*this);
}

bool TNEVLocalCursor::LockTable(int lockType, int tryCount, bool allowXIRWAfterSIRW, uint32_t delayMS) {
    TableDataLock lock(*this);
    // The last arguments change places: the cursor takes tryCount, allowXIRWAfterSIRW, delayMS,
    // the lock manager allowXIRWAfterSIRW, delayMS, tryCount. The database lock is held for the
    // whole call, retries included.
    return TableData(10023).Locks().LockTable(SessionID(), TNEVLockType(lockType), allowXIRWAfterSIRW, delayMS,
                                      tryCount);
}

bool TNEVLocalCursor::UnlockTable(int lockType, bool ignoreIfNoLock) {
    TableDataLock lock(*this);
    return TableData(10024).Locks().UnlockTable(SessionID(), TNEVLockType(lockType), ignoreIfNoLock);
}

void TNEVLocalCursor::RenameField(const std::string& fieldName, const std::string& newFieldName) {
    TableDataLock lock(*this);
    // The stored table is renamed first, so a refused name leaves the cursor's own definitions as
    // they were.
    TableData(10025).RenameField(fieldName, newFieldName);
    TNEVCursor::RenameField(fieldName, newFieldName);
}

// ---------------------------------------------------------------------------
// Indexes

void TNEVLocalCursor::AddIndex(const TNEVIndexDef& indexDef) {
    TableDataLock lock(*this);
    TNEVIndexDef def;
    // The table data works on a copy, so the caller's definition stays unchanged.
    def.Assign(indexDef);
    TableData(10027).AddIndex(def, *this);
    CopyIndexDefs();
}

void TNEVLocalCursor::DeleteIndex(const std::string& indexName) {
    TableDataLock lock(*this);
    const TNEVIndexDef* def = FIndexDefs ? FIndexDefs->GetIndexDefByName(indexName) : nullptr;
    if (!def) NEVRaise(30709, "Cannot find index %s", indexName);
    // The id is taken out now because def points into FIndexDefs, which CopyIndexDefs replaces
    // below.
    const int32_t id = def->ObjectID();
    TableData(10028).DeleteIndex(id, this);
    // -1 stands for no index. The cursor then follows the physical order of the records.
    if (FIndexID == id) FIndexID = -1;
    CopyIndexDefs();
}

void TNEVLocalCursor::DeleteAllIndexes() {
    TableDataLock lock(*this);
    // Removes the first index of the list each time and copies the list anew, so the loop ends
    // when the table data reports none left. Walking by position would go wrong, since the list
    // shrinks under it.
    while (FIndexDefs && FIndexDefs->GetCount() > 0) {
        const int32_t id = FIndexDefs->GetIndexDef(0).ObjectID();
        TableData(10031).DeleteIndex(id, this);
        CopyIndexDefs();
    }
    FIndexID = -1;
}

void TNEVLocalCursor::FindOrCreateIndex(const std::vector<std::string>& fieldNames,
                                        const std::vector<std::string>& ascDescList, std::string& indexName,
                                        bool& isCreated,
                                        const std::vector<std::string>& caseSensitivityList) {
    TableDataLock lock(*this);
    TNEVBaseIndexManager& im = *TableData(10033).IndexManager();
    const int32_t id = im.FindOrCreateIndex(*this, fieldNames, isCreated, caseSensitivityList, ascDescList);
    // The index may be a new one, so the cursor's list has to be renewed before the id is looked
    // up in it. If the id is not found, the caller gets an empty name.
    CopyIndexDefs();
    const auto* def = static_cast<const TNEVIndexDef*>(FIndexDefs->GetDefByObjectId(id));
    indexName = def ? def->Name() : std::string();
}

bool TNEVLocalCursor::IndexExists(const std::vector<std::string>& fieldNames,
                                  const std::vector<std::string>& ascDescList,
                                  const std::vector<std::string>& caseSensitivityList) {
    // The answer comes from the cursor's own copies of the definitions, so no database lock is
    // taken, and a cursor that has none yet answers false.
    if (!FIndexDefs || !FFieldDefs) return false;
    return FIndexDefs->IsIndexExists(&fieldNames, &ascDescList, FFieldDefs.get(), SessionID(),
                                     &caseSensitivityList);
}

// ---------------------------------------------------------------------------
// Records

void TNEVLocalCursor::CopyFieldValue(int32_t srcFieldNo, bool directAccess, TNEVCursor& destCursor,
                                     int32_t destFieldNo) {
    TNEVVariant value;
    GetFieldValue(value, srcFieldNo, directAccess);
    destCursor.SetFieldValue(value, destFieldNo, nullptr, directAccess);
}

void TNEVLocalCursor::InternalInitRecord(uint8_t* recordBuffer, bool insertMode) {
    TNEVDiskTableData& td = TableData(10034);
    // Clears the field data up to FBookmarkOffset and leaves the bookmark behind it alone. The
    // null bitmap at the front is then filled with ones, so that every field starts as null; in
    // the opposite order the zeroes would wipe it out. Default values come last, and only for an
    // insert into a table that is not temporary.
    std::memset(recordBuffer, 0, size_t(FBookmarkOffset));
    std::memset(recordBuffer, 0xFF, size_t(FFieldDefs->GetNullBitmapSize()));
    if (insertMode && !FTemporary) {
        TableDataLock lock(*this);
        td.FieldManager()->ApplyDefaultValuesToRecordBuffer(FSession, recordBuffer);
    }
}

void TNEVLocalCursor::ClearBlobsCache(uint8_t* buffer) {
    // A closed cursor has no BLOB caches to release, so this returns quietly where TableData would
    // raise.
    if (!FTableData || !FTableData->BlobManager()) return;
    TableDataLock lock(*this);
    FTableData->BlobManager()->ClearBlobsInRecordBuffer(buffer, true);
}

int64_t TNEVLocalCursor::GetRecordCount() {
    TableDataLock lock(*this);
    return TableData(10035).GetRecordCount(*this);
}

TNEVGetRecordResult TNEVLocalCursor::GetRecordBuffer(TNEVGetRecordMode getRecordMode) {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10036);
    // A table without records has nothing to walk in any order.
    if (td.InternalGetRecordCount(*this) == 0) return grrEOF;
    // At an end, a step further stays there.
    if (FLastPosition && getRecordMode == grmNext) return grrEOF;
    // The counterpart at the front: before the first record, a step back gives grrBOF without
    // asking the table data.
    if (FFirstPosition && getRecordMode == grmPrior) return grrBOF;
    if (getRecordMode == grmCurrent) {
        // A restricted view reads only the records it shows.
        const TNEVGetRecordResult r = td.GetRecordBuffer(*this, grmCurrent);
        if (r != grrOK || !IsViewRestricted()) return r;
        // A record that is outside the view is reported as an error. Reading the current record
        // never moves on to a neighbour that would fit.
        if (!IsRecordInView(FCurrentRecordBuffer)) return grrError;
        if (IsDistinctApplied()) {
            RefreshRecordBitmap();
            if (!FRecordBitmap->IsRecordVisible(FCurrentRecordID)) return grrError;
        }
        return r;
    }
    if (!IsDistinctApplied()) return td.GetRecordBuffer(*this, getRecordMode);
    // A distinct view shows the records its bitmap holds: the first of each
    // group of equal leading index columns.
    RefreshRecordBitmap();
    // Steps on in the requested direction until a visible record turns up or the table data
    // answers something other than grrOK, such as an end. The BLOB caches of a skipped record are
    // released before the next read overwrites the buffer that refers to them.
    for (;;) {
        const TNEVGetRecordResult r = td.GetRecordBuffer(*this, getRecordMode);
        if (r != grrOK || FRecordBitmap->IsRecordVisible(FCurrentRecordID)) return r;
        if (td.BlobManager()) td.BlobManager()->ClearBlobsInRecordBuffer(FCurrentRecordBuffer, true);
    }
}

// Reads one record by its id without moving the cursor. The table data reads into the cursor's
// current buffer at its current position, so both are exchanged for the call and put back
// afterwards, also when the read throws. The buffer may be FCurrentRecordBuffer itself, as in
// InternalEdit. BLOB caches that the read leaves in it are the caller's to clear.
bool TNEVLocalCursor::ReadRecord(const TNEVPageItemID& recordID, uint8_t* buffer) {
    const TNEVCursorPosition saved = SavePosition();
    uint8_t* current = FCurrentRecordBuffer;
    FCurrentRecordBuffer = buffer;
    FCurrentRecordID = recordID;
    // Both end flags are lowered so that the cursor stands on recordID during the read;
    // RestorePosition brings them back.
    FFirstPosition = false;
    FLastPosition = false;
    TNEVGetRecordResult r = grrError;
    try {
        r = TableData(10037).GetRecordBuffer(*this, grmCurrent);
    } catch (...) {
        FCurrentRecordBuffer = current;
        RestorePosition(saved);
        throw;
    }
    FCurrentRecordBuffer = current;
    RestorePosition(saved);
    return r == grrOK;
}

// Rebuilds the set of visible records when it is inactive or outdated and otherwise returns at
// once. A rebuild reads every record of the table, so its cost grows with the table and not with
// the view.
void TNEVLocalCursor::RefreshRecordBitmap() {
    if (!FRecordBitmap || !FTableData) return;
    if (FRecordBitmap->Active() && !FRecordBitmap->GetOutdated()) return;
    TNEVDiskRecordManager& rm = *FTableData->DiskRecordManager();
    FRecordBitmap->Clear();
    // Every record of the table tested against the view: in physical order,
    // or for a distinct view in index order, keeping the first record of
    // each group of equal leading columns.
    const bool distinct = IsDistinctApplied() && FIndexID != -1;
    // At least one byte is asked for, even while the record size is still 0.
    TNEVMemPtr scratch = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
    TNEVMemPtr previous = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
    bool havePrevious = false;
    TNEVNavigationInfo info;
    info.IndexID = distinct ? FIndexID : -1;
    info.RecordBuffer = scratch.get();
    info.FirstPosition = true;
    info.GetRecordMode = grmNext;
    std::vector<TNEVPageItemID> visible;
    for (;;) {
        if (distinct)
            FTableData->IndexManager()->GetRecordBuffer(SessionID(), info, rm.TableState(), nullptr);
        else
            rm.GetRecordBuffer(SessionID(), info);
        if (info.GetRecordResult != grrOK) break;
        // The view is tested before the grouping, so a distinct view keeps the first record in
        // view of each group. If the first of two equal records is outside the range, the second
        // one is shown.
        bool show = IsRecordInView(scratch.get());
        if (show && distinct) {
            // Equal keys lie next to each other in index order, so comparing with the last shown
            // record is enough. For the keys A, A, B the first A is shown because there is no
            // previous record, the second compares as 0 and is hidden, and B differs and is shown.
            show = !havePrevious ||
                   CompareByIndexColumns(scratch.get(), previous.get(), FDistinctFieldCount) != 0;
            if (show) {
                // The comparison needs only the field data, which ends at FBookmarkOffset.
                std::memcpy(previous.get(), scratch.get(), size_t(FBookmarkOffset));
                havePrevious = true;
            }
        }
        if (show) visible.push_back(info.RecordID);
        if (FTableData->BlobManager())
            FTableData->BlobManager()->ClearBlobsInRecordBuffer(scratch.get(), true);
        // FirstPosition was true only to start the walk. From here on each step continues from the
        // record that info holds.
        info.FirstPosition = false;
        info.LastPosition = false;
        info.GetRecordMode = grmNext;
    }
    FRecordBitmap->SetAllBits(0);
    for (const TNEVPageItemID& id : visible) FRecordBitmap->ShowRecord(id);
    FRecordBitmap->Activate(false);
}

int64_t TNEVLocalCursor::GetRecNo() {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10038);
    // -1 means that the cursor stands on no record: before the first, after the last, or in an
    // empty table.
    if (FFirstPosition || FLastPosition || td.InternalGetRecordCount(*this) == 0) return -1;
    if (IsViewRestricted()) {
        RefreshRecordBitmap();
        if (FIndexID == -1) {
            const int64_t n = FRecordBitmap->GetRecNoByRecordID(FCurrentRecordID);
            return n > 0 ? n : -1;
        }
        // In index order: count the visible records up to this one.
        TNEVMemPtr scratch = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
        if (!ReadRecord(FCurrentRecordID, scratch.get())) return -1;
        TNEVIndex& index = td.IndexManager()->OpenIndex(FIndexID);
        // The index counts hidden records too, so target is only an upper bound for the position
        // in the view. With four records in index order, the second hidden and the cursor on the
        // fourth, target is 4 and the loop counts 3.
        const int64_t target = index.GetRecNoByRecordID(SessionID(), FCurrentRecordID, scratch.get());
        int64_t n = 0;
        for (int64_t i = 1; i <= target; ++i)
            if (FRecordBitmap->IsRecordVisible(index.GetRecordIDByRecNo(SessionID(), i))) ++n;
        return n > 0 ? n : -1;
    }
    if (FIndexID != -1) {
        TNEVMemPtr scratch = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
        // The index needs the record's contents to find its entry. They are read into a scratch
        // buffer, because the current buffer may hold changes that are not stored yet.
        if (!ReadRecord(FCurrentRecordID, scratch.get())) return -1;
        if (td.BlobManager()) td.BlobManager()->ClearBlobsInRecordBuffer(scratch.get(), true);
        return td.IndexManager()->OpenIndex(FIndexID).GetRecNoByRecordID(SessionID(), FCurrentRecordID,
                                                                         scratch.get());
    }
    int64_t recNo = -1;
    td.DiskRecordManager()->GetRecNo(SessionID(), FCurrentRecordID, recNo);
    return recNo;
}

void TNEVLocalCursor::SetRecNo(int64_t value) {
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10039);
    const int64_t count = GetRecordCount();
    if (count <= 0) return;
    // Numbers outside the range go to the nearest end: with 60 records, 0 becomes 1 and 99 becomes
    // 60. Only the position changes here; FCurrentRecordBuffer keeps its old contents until the
    // record is read.
    value = std::clamp<int64_t>(value, 1, count);
    FFirstPosition = false;
    FLastPosition = false;
    if (IsViewRestricted()) {
        RefreshRecordBitmap();
        if (FIndexID == -1) {
            FRecordBitmap->GetRecordIDByRecNo(value, FCurrentRecordID);
            return;
        }
        TNEVIndex& index = td.IndexManager()->OpenIndex(FIndexID);
        int64_t n = 0;
        const int64_t total = td.InternalGetRecordCount(*this);
        for (int64_t i = 1; i <= total; ++i) {
            const TNEVPageItemID id = index.GetRecordIDByRecNo(SessionID(), i);
            // n grows only for visible records, because the visibility test comes first. To reach
            // value 2 with the second record hidden, n is 1 at i = 1, stays 1 at i = 2 and becomes
            // 2 at i = 3, where the search stops.
            if (FRecordBitmap->IsRecordVisible(id) && ++n == value) {
                FCurrentRecordID = id;
                return;
            }
        }
        return;
    }
    if (FIndexID != -1) {
        FCurrentRecordID = td.IndexManager()->OpenIndex(FIndexID).GetRecordIDByRecNo(SessionID(), value);
        return;
    }
    td.DiskRecordManager()->SetRecNo(SessionID(), FCurrentRecordID, value);
}

int TNEVLocalCursor::CompareRecordsOrder(const TNEVPageItemID& recordID1, const TNEVPageItemID& recordID2) {
    auto compareIDs = [&] {
        // Physical order goes by page and then by item within the page: page 5 item 7 comes before
        // page 6 item 0, and page 5 item 2 before page 5 item 7.
        if (recordID1.PageNo != recordID2.PageNo) return recordID1.PageNo < recordID2.PageNo ? -1 : 1;
        if (recordID1.PageItemNo != recordID2.PageItemNo)
            return recordID1.PageItemNo < recordID2.PageItemNo ? -1 : 1;
        return 0;
    };
    if (FIndexID == -1) return compareIDs();
    TableDataLock lock(*this);
    TNEVMemPtr r1 = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
    TNEVMemPtr r2 = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
    // A record that cannot be read sorts before the other one. If neither can be read, the first
    // is taken as the lower.
    if (!ReadRecord(recordID1, r1.get())) return -1;
    if (!ReadRecord(recordID2, r2.get())) return 1;
    const TNEVIndexDef* index = CurrentIndexDef();
    const int r = CompareByIndexColumns(r1.get(), r2.get(), index ? index->ColumnCount() : 0);
    if (FTableData->BlobManager()) {
        FTableData->BlobManager()->ClearBlobsInRecordBuffer(r1.get(), true);
        FTableData->BlobManager()->ClearBlobsInRecordBuffer(r2.get(), true);
    }
    // Records with equal keys are put in physical order, so the result is 0 only when both ids are
    // the same.
    return r != 0 ? r : compareIDs();
}

void TNEVLocalCursor::InternalFirst() {
    // Only the flags change: the cursor now stands before the first record, and the next
    // GetRecordBuffer with grmNext fetches it. InternalLast does the same at the other end for
    // grmPrior.
    FFirstPosition = true;
    FLastPosition = false;
}

void TNEVLocalCursor::InternalLast() {
    FFirstPosition = false;
    FLastPosition = true;
}

// ---------------------------------------------------------------------------
// Changes

void TNEVLocalCursor::InternalInsert() {}

// In a multi-user file this locks the table, then the record, and then makes sure that the stored
// record still equals the one shown. Both locks stay after success, for InternalPost or
// InternalCancel to release. The caller learns of a refusal from FErrorCode.
void TNEVLocalCursor::InternalEdit() {
    FErrorCode = coSuccess;
    FErrorMessage.clear();
    FErrorCause = {};
    if (FTemporary) {
        FErrorCode = coEditOfTemporary;
        return;
    }
    // A single-user file needs no locks. Its comparison with the stored record is made in
    // InternalPost.
    if (!MultiUserFile()) return;
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10052);
    if (!td.Locks().LockTable(SessionID(), InTransaction() ? ltXIRW : ltSIRW, true, kEditLockDelayMS,
                      kEditLockTryCount)) {
        FErrorCode = coTableLocked;
        return;
    }
    // Inside a transaction the table lock is left in place even when the edit is refused; outside
    // one it goes back at once.
    auto releaseTable = [&] {
        if (!InTransaction()) td.Locks().UnlockTable(SessionID(), ltSIRW, true);
    };
    if (!td.Locks().LockRecord(SessionID(), FCurrentRecordID, kRecordLockDelayMS, kRecordLockTryCount)) {
        FErrorCode = coRecordLocked;
        releaseTable();
        return;
    }
    // The record as stored now must be the record the dataset shows.
    TNEVMemPtr asShown = NEVAllocBuffer(uint64_t(FRecordBufferSize));
    std::memcpy(asShown.get(), FCurrentRecordBuffer, size_t(FRecordBufferSize));
    // Reads into the current buffer itself, so that a successful edit goes on from the record as
    // it is stored now. asShown keeps the old picture for the comparison and for putting it back
    // when the edit is refused.
    const bool readable = ReadRecord(FCurrentRecordID, FCurrentRecordBuffer);
    const bool same =
        readable && td.FieldManager()->CompareRecordBuffers(FCurrentRecordBuffer, asShown.get());
    if (!same) {
        FErrorCode = readable ? coChangedBeforeUpdate : coGoneBeforeUpdate;
        std::memcpy(FCurrentRecordBuffer, asShown.get(), size_t(FRecordBufferSize));
        td.Locks().UnlockRecord(SessionID(), FCurrentRecordID);
        releaseTable();
    }
}

void TNEVLocalCursor::FlushWriteStreams() {
    // Runs backwards because CloseStream erases the element: with three streams the indexes are 2,
    // 1, 0, and an erasure moves only streams already visited. The test comes before the
    // decrement, so the unsigned index does not wrap inside the loop.
    for (size_t i = FBLOBStreams.size(); i-- > 0;)
        if (FBLOBStreams[i]->Writable()) CloseStream(i, true);
}

// Stores the current buffer in fixed steps: lock the table, prepare, copy changed BLOBs into the
// buffer, store, unlock. A failed preparation leaves the edit open, while the other outcomes after
// the table lock is obtained end it and release its locks.
void TNEVLocalCursor::InternalPost(bool toInsert) {
    FErrorCode = coSuccess;
    FErrorMessage.clear();
    FErrorCause = {};
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10053);
    const bool multiUser = MultiUserFile();
    const TNEVLockType postLock = InTransaction() ? ltXIRW : ltRW;
    if (multiUser) {
        bool locked = false;
        for (int i = 0; i < kPostLockTryCount && !locked; ++i) {
            // A single try without delay, since LockTable would otherwise wait with the database
            // lock held. The waiting is done below with that lock released, so that other threads
            // can get in and give up the table lock wanted here.
            locked = td.Locks().LockTable(SessionID(), postLock, true, 0, 1);
            if (!locked) {
                UnlockTableData();
                platform::SleepMilliseconds(kPostLockDelayMS);
                LockTableData();
            }
        }
        if (!locked) {
            // The locks taken by InternalEdit are not touched, so the post can be tried again or
            // cancelled.
            FErrorCode = coTableLocked;
            return;
        }
    }
    auto releaseLocks = [&] {
        if (!multiUser) return;
        // After a failed preparation the user is still editing, so the record lock and the table
        // lock of the edit stay and only the lock of the post goes. They are also released when
        // the record turns out to be changed or gone.
        if (!toInsert && FErrorCode != coPreparationFailed) {
            td.Locks().UnlockRecord(SessionID(), FCurrentRecordID);
            if (!InTransaction()) td.Locks().UnlockTable(SessionID(), ltSIRW, true);
        }
        if (!InTransaction()) td.Locks().UnlockTable(SessionID(), ltRW, true);
    };
    try {
        // Preparation: autoincrement values and the constraints. Any
        // failure here ends the post with coPreparationFailed and stores nothing.
        try {
            if (toInsert) {
                td.PrepareInsert(*this);
            } else if (!FTemporary) {
                // The record's id comes from the bookmark in the buffer, because FCurrentRecordID
                // is set from it only later, when the update is stored.
                td.CheckConstraints(SessionID(), FCurrentRecordBuffer, BookmarkRecordID(FCurrentRecordBuffer),
                                    FEditRecordBuffer,
                                    {.CheckUniqueIndexes = true, .RaiseException = true, .ToInsert = false});
            }
        } catch (const std::exception& e) {
            FErrorCode = coPreparationFailed;
            FErrorMessage = e.what();
            // The kind, native code and operating-system error are kept beside the text, so that
            // the exception raised later can still tell a refused value from a failing disk.
            FErrorCause = TNEVErrorInfo::Of(e);
            releaseLocks();
            return;
        }
        // This has to come before the record is stored, since storing takes the BLOBs from the
        // record buffer. It comes after preparation so that a refused record keeps its streams
        // open for further editing.
        FlushWriteStreams();
        if (toInsert) {
            try {
                td.InsertRecord(*this);
            } catch (const ENEVRecordNotStored& e) {
                // Why the record could not be stored (a full disk, a damaged
                // page) travels as the cause; the locks go below.
                throw ENEVEngineError(coInsertNotStored, {}, e.Cause());
            }
            // Writes the new record's id into the buffer's bookmark, where later updates and
            // deletions look for it.
            SetBookmark(FCurrentRecordBuffer, FCurrentRecordID, kNEVBookmarkInserted);
        } else {
            FCurrentRecordID = BookmarkRecordID(FCurrentRecordBuffer);
            TNEVMemPtr setAside = NEVAllocBuffer(uint64_t(FRecordBufferSize));
            std::memcpy(setAside.get(), FCurrentRecordBuffer, size_t(FRecordBufferSize));
            TNEVMemPtr stored = NEVAllocBuffer(uint64_t(FRecordBufferSize));
            // The three tests run in order: is the record still there, is it still what it was
            // when editing began, and can it be written. Without an edit buffer the second is
            // skipped. The comparison uses FEditRecordBuffer, since the current buffer already
            // holds the new values.
            if (!ReadRecord(FCurrentRecordID, stored.get())) {
                FErrorCode = coGoneBeforeUpdate;
            } else if (FEditRecordBuffer &&
                       !td.FieldManager()->CompareRecordBuffers(stored.get(), FEditRecordBuffer)) {
                FErrorCode = coChangedBeforeUpdate;
            } else if (!td.UpdateRecord(*this)) {
                FErrorCode = coUpdateNotStored;
            }
            if (td.BlobManager()) td.BlobManager()->ClearBlobsInRecordBuffer(stored.get(), true);
        }
    } catch (...) {
        // The table and record locks have no scope object, so they are released by hand before the
        // exception goes on. The database lock goes with its TableDataLock.
        releaseLocks();
        throw;
    }
    releaseLocks();
}

void TNEVLocalCursor::InternalCancel(bool toInsert) {
    FErrorCode = coSuccess;
    FErrorMessage.clear();
    FErrorCause = {};
    // The writable streams are dropped without copying their content into the record; streams
    // opened for reading stay open.
    ClearBLOBStreams(true);
    if (FTableData && FTableData->BlobManager() && FCurrentRecordBuffer) {
        TableDataLock lock(*this);
        FTableData->BlobManager()->ClearBlobsInRecordBuffer(FCurrentRecordBuffer, true);
    }
    // An insert took no record lock, so there is nothing to release for it. For an edit this
    // undoes what InternalEdit locked, and a table lock of a transaction stays.
    if (MultiUserFile() && !toInsert && FTableData) {
        TableDataLock lock(*this);
        FTableData->Locks().UnlockRecord(SessionID(), BookmarkRecordID(FCurrentRecordBuffer));
        if (!InTransaction()) FTableData->Locks().UnlockTable(SessionID(), ltSIRW, true);
    }
}

// There is no edit stage before a deletion, so this takes both locks itself, compares the stored
// record with the shown one and deletes it only when they agree. The outcome is left in
// FErrorCode.
void TNEVLocalCursor::InternalDelete() {
    FErrorCode = coSuccess;
    FErrorMessage.clear();
    FErrorCause = {};
    if (FTemporary) {
        FErrorCode = coDeleteOfTemporary;
        return;
    }
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10054);
    FCurrentRecordID = BookmarkRecordID(FCurrentRecordBuffer);
    const bool multiUser = MultiUserFile();
    const TNEVLockType lockType = InTransaction() ? ltXIRW : ltRW;
    if (multiUser) {
        if (!td.Locks().LockTable(SessionID(), lockType, true, kEditLockDelayMS, kEditLockTryCount)) {
            FErrorCode = coTableLocked;
            return;
        }
        if (!td.Locks().LockRecord(SessionID(), FCurrentRecordID, kRecordLockDelayMS, kRecordLockTryCount)) {
            FErrorCode = coRecordLocked;
            // Only the table lock is held at this point, so it is returned by hand; releaseLocks
            // would also unlock a record that this cursor did not get.
            if (!InTransaction()) td.Locks().UnlockTable(SessionID(), lockType, true);
            return;
        }
    }
    auto releaseLocks = [&] {
        if (!multiUser) return;
        td.Locks().UnlockRecord(SessionID(), FCurrentRecordID);
        if (!InTransaction()) td.Locks().UnlockTable(SessionID(), lockType, true);
    };
    try {
        TNEVMemPtr stored = NEVAllocBuffer(uint64_t(FRecordBufferSize));
        if (!ReadRecord(FCurrentRecordID, stored.get())) {
            FErrorCode = coGoneBeforeDelete;
        } else if (!td.FieldManager()->CompareRecordBuffers(stored.get(), FCurrentRecordBuffer)) {
            FErrorCode = coChangedBeforeDelete;
        } else if (!td.DeleteRecord(*this)) {
            FErrorCode = coDeleteFailed;
        }
        if (td.BlobManager()) td.BlobManager()->ClearBlobsInRecordBuffer(stored.get(), true);
    } catch (...) {
        releaseLocks();
        throw;
    }
    releaseLocks();
}

bool TNEVLocalCursor::IsRecordLocked() {
    if (!FTableData || !FCurrentRecordBuffer) return false;
    TableDataLock lock(*this);
    return FTableData->Locks().IsRecordLocked(SessionID(), BookmarkRecordID(FCurrentRecordBuffer));
}

bool TNEVLocalCursor::CheckConstraints(bool toInsert) {
    TableDataLock lock(*this);
    // With RaiseException false a violated constraint comes back as the result. InternalPost makes
    // its check with true and turns the exception into coPreparationFailed.
    return TableData(10055).CheckConstraints(
        SessionID(), FCurrentRecordBuffer, FCurrentRecordID, FEditRecordBuffer,
        {.CheckUniqueIndexes = true, .RaiseException = false, .ToInsert = toInsert});
}

int64_t TNEVLocalCursor::LastAutoincValue(int32_t fieldNo) {
    TableDataLock lock(*this);
    return TableData(10057).LastAutoincValue(fieldNo, FSession);
}

void TNEVLocalCursor::BeginBatchUpdate() {
    // Batches do nothing inside a transaction, and the End and Cancel methods make the same test,
    // so they neither apply nor cancel the transaction's changes.
    if (InTransaction()) return;
    FBatchUpdate = true;
}

void TNEVLocalCursor::EndBatchUpdate() {
    if (InTransaction() || !FBatchUpdate) return;
    TableDataLock lock(*this);
    // The flag is lowered before the changes are applied, so the batch counts as ended even if
    // that throws, and a second call does nothing.
    FBatchUpdate = false;
    TableData(10058).ApplyChanges(SessionID(), false);
}

void TNEVLocalCursor::CancelBatchUpdate() {
    if (InTransaction() || !FBatchUpdate) return;
    TableDataLock lock(*this);
    FBatchUpdate = false;
    TableData(10059).CancelChanges(SessionID(), false);
}

// ---------------------------------------------------------------------------
// Views and searches

void TNEVLocalCursor::ApplyDistinct(const std::vector<std::string>& fieldNames,
                                    const std::vector<std::string>& ascDescList,
                                    const std::vector<std::string>& caseSensitivityList) {
    std::string indexName;
    bool isCreated = false;
    FindOrCreateIndex(fieldNames, ascDescList, indexName, isCreated, caseSensitivityList);
    SetIndexName(indexName);
    // Tells RefreshRecordBitmap how many leading index columns form a group: two field names mean
    // that records equal in the first two columns count as one. The bitmap is then disabled, so
    // that it is built anew for this view.
    FDistinctFieldCount = int32_t(fieldNames.size());
    DisableRecordBitmap();
}

void TNEVLocalCursor::ActivateFilters(const std::string& filterText, bool, bool) {
    // An empty text is the one filter accepted, and it removes the current one. Other texts raise
    // 10320; ignoring them would show records that the caller wanted hidden.
    if (filterText.empty()) {
        DeactivateFilters();
        return;
    }
    NEVRaise(10320, "Cannot apply filter '%s': filter expressions are not supported by this engine",
             filterText);
}

void TNEVLocalCursor::DeactivateFilters() {
    FFilterExpression.clear();
    DisableRecordBitmap();
}

// Walks the table from its first record until match returns true. match finds the candidate in
// FCurrentRecordBuffer, which points to a scratch buffer meanwhile. After a hit the cursor stays
// on the record found, but its own buffer is not filled, so the caller has to read the current
// record. After a miss or an exception the old position returns.
bool TNEVLocalCursor::ScanFor(const std::function<bool()>& match) {
    TableDataLock lock(*this);
    const TNEVCursorPosition saved = SavePosition();
    uint8_t* current = FCurrentRecordBuffer;
    TNEVMemPtr scratch = NEVAllocBuffer(uint64_t(std::max(FRecordBufferSize, 1)));
    FCurrentRecordBuffer = scratch.get();
    FFirstPosition = true;
    FLastPosition = false;
    bool found = false;
    try {
        while (!found && TableData(10060).GetRecordBuffer(*this, grmNext) == grrOK) {
            found = match();
            if (FTableData->BlobManager())
                FTableData->BlobManager()->ClearBlobsInRecordBuffer(scratch.get(), true);
        }
    } catch (...) {
        FCurrentRecordBuffer = current;
        RestorePosition(saved);
        throw;
    }
    FCurrentRecordBuffer = current;
    if (!found) RestorePosition(saved);
    return found;
}

bool TNEVLocalCursor::Locate(const std::vector<std::string>& keyFields,
                             const std::vector<TNEVVariant*>& keyValues, bool partialKey,
                             bool caseInsensitive) {
    if (keyFields.size() != keyValues.size())
        NEVRaise(30706, "Error - different list lengths. L1 = %d, L2 = %d", int32_t(keyFields.size()),
                 int32_t(keyValues.size()));
    // The names are resolved before the scan, so an unknown field raises while the cursor is still
    // where it was, and no name is looked up per record.
    std::vector<int32_t> fieldNos;
    for (const std::string& name : keyFields) {
        const int32_t no = FFieldDefs->GetDefNumberByName(name);
        if (no < 0) NEVRaise(30707, "Cannot find field %s", name);
        fieldNos.push_back(no);
    }
    return ScanFor([&] {
        for (size_t i = 0; i < fieldNos.size(); ++i) {
            TNEVVariant value;
            GetFieldValue(value, fieldNos[i], true);
            const TNEVVariantCompare how{.CaseInsensitive = caseInsensitive, .PartialKey = partialKey};
            // Every field has to match. Only cmprEqual counts, so a result of cmprBothNull is no
            // match here, unlike operator 0 of Matches. With no key fields at all, the first
            // record matches.
            if (value.Compare(*keyValues[i], how) != cmprEqual) return false;
        }
        return true;
    });
}

namespace {
// Search conditions and operators: 0 =, 1 <, 2 >, 3 <=, 4 >=, 5 <>.
bool Matches(TNEVCompareResult r, int op) {
    // A null counts as lower than a value: cmprLeftNull satisfies <, and cmprRightNull satisfies
    // >. The operators <= and >= are written as the opposite of > and <, so two nulls satisfy
    // both. An unknown operator matches nothing.
    switch (op) {
        case 0:
            return r == cmprEqual || r == cmprBothNull;
        case 1:
            return r == cmprLower || r == cmprLeftNull;
        case 2:
            return r == cmprGreater || r == cmprRightNull;
        case 3:
            return r != cmprGreater && r != cmprRightNull;
        case 4:
            return r != cmprLower && r != cmprLeftNull;
        case 5:
            return r != cmprEqual && r != cmprBothNull;
        default:
            return false;
    }
}
}  // namespace

bool TNEVLocalCursor::FindKey(int searchCondition) {
    const TNEVIndexDef* index = CurrentIndexDef();
    if (!index || !FKeyBuffer) return false;
    // A key count of 0 means the whole index. For an index of three columns, a count of 2 compares
    // two of them and a count of 5 is cut to 3.
    const int32_t columns =
        FKeyFieldCount > 0 ? std::min(FKeyFieldCount, index->ColumnCount()) : index->ColumnCount();
    const uint8_t* key = FKeyBuffer;
    return ScanFor([&] {
        const int r = CompareByIndexColumns(FCurrentRecordBuffer, key, columns);
        // The result is the first matching record from the start of the cursor's order, found by
        // reading one record after another. With condition 1 that is the first record lower than
        // the key, not the one just before it.
        return Matches(r == 0 ? cmprEqual : r < 0 ? cmprLower : cmprGreater, searchCondition);
    });
}

bool TNEVLocalCursor::IsAnyRecordMatchCondition(const std::string& fieldName, int op,
                                                const TNEVVariant& value) {
    const int32_t no = FFieldDefs->GetDefNumberByName(fieldName);
    if (no < 0) NEVRaise(30708, "Cannot find field %s", fieldName);
    // ScanFor stays on the record it finds, so the position is saved here as well and put back
    // after a hit: this method only answers a question.
    const TNEVCursorPosition saved = SavePosition();
    const bool found = ScanFor([&] {
        TNEVVariant v;
        GetFieldValue(v, no, true);
        return Matches(v.Compare(value), op);
    });
    RestorePosition(saved);
    return found;
}

// ---------------------------------------------------------------------------
// BLOB streams

TNEVLocalBLOBStream* TNEVLocalCursor::InternalCreateBlobStream(const TNEVBlobStreamRecord& record,
                                                               TNEVBLOBOpenMode openMode, int32_t fieldNo) {
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(10110, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    // Callers count visible fields, while streams and the BLOB manager use real ones. If visible
    // field 0 refers to real field 4, realNo is 4.
    const int32_t realNo = visible->FieldNoReference();
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10112);
    if (!td.BlobManager()) NEVRaise(10113, "Nil pointer occured");
    const BlobReadLock shareLock(td, SessionID(), MultiUserFile());
    if (!shareLock.Taken()) return nullptr;
    // In browse state the record is read again, so that its BLOB references are current. During an
    // insert or edit that would overwrite the values entered, and with a stream open it would
    // replace the buffer under that stream, so both cases skip it.
    if (!record.ToInsert && !record.ToEdit && record.CanDoGetRecordBuffer && FBLOBStreams.empty()) {
        if (!ReadRecord(FCurrentRecordID, FCurrentRecordBuffer)) return nullptr;
    }
    // A field can have several streams for reading but only one that is writable, since each would
    // copy its own content over the same field on closing.
    if (openMode != bomRead)
        for (const auto& s : FBLOBStreams)
            if (s->FieldNo() == realNo && s->Writable())
                NEVRaise(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s", fieldNo,
                         visible->Name());
    std::unique_ptr<TNEVBlobFieldStream> engineStream = td.BlobManager()->CreateBlobStream(
        SessionID(), FCurrentRecordBuffer, realNo, openMode != bomRead, record.ToInsert);
    if (!engineStream) return nullptr;
    // The cursor owns the stream and hands out a plain pointer, valid until the stream is closed
    // or cleared. The list holds pointers, so its growth does not move the streams.
    FBLOBStreams.push_back(
        std::make_unique<TNEVLocalBLOBStream>(std::move(engineStream), realNo, openMode, this));
    return FBLOBStreams.back().get();
}

bool TNEVLocalCursor::ReadWholeBlob(int32_t fieldNo, std::vector<uint8_t>& value) {
    // The steps of InternalCreateBlobStream for a read stream in browse
    // state, then the value decoded from its stored bytes in place of a
    // stream over a copy of them.
    value.clear();
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(30704, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    const int32_t realNo = visible->FieldNoReference();
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10112);
    if (!td.BlobManager()) NEVRaise(30705, "Nil pointer occured");
    // A stream that cannot be opened reads as empty: so does this.
    const BlobReadLock shareLock(td, SessionID(), MultiUserFile());
    if (!shareLock.Taken()) return true;
    // The record as stored now: its BLOB references may have moved since it
    // was fetched, unless nothing can change the file's records.
    if (FBLOBStreams.empty() && !td.StoredRecordsFixed() && !ReadRecord(FCurrentRecordID, FCurrentRecordBuffer))
        return true;
    // False can come only from here; a lock not obtained or an unreadable record has already
    // returned true with an empty value.
    return td.BlobManager()->ReadWholeValue(SessionID(), FCurrentRecordBuffer, realNo, value);
}

namespace {

// A large value read from its pages under the cursor's table data lock,
// taken for each read as for every other access to the table's pages.
class TLockedLargeBlobReader : public TNEVStream {
public:
    // The reader owns the page stream but only refers to the cursor, so the cursor has to outlive
    // it.
    TLockedLargeBlobReader(TNEVCursor& cursor, std::unique_ptr<TNEVStream> pages)
        : LCursor(cursor), FPages(std::move(pages)) {}

    int64_t Read(void* buffer, int64_t count) override {
        TableDataLock lock(LCursor);
        return FPages->Read(buffer, count);
    }
    // This stream is for reading only: a write reports 0 bytes and a size change is ignored, both
    // without an error.
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override {
        TableDataLock lock(LCursor);
        return FPages->Seek(offset, origin);
    }
    int64_t GetSize() override { return FPages->GetSize(); }
    void SetSize(int64_t) override {}

private:
    TNEVCursor& LCursor;
    std::unique_ptr<TNEVStream> FPages;
};

}  // namespace

std::unique_ptr<TNEVStream> TNEVLocalCursor::OpenLargeBlobReader(int32_t fieldNo) {
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(30783, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    const int32_t realNo = visible->FieldNoReference();
    TableDataLock lock(*this);
    TNEVDiskTableData& td = TableData(10112);
    if (!td.BlobManager()) NEVRaise(30784, "Nil pointer occured");
    // Read later, a page at a time: only where no writer can move the
    // value's pages meanwhile, and not while the field is being edited.
    if (!td.StoredRecordsFixed() || !FBLOBStreams.empty()) return nullptr;
    // A value already cached in the record buffer may differ from the one on the pages, so it is
    // not read from there. As with the other null results, the caller has to get the value another
    // way.
    if (td.BlobManager()->FindBlobCache(FCurrentRecordBuffer, realNo)) return nullptr;
    std::unique_ptr<TNEVStream> pages =
        td.BlobManager()->OpenLargeBlobForReading(SessionID(), FCurrentRecordBuffer, realNo);
    if (!pages) return nullptr;
    return std::make_unique<TLockedLargeBlobReader>(*this, std::move(pages));
}

void TNEVLocalCursor::CloseStream(size_t index, bool writeContent) {
    TNEVLocalBLOBStream& s = *FBLOBStreams[index];
    if (FTableData && FTableData->BlobManager() && FCurrentRecordBuffer) {
        // Content is copied into the record only if the stream is writable, was modified and is a
        // BLOB field stream; the cast gives null for another type. An unmodified stream has its
        // field's cache released instead. Changed content that is not to be written is left out of
        // both.
        auto* engineStream = dynamic_cast<TNEVBlobFieldStream*>(&s.TemporaryStream());
        if (writeContent && s.Writable() && s.Modified() && engineStream)
            FTableData->BlobManager()->CopyBlobFromStreamToRecordBuffer(FCurrentRecordBuffer, s.FieldNo(),
                                                                        *engineStream);
        else if (!s.Modified())
            FTableData->BlobManager()->ClearBlobInRecordBuffer(FCurrentRecordBuffer, s.FieldNo(), false);
    }
    // Destroys the stream, so s is invalid from here on, and later streams move down by one index.
    // Callers that loop therefore go from the end.
    FBLOBStreams.erase(FBLOBStreams.begin() + std::ptrdiff_t(index));
}

void TNEVLocalCursor::InternalCloseBLOB(int32_t fieldNo) {
    const TNEVFieldDef* visible = VisibleFieldDef(fieldNo);
    if (!visible)
        NEVRaise(10118, "Invalid field number - FieldNo = %d, FieldCount = %d", fieldNo, VisibleFieldCount());
    TableDataLock lock(*this);
    const int32_t realNo = visible->FieldNoReference();
    // Closes every stream of the field, whether for reading or writing, and keeps changed content
    // in the record buffer.
    for (size_t i = FBLOBStreams.size(); i-- > 0;)
        if (FBLOBStreams[i]->FieldNo() == realNo) CloseStream(i, true);
}

// Destroys streams without the copying and cache release of CloseStream, so unsaved content is
// lost. With writeOnly the streams opened for reading survive.
void TNEVLocalCursor::ClearBLOBStreams(bool writeOnly) {
    for (size_t i = FBLOBStreams.size(); i-- > 0;)
        if (!writeOnly || FBLOBStreams[i]->Writable())
            FBLOBStreams.erase(FBLOBStreams.begin() + std::ptrdiff_t(i));
}
