/*
 * Keeps the directory's items in memory and moves them to and from the file as one packed array.
 * CreateDirectory and LoadDirectory both replace the items, so one of them comes before
 * CreateFile. CreateFile changes memory only, and SaveDirectory must follow for the item to be
 * written.
 */
#include "engine/storage/SystemDirectory.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"

TNEVSystemDirectory::TNEVSystemDirectory(TNEVDiskPageManager* pageManager)
    : FFile(pageManager, ptFileSystemDirectory) {}

void TNEVSystemDirectory::CreateDirectory() {
    FFile.CreateFile(kNEVSystemSessionID);
    if (FFile.StartPageNo() != kNEVSystemDirectoryPageNo)
        NEVRaise(30392, "Error creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d.",
                 kNEVSystemDirectoryPageNo, FFile.StartPageNo());
    FItems.clear();
}

void TNEVSystemDirectory::LoadDirectory() {
    FFile.OpenFile(kNEVSystemDirectoryPageNo);
    const std::vector<uint8_t> bytes = FFile.ReadAll(kNEVSystemSessionID, true);
    // The division drops an incomplete item at the end: 12 bytes give two items.
    std::vector<TNEVSystemDirectoryListItem> items(bytes.size() / sizeof(TNEVSystemDirectoryListItem));
    // An empty vector may return a null data pointer, which memcpy must not get even for zero
    // bytes.
    if (!items.empty()) std::memcpy(items.data(), bytes.data(), items.size() * sizeof(TNEVSystemDirectoryListItem));
    FItems = std::move(items);
}

void TNEVSystemDirectory::SaveDirectory() {
    FFile.WriteFile(kNEVSystemSessionID, FItems.data(), 0, 0,
                    int32_t(FItems.size() * sizeof(TNEVSystemDirectoryListItem)));
}

void TNEVSystemDirectory::CreateFile(TNEVDBFileType fileType, int32_t firstPageNo) {
    FItems.push_back({uint8_t(fileType), firstPageNo});
}

int32_t TNEVSystemDirectory::GetFileFirstPageNo(TNEVDBFileType fileType) const {
    for (const auto& item : FItems)
        if (item.FileID == fileType) return item.FirstPageNo;
    return -1;
}
