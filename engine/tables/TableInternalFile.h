#pragma once
// TNEVTableInternalFile: one transacted internal file of a table kept in the
// database file (its pages of one page type), from creation or opening to
// release. The table's metadata file and most-updated file are such files;
// their classes add what each stores.
//
// Others (the record manager) may keep the file object's address while the
// table is open (File()), so the object lives from OpenFile or CreateFile
// to CloseFile.

#include <cstdint>
#include <memory>

#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TransactedFile.h"

class TNEVTableInternalFile {
public:
    explicit TNEVTableInternalFile(TNEVPageType pageType) : FPageType(pageType) {}

    // A new, empty file in the session; an existing one at its first page;
    // the file object's release; the stored file deleted in the session.
    void CreateFile(TNEVDiskPageManager& pageManager, int32_t sessionID);
    void OpenFile(TNEVDiskPageManager& pageManager, int32_t startPageNo);
    void CloseFile() noexcept;
    void DeleteFile(int32_t sessionID);
    int32_t StartPageNo() const;
    TNEVInternalDBTransactedAccessFile* File() const { return FFile.get(); }

private:
    TNEVPageType FPageType;
    std::unique_ptr<TNEVInternalDBTransactedAccessFile> FFile;
};
