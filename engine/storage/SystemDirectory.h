#pragma once
// TNEVSystemDirectory: the transacted internal file of page type 4 that
// always starts at page 2 and names the start pages of the database's other
// directory files. Stored uncompressed as an array of 5-byte items:
//
//   offset size field
//   0      1    FileID       TNEVDBFileType
//   1      4    FirstPageNo  start page of that file
//
// A database created by the engine has (2, sessions file start) then
// (1, table list start): pages 3 and 4 in a new file.

#include <cstdint>
#include <vector>

#include "engine/storage/TransactedFile.h"

enum TNEVDBFileType : uint8_t { dbftUnknown = 0, dbftTablesList = 1, dbftActiveSessionsList = 2 };

inline constexpr int32_t kNEVSystemDirectoryPageNo = 2;

#pragma pack(push, 1)
struct TNEVSystemDirectoryListItem {
    uint8_t FileID;
    int32_t FirstPageNo;
};
#pragma pack(pop)
static_assert(sizeof(TNEVSystemDirectoryListItem) == 5);

class TNEVSystemDirectory {
public:
    explicit TNEVSystemDirectory(TNEVDiskPageManager* pageManager);

    // Creates the directory file in the system session; it must come out at page 2.
    void CreateDirectory();
    // Opens page 2 and reads all items.
    void LoadDirectory();
    // Writes all items, uncompressed, in the system session.
    void SaveDirectory();
    // Appends an item in memory.
    void CreateFile(TNEVDBFileType fileType, int32_t firstPageNo);
    // First page of the first item of that type; -1 when none.
    int32_t GetFileFirstPageNo(TNEVDBFileType fileType) const;

    const std::vector<TNEVSystemDirectoryListItem>& Items() const { return FItems; }

private:
    TNEVInternalDBTransactedAccessFile FFile;
    std::vector<TNEVSystemDirectoryListItem> FItems;
};
