#pragma once
// TNEVDiskTableMostUpdatedFile: the most-updated record of one table kept in
// the database file (last autoincrement values, table state, record count;
// MostUpdatedRecord.h), with the table's most-updated file (transacted,
// page type 9, uncompressed) that holds it.

#include <cstdint>

#include "engine/tables/TableInternalFile.h"

class TNEVBaseFieldManager;
class TNEVBaseRecordManager;

class TNEVDiskTableMostUpdatedFile : public TNEVTableInternalFile {
public:
    TNEVDiskTableMostUpdatedFile() : TNEVTableInternalFile(ptTableMostUpdated) {}

    // The file's header written afresh (a rebuilt table).
    void InitFileHeader(int32_t sessionID);

    // The record written from, or read into, the two managers.
    void Write(int32_t sessionID, const TNEVBaseFieldManager& fields, const TNEVBaseRecordManager& records);
    void Read(int32_t sessionID, TNEVBaseFieldManager& fields, TNEVBaseRecordManager& records);
};
