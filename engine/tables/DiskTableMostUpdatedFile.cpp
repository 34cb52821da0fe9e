#include "engine/tables/DiskTableMostUpdatedFile.h"

#include "engine/tables/TableFiles.h"

void TNEVDiskTableMostUpdatedFile::InitFileHeader(int32_t sessionID) { File()->InitFileHeader(sessionID); }

void TNEVDiskTableMostUpdatedFile::Write(int32_t sessionID, const TNEVBaseFieldManager& fields,
                                         const TNEVBaseRecordManager& records) {
    NEVWriteMostUpdatedFile(*File(), sessionID, fields, records);
}

void TNEVDiskTableMostUpdatedFile::Read(int32_t sessionID, TNEVBaseFieldManager& fields,
                                        TNEVBaseRecordManager& records) {
    NEVReadMostUpdatedFile(*File(), sessionID, fields, records);
}
