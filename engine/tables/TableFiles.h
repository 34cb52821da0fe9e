#pragma once
// A table's two transacted internal files as the table storage reads and
// writes them:
//   metadata file      (page type 8)  the metadata stream (TableMetadata.h),
//                                     always written whole, zlib level 1
//                                     (the stored bytes begin 78 01)
//   most-updated file  (page type 9)  the most-updated record
//                                     (MostUpdatedRecord.h), uncompressed
// A compression failure raises 20187 "Table file compression error" and a
// damaged compressed file 20189 (the internal file's own errors).

#include <cstdint>
#include <memory>

class TNEVInternalDBTransactedAccessFile;
class TNEVMemoryStream;
class TNEVBaseFieldManager;
class TNEVBaseRecordManager;

void NEVWriteMetadataFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID, TNEVMemoryStream& stream);
// The whole decompressed stream, positioned at 0.
std::unique_ptr<TNEVMemoryStream> NEVReadMetadataFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID);

void NEVWriteMostUpdatedFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID,
                             const TNEVBaseFieldManager& fieldManager, const TNEVBaseRecordManager& recordManager);
void NEVReadMostUpdatedFile(TNEVInternalDBTransactedAccessFile& file, int32_t sessionID,
                            TNEVBaseFieldManager& fieldManager, TNEVBaseRecordManager& recordManager);
