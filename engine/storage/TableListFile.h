#pragma once
// TNEVTableListFile: the transacted internal file of page type 6 that lists
// the database's tables, uncompressed, as 272-byte items in the order the
// tables were created:
//
//   offset size field
//   0      256  TableName              length byte, then up to 255 characters in
//                                      the ANSI code page; bytes after the name
//                                      are ignored (zero in a new entry)
//   256    4    TableID                object id of the table
//   260    4    MetaDataFilePageNo     start page of the metadata file (type 8)
//   264    4    MostUpdatedFilePageNo  start page of the most-updated file (type 9)
//   268    4    LocksFilePageNo        start page of the locks file (type 7)
//
// Names are single-byte strings in the ANSI code page and compare
// case-insensitively (both sides upper-cased). AddTable, RemoveTable and
// RenameTable change the list in memory; Save writes it in the system
// session, and it reaches the file when that session commits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/TransactedFile.h"

#pragma pack(push, 1)
struct TNEVTableListItem {
    uint8_t TableName[256];
    int32_t TableID;
    int32_t MetaDataFilePageNo;
    int32_t MostUpdatedFilePageNo;
    int32_t LocksFilePageNo;
};
#pragma pack(pop)
static_assert(sizeof(TNEVTableListItem) == 272);

// The table's entry, as the layers above use it.
struct TNEVTableListEntry {
    std::string TableName;  // ANSI code page
    int32_t TableID = -1;
    int32_t MetaDataFilePageNo = -1;
    int32_t MostUpdatedFilePageNo = -1;
    int32_t LocksFilePageNo = -1;
};


class TNEVTableListFile {
public:
    explicit TNEVTableListFile(TNEVDiskPageManager* pageManager);

    // Creates the file in the system session and closes it again; returns its start page.
    int32_t CreateFile();
    void OpenFile(int32_t startPageNo);
    void CloseFile();
    void Load();
    void Save();
    void AddTable(int32_t tableID, const std::string& tableName, int32_t locksFilePageNo,
                  int32_t mostUpdatedFilePageNo, int32_t metadataFilePageNo);
    void OpenTable(const std::string& tableName, int32_t& tableID, int32_t& locksFilePageNo,
                   int32_t& mostUpdatedFilePageNo, int32_t& metadataFilePageNo) const;
    void RemoveTable(const std::string& tableName);
    void RenameTable(const std::string& tableName, const std::string& newTableName);
    bool TableExists(const std::string& tableName) const;
    // Reloads, then lists the names in stored order.
    void GetTablesList(std::vector<std::string>& list);
    int32_t GetStartPageNo() const { return FFile.StartPageNo(); }
    const std::vector<TNEVTableListEntry>& Entries() const { return FEntries; }

private:
    int32_t IndexOf(const std::string& tableName) const;

    TNEVInternalDBTransactedAccessFile FFile;
    std::vector<TNEVTableListEntry> FEntries;
};
