#pragma once
// What the record indexes and the index manager need of the table they
// index and of the cursor whose record they maintain. The table data object
// and the cursor implement these.

#include <cstdint>

#include "engine/indexes/RecordKeyRef.h"
#include "engine/storage/DiskFormat.h"

class TNEVBaseRecordManager;
class TNEVFieldDefs;

class TNEVIndexTableData : public TNEVIndexedTable {
public:
    // The records of the table: walks in physical order, reads by id, and
    // the table state that every change counts up.
    virtual TNEVBaseRecordManager& RecordManager() = 0;
    virtual const TNEVFieldDefs& FieldDefs() const = 0;
    // A new database-wide object id (for a new index definition).
    virtual int32_t GetNewObjectId() = 0;
    // True when nothing can change the stored records while the table is
    // open (a file open read-only, single-user): a record read once stays
    // as it was read.
    virtual bool StoredRecordsFixed() const { return false; }

    // TNEVIndexedTable, answered from the two above.
    bool HasFieldDefs() const override { return true; }
    bool FindKeyField(const std::string& fieldName, TNEVKeyField& field) const override;
    int32_t MemoryRecordBufferSize() const override;
    bool ReadRecordForKey(int32_t sessionID, const TNEVPageItemID& recordID, uint8_t* recordBuffer) override;
};

// The record a cursor posts: FCurrentRecordBuffer holds the record as it is
// to be stored, FEditRecordBuffer the record as it was read, CurrentRecordID
// its id.
class TNEVIndexCursor {
public:
    virtual ~TNEVIndexCursor() = default;
    virtual int32_t SessionID() const = 0;
    virtual uint8_t* CurrentRecordBuffer() = 0;
    virtual uint8_t* EditRecordBuffer() = 0;
    virtual TNEVPageItemID CurrentRecordID() const = 0;
};
