#pragma once
// TNEVDiskTableMetadataFile: the stored definition of one table kept in the
// database file, with the table's metadata file (transacted, page type 8)
// that holds it.
//
// The stream is written and read whole (TableFiles.h: zlib level 1), its
// parts in this order (TableMetadata.h gives each part's layout):
//   field manager, index manager, constraint manager, record manager (the
//   root of the record page index), BLOB manager (the root of the BLOB page
//   index).
// The constraint manager is made by the caller between the index
// definitions and the constraints, because it resolves against the index
// definitions just read.

#include <cstdint>
#include <functional>

#include "engine/tables/TableInternalFile.h"

class TNEVBaseConstraintManager;
class TNEVBaseFieldManager;
class TNEVBaseIndexManager;
class TNEVDiskBlobManager;
class TNEVDiskRecordManager;

class TNEVDiskTableMetadataFile : public TNEVTableInternalFile {
public:
    // The managers whose parts the stream holds, besides the constraints.
    struct Parts {
        TNEVBaseFieldManager& Fields;
        TNEVBaseIndexManager& Indexes;
        TNEVDiskRecordManager& Records;
        TNEVDiskBlobManager& Blobs;
    };

    TNEVDiskTableMetadataFile() : TNEVTableInternalFile(ptTableMetaData) {}

    // The whole stream written in the session.
    void Write(int32_t sessionID, const Parts& parts, const TNEVBaseConstraintManager& constraints);
    // The whole stream read in the session into the managers;
    // `makeConstraints` makes the constraint manager that reads its part.
    void Load(int32_t sessionID, const Parts& parts,
              const std::function<TNEVBaseConstraintManager&()>& makeConstraints);
};
