/*
 * Forwards create, open, delete and first-page calls to one owned file object, which must exist
 * before the last two.
 */
#include "engine/tables/TableInternalFile.h"

void TNEVTableInternalFile::CreateFile(TNEVDiskPageManager& pageManager, int32_t sessionID) {
    FFile = std::make_unique<TNEVInternalDBTransactedAccessFile>(&pageManager, FPageType);
    FFile->CreateFile(sessionID);
}

void TNEVTableInternalFile::OpenFile(TNEVDiskPageManager& pageManager, int32_t startPageNo) {
    // Replaces any earlier object, so pointers taken from File() before this call dangle.
    FFile = std::make_unique<TNEVInternalDBTransactedAccessFile>(&pageManager, FPageType);
    FFile->OpenFile(startPageNo);
}

void TNEVTableInternalFile::CloseFile() noexcept { FFile.reset(); }

// FFile stays set afterwards; CloseFile is what clears it.
void TNEVTableInternalFile::DeleteFile(int32_t sessionID) { FFile->DeleteFile(sessionID); }

int32_t TNEVTableInternalFile::StartPageNo() const { return FFile->StartPageNo(); }
