/*
 * Holds the table list in memory as entries and converts it to and from fixed-size disk items.
 * OpenFile only opens the file; Load must follow before lookups see the stored tables. Lookups go
 * through IndexOf, and changes touch FEntries alone until Save rewrites the whole array.
 */
#include "engine/storage/TableListFile.h"

#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "platform/AnsiCodePage.h"
#include "platform/NameFolding.h"

namespace {

constexpr size_t kMaxTableNameLength = 255;

// The limit comes from the disk item, where one byte holds the length and 255 bytes remain for the
// name. Save copies names without checking them again, so each name entering FEntries has to
// respect it.
void CheckNameLength(const std::string& tableName) {
    if (tableName.size() > kMaxTableNameLength)
        NEVRaise(30480, "Table name '%s' is longer than %d characters",
                 platform::Utf16ToUtf8(platform::AnsiToUtf16(tableName)), int(kMaxTableNameLength));
}

}  // namespace

TNEVTableListFile::TNEVTableListFile(TNEVDiskPageManager* pageManager) : FFile(pageManager, ptTableList) {}

int32_t TNEVTableListFile::CreateFile() {
    FFile.CreateFile(kNEVSystemSessionID);
    const int32_t start = FFile.StartPageNo();
    FFile.CloseFile();
    return start;
}

void TNEVTableListFile::OpenFile(int32_t startPageNo) {
    if (FFile.IsOpened()) NEVRaise(30393, "Table list file already opened.");
    FFile.OpenFile(startPageNo);
}

// Drops the entries too, so changes that were not saved are lost.
void TNEVTableListFile::CloseFile() {
    FFile.CloseFile();
    FEntries.clear();
}

void TNEVTableListFile::Load() {
    const std::vector<uint8_t> bytes = FFile.ReadAll(kNEVSystemSessionID, true);
    std::vector<TNEVTableListEntry> entries;
    entries.reserve(bytes.size() / sizeof(TNEVTableListItem));
    // The bound admits whole items only: 600 bytes hold two items of 272, and the last 56 are
    // ignored.
    for (size_t at = 0; at + sizeof(TNEVTableListItem) <= bytes.size(); at += sizeof(TNEVTableListItem)) {
        TNEVTableListItem item;
        std::memcpy(&item, bytes.data() + at, sizeof item);
        TNEVTableListEntry entry;
        // The length byte cannot exceed 255, so the read stays inside the 256-byte field.
        entry.TableName.assign(reinterpret_cast<const char*>(item.TableName + 1), item.TableName[0]);
        entry.TableID = item.TableID;
        entry.MetaDataFilePageNo = item.MetaDataFilePageNo;
        entry.MostUpdatedFilePageNo = item.MostUpdatedFilePageNo;
        entry.LocksFilePageNo = item.LocksFilePageNo;
        entries.push_back(std::move(entry));
    }
    // Replaced only after all items are decoded, so an exception on the way leaves the old list in
    // place.
    FEntries = std::move(entries);
}

void TNEVTableListFile::Save() {
    std::vector<uint8_t> bytes(FEntries.size() * sizeof(TNEVTableListItem), 0);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TNEVTableListEntry& entry = FEntries[i];
        TNEVTableListItem item;
        // Clears the bytes behind the name, which would otherwise carry leftover stack contents to
        // disk.
        std::memset(&item, 0, sizeof item);
        // A name of 256 bytes would get length 0 here, and the copy below would run on into
        // TableID.
        item.TableName[0] = uint8_t(entry.TableName.size());
        std::memcpy(item.TableName + 1, entry.TableName.data(), entry.TableName.size());
        item.TableID = entry.TableID;
        item.MetaDataFilePageNo = entry.MetaDataFilePageNo;
        item.MostUpdatedFilePageNo = entry.MostUpdatedFilePageNo;
        item.LocksFilePageNo = entry.LocksFilePageNo;
        std::memcpy(bytes.data() + i * sizeof item, &item, sizeof item);
    }
    FFile.WriteFile(kNEVSystemSessionID, bytes.data(), 0, 0, int32_t(bytes.size()));
}

// A linear search that folds the wanted name once and every visited entry on each call. Folding
// both sides makes names differing only in case the same table.
int32_t TNEVTableListFile::IndexOf(const std::string& tableName) const {
    const std::u16string wanted = platform::FoldAnsiName(tableName);
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (platform::FoldAnsiName(FEntries[i].TableName) == wanted) return int32_t(i);
    return -1;
}

bool TNEVTableListFile::TableExists(const std::string& tableName) const { return IndexOf(tableName) >= 0; }

void TNEVTableListFile::AddTable(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                                 int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo) {
    CheckNameLength(tableName);
    if (TableExists(tableName))
        NEVRaise(30395, "Cannot create table. Table '%s' already exists",
                 platform::Utf16ToUtf8(platform::AnsiToUtf16(tableName)));
    // The entry's field order is the reverse of the parameter order for the three page numbers.
    // All are int32_t, so the compiler would not notice a swap: locks 10, most-updated 11,
    // metadata 12 must be stored as 12, 11, 10.
    FEntries.push_back({tableName, tableID, metadataFilePageNo, mostUpdatedFilePageNo, locksFilePageNo});
}

// The output parameters are written only after the table is found; when it is missing they keep
// their values.
void TNEVTableListFile::OpenTable(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                                  int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo) const {
    const int32_t i = IndexOf(tableName);
    if (i < 0) NEVRaise(30396, "Table '%s' does not exist.", platform::Utf16ToUtf8(platform::AnsiToUtf16(tableName)));
    const TNEVTableListEntry& entry = FEntries[size_t(i)];
    tableID = entry.TableID;
    locksFilePageNo = entry.LocksFilePageNo;
    mostUpdatedFilePageNo = entry.MostUpdatedFilePageNo;
    metadataFilePageNo = entry.MetaDataFilePageNo;
}

void TNEVTableListFile::RemoveTable(const std::string& tableName) {
    const int32_t i = IndexOf(tableName);
    if (i < 0) NEVRaise(30405, "Table '%s' does not exist.", platform::Utf16ToUtf8(platform::AnsiToUtf16(tableName)));
    // Erasing closes the gap, so the other tables keep their creation order but later indexes drop
    // by one.
    FEntries.erase(FEntries.begin() + i);
}

void TNEVTableListFile::RenameTable(const std::string& tableName, const std::string& newTableName) {
    const int32_t i = IndexOf(tableName);
    if (i < 0) NEVRaise(30397, "Table '%s' does not exist.", platform::Utf16ToUtf8(platform::AnsiToUtf16(tableName)));
    CheckNameLength(newTableName);
    // Only the name changes; the table ID, page numbers and place in the list stay.
    FEntries[size_t(i)].TableName = newTableName;
}

void TNEVTableListFile::GetTablesList(std::vector<std::string>& list) {
    // Replaces FEntries with the stored list, so additions, removals or renames not yet saved are
    // discarded.
    Load();
    list.clear();
    for (const auto& entry : FEntries) list.push_back(entry.TableName);
}
