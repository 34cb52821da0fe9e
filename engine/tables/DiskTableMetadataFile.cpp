#include "engine/tables/DiskTableMetadataFile.h"

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/TableFiles.h"

void TNEVDiskTableMetadataFile::Write(int32_t sessionID, const Parts& parts,
                                      const TNEVBaseConstraintManager& constraints) {
    TNEVMemoryStream stream;
    parts.Fields.SaveMetadata(stream);
    parts.Indexes.SaveMetadata(stream);
    constraints.SaveMetadata(stream);
    parts.Records.SaveMetadata(stream);
    parts.Blobs.SaveMetadata(stream);
    NEVWriteMetadataFile(*File(), sessionID, stream);
}

void TNEVDiskTableMetadataFile::Load(int32_t sessionID, const Parts& parts,
                                     const std::function<TNEVBaseConstraintManager&()>& makeConstraints) {
    std::unique_ptr<TNEVMemoryStream> stream = NEVReadMetadataFile(*File(), sessionID);
    parts.Fields.LoadMetadata(*stream);
    parts.Indexes.LoadMetadata(*stream);
    makeConstraints().LoadMetadata(*stream);
    parts.Records.LoadMetadata(*stream);
    parts.Blobs.LoadMetadata(*stream);
}
