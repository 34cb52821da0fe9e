// The BLOB fields of a record buffer and record numbers, through the disk
// table data object: thin passes to the BLOB, record and index managers
// under the database lock, with the share lock of a multi-user read.

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableDataLock.h"

// Streams always come from the BLOB manager, which exists only while the table is open, so
// CheckOpen has to come before FBlobManager is used.
std::unique_ptr<TNEVBlobFieldStream> TNEVDiskTableData::InternalCreateBlobStream(TNEVTableDataCursor& cursor,
                                                                                 bool toInsert, bool forWriting,
                                                                                 int32_t fieldNo) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30612);
    // The manager takes forWriting before toInsert, the reverse of this method's own order. Both
    // are bool, so swapping them would still compile.
    return FBlobManager->CreateBlobStream(cursor.SessionID(), cursor.CurrentRecordBuffer(), fieldNo, forWriting,
                                          toInsert);
}

void TNEVDiskTableData::WriteBLOBFieldToRecordBuffer(TNEVTableDataCursor& cursor, int32_t fieldNo,
                                                     TNEVBlobFieldStream& stream) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30613);
    // A write needs a buffer to put the BLOB slot in, so a null one raises 30614, while the
    // clearing methods below simply do nothing.
    CheckBuffer(cursor.CurrentRecordBuffer(), 30614);
    FBlobManager->CopyBlobFromStreamToRecordBuffer(cursor.CurrentRecordBuffer(), fieldNo, stream);
}

void TNEVDiskTableData::ClearBLOBFieldInRecordBuffer(uint8_t* recordBuffer, int32_t fieldNo) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    // Without managers or a buffer there is nothing to drop, so cleanup code may call this in
    // either state.
    if (FBlobManager && recordBuffer) FBlobManager->ClearBlobInRecordBuffer(recordBuffer, fieldNo, false);
}

void TNEVDiskTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* recordBuffer) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    if (FBlobManager && recordBuffer) FBlobManager->ClearBlobsInRecordBuffer(recordBuffer, false);
}

void TNEVDiskTableData::ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* recordBuffer) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    // Passes true where the two methods above pass false, so modified cache entries are dropped
    // too.
    if (FBlobManager && recordBuffer) FBlobManager->ClearBlobsInRecordBuffer(recordBuffer, true);
}

int64_t TNEVDiskTableData::InternalGetRecNo(TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30618);
    // A cursor before the first or after the last record has no number. This is settled before
    // BeginRead, so no table lock is taken for it.
    if (cursor.FirstPosition() || cursor.LastPosition()) return -1;
    // BeginRead stays outside the try block, so EndRead runs only after a BeginRead that
    // succeeded.
    if (!BeginRead(cursor)) NEVRaiseKind(platform::ErrorKind::Locked, 30619, "Table is locked");
    int64_t recNo = -1;
    try {
        // Index ID -1 means the record manager's own order. With an index, the position is looked
        // up by record ID together with the cursor's record buffer, so the buffer must hold that
        // same record.
        if (cursor.IndexID() == -1)
            DiskRecordManager()->GetRecNo(cursor.SessionID(), cursor.CurrentRecordID(), recNo);
        else
            recNo = FIndexManager->OpenIndex(cursor.IndexID())
                        .GetRecNoByRecordID(cursor.SessionID(), cursor.CurrentRecordID(), cursor.CurrentRecordBuffer());
    } catch (...) {
        // Without this an error in the lookup would leave the read begun and its share lock held.
        EndRead(cursor);
        throw;
    }
    EndRead(cursor);
    return recNo;
}

void TNEVDiskTableData::InternalSetRecNo(TNEVTableDataCursor& cursor, int64_t recNo) {
    TNEVDatabaseLockGuard lock(*FDatabaseData);
    CheckOpen(30620);
    if (!BeginRead(cursor)) NEVRaiseKind(platform::ErrorKind::Locked, 30621, "Table is locked");
    TNEVPageItemID recordID{-1, 0};
    try {
        if (cursor.IndexID() == -1)
            DiskRecordManager()->SetRecNo(cursor.SessionID(), recordID, recNo);
        else
            recordID = FIndexManager->OpenIndex(cursor.IndexID()).GetRecordIDByRecNo(cursor.SessionID(), recNo);
    } catch (...) {
        EndRead(cursor);
        throw;
    }
    EndRead(cursor);
    // The cursor is moved only after the lookup has succeeded, since an exception above skips both
    // setters. The record's contents are not read into the buffer here.
    cursor.SetCurrentRecordID(recordID);
    cursor.SetPosition(false, false);
}
