#include "engine/tables/DiskTableMetadataFile.h"

#include "engine/foundation/NEVMemoryStream.h"
#include "engine/tables/ConstraintManager.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/RecordManager.h"
#include "engine/tables/TableFiles.h"

void TNEVDiskTableMetadataFile::CreateFile(TNEVDiskPageManager& pageManager, int32_t sessionID) {
    FFile = std::make_unique<TNEVInternalDBTransactedAccessFile>(&pageManager, ptTableMetaData);
    FFile->CreateFile(sessionID);
}

void TNEVDiskTableMetadataFile::OpenFile(TNEVDiskPageManager& pageManager, int32_t startPageNo) {
    FFile = std::make_unique<TNEVInternalDBTransactedAccessFile>(&pageManager, ptTableMetaData);
    FFile->OpenFile(startPageNo);
}

void TNEVDiskTableMetadataFile::CloseFile() noexcept { FFile.reset(); }

void TNEVDiskTableMetadataFile::DeleteFile(int32_t sessionID) { FFile->DeleteFile(sessionID); }

int32_t TNEVDiskTableMetadataFile::StartPageNo() const { return FFile->StartPageNo(); }

void TNEVDiskTableMetadataFile::Write(int32_t sessionID, const Parts& parts,
                                      const TNEVBaseConstraintManager& constraints) {
    TNEVMemoryStream stream;
    parts.Fields.SaveMetadata(stream);
    parts.Indexes.SaveMetadata(stream);
    constraints.SaveMetadata(stream);
    parts.Records.SaveMetadata(stream);
    parts.Blobs.SaveMetadata(stream);
    NEVWriteMetadataFile(*FFile, sessionID, stream);
}

void TNEVDiskTableMetadataFile::Load(int32_t sessionID, const Parts& parts,
                                     const std::function<TNEVBaseConstraintManager&()>& makeConstraints) {
    std::unique_ptr<TNEVMemoryStream> stream = NEVReadMetadataFile(*FFile, sessionID);
    parts.Fields.LoadMetadata(*stream);
    parts.Indexes.LoadMetadata(*stream);
    makeConstraints().LoadMetadata(*stream);
    parts.Records.LoadMetadata(*stream);
    parts.Blobs.LoadMetadata(*stream);
}
