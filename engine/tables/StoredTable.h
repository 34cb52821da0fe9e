#pragma once
// TNEVStoredTable: read access to one table of an open database file,
// without the table data layer: its definitions (fields, indexes,
// constraints), its most-updated state (record count, table state,
// autoincrement counters) and its records in physical order. Tools use it
// to list a table and to walk or dump its records.
//
// Open reads the table's metadata file and hands the stream to the field
// manager, the index definitions, the constraint manager, the record
// manager (the record page index root) and the BLOB page index root, in
// the order the stream holds them; then it reads the most-updated file.
//
// Records come back in the memory form (RecordBuffer.h): a BLOB field's
// slot holds its 6-byte reference and 4 zero bytes; reading the BLOB itself
// is the BLOB storage's.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DiskFormat.h"

class TNEVDiskPageManager;
class TNEVBaseFieldManager;
class TNEVBaseConstraintManager;
class TNEVDiskRecordManager;
class TNEVFieldDefs;
class TNEVIndexDefs;
class TNEVConstraintDefs;
struct TNEVTableListEntry;

class TNEVStoredTable {
public:
    // `entry` is the table's entry of the table list; the page manager must
    // stay open while the object is used.
    TNEVStoredTable(TNEVDiskPageManager& pageManager, const TNEVTableListEntry& entry, int32_t sessionID = 0);
    ~TNEVStoredTable();
    TNEVStoredTable(const TNEVStoredTable&) = delete;
    TNEVStoredTable& operator=(const TNEVStoredTable&) = delete;

    // Reads the definitions and the most-updated state (engine errors of a
    // damaged file propagate: the stream item's code, 20164, 20174, ...).
    void Open();

    const std::string& Name() const { return FName; }
    int32_t TableID() const { return FTableID; }
    const TNEVFieldDefs& FieldDefs() const;
    const TNEVIndexDefs& IndexDefs() const { return *FIndexDefs; }
    const TNEVConstraintDefs& ConstraintDefs() const;
    int32_t BlobPageIndexRoot() const { return FBlobPageIndexRoot; }
    int64_t RecordCount() const;
    int32_t TableState() const;
    bool HasBlobFields() const;

    // Physical order: First then Next until false. `record` is resized to
    // the memory record size and receives each record; `recordID` its id.
    bool First(std::vector<uint8_t>& record, TNEVPageItemID& recordID);
    bool Next(std::vector<uint8_t>& record, TNEVPageItemID& recordID);

    TNEVBaseFieldManager& FieldManager() { return *FFieldManager; }
    TNEVDiskRecordManager& RecordManager() { return *FRecordManager; }

private:
    bool Step(std::vector<uint8_t>& record, TNEVPageItemID& recordID, bool fromStart);

    TNEVDiskPageManager* LPageManager;
    std::string FName;
    int32_t FTableID;
    int32_t FMetadataFilePageNo;
    int32_t FMostUpdatedFilePageNo;
    int32_t FSessionID;
    std::unique_ptr<TNEVBaseFieldManager> FFieldManager;
    std::unique_ptr<TNEVIndexDefs> FIndexDefs;
    std::unique_ptr<TNEVBaseConstraintManager> FConstraintManager;
    std::unique_ptr<TNEVDiskRecordManager> FRecordManager;
    int32_t FBlobPageIndexRoot = -1;
    TNEVPageItemID FCurrent{-1, 0};
};
