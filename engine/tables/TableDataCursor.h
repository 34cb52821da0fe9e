#pragma once
// What the table data object needs of a cursor that has its table open: the
// session it works in, its open settings, its position and buffers, its
// restricted view and its batch mode. The engine's cursor implements it;
// the table data object reads and moves the position of the cursors that
// post through it.

#include <cstdint>
#include <string>

#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordIndexContext.h"
#include "engine/tables/RecordManager.h"

class TNEVRecordBitmap;
struct TNEVIndexPositionCache;

class TNEVTableDataCursor : public TNEVIndexCursor {
public:
    // TNEVIndexCursor: SessionID, CurrentRecordBuffer, EditRecordBuffer,
    // CurrentRecordID.

    // The engine session: its id, multi-user and transaction flags, and its
    // last autoincrement values.
    virtual TNEVDatabaseSession& Session() = 0;
    virtual TNEVSessionSequenceValues* SequenceValues() = 0;

    virtual const std::string& TableName() const = 0;
    virtual bool Exclusive() const = 0;
    virtual void SetExclusive(bool exclusive) = 0;
    virtual bool Temporary() const = 0;
    virtual bool DisableTempFiles() const = 0;
    virtual bool IsRepairing() const = 0;
    // Changes are committed at the end of the batch, not after each one.
    virtual bool BatchUpdate() const = 0;

    // The position: a record id and the two end flags.
    virtual void SetCurrentRecordID(const TNEVPageItemID& recordID) = 0;
    virtual bool FirstPosition() const = 0;
    virtual bool LastPosition() const = 0;
    virtual void SetPosition(bool firstPosition, bool lastPosition) = 0;
    // Object id of the selected index; -1 for physical order.
    virtual int32_t IndexID() const = 0;
    virtual TNEVIndexPositionCache* IndexPositionCache() = 0;

    // Whether the cursor holds its table lock (ltX or ltIS).
    virtual bool TableLockedByCursor() const = 0;
    virtual void SetTableLockedByCursor(bool locked) = 0;

    // The restricted view: the record bitmap while it is active (nullptr
    // otherwise), and whether a record passes the cursor's filter and range.
    virtual bool IsViewRestricted() const = 0;
    virtual TNEVRecordBitmap* ActiveRecordBitmap() = 0;
    virtual bool IsRecordInView(const uint8_t* recordBuffer) = 0;
    // Rebuilds the record bitmap of the restricted view when it is outdated.
    virtual void RefreshRecordBitmap() = 0;
    // Whether a distinct view is applied (then the bitmap's table state is
    // not advanced by a delete).
    virtual bool IsDistinctApplied() const = 0;
};
