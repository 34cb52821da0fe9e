#pragma once
// The facts of a desktop-edition database file that `baselift-cli info`
// shows: the header fields and the table list (names, table ids and the
// start pages of each table's metadata, most-updated and locks files).
//
// The file is opened read-only through the database data object, as a
// single-user session, and closed again before the function returns.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/DiskFormat.h"
#include "platform/File.h"

struct TNEVDesktopTableInfo {
    std::string Name;  // UTF-8 (decoded from the ANSI code page)
    int32_t TableID = -1;
    int32_t MetaDataFilePageNo = -1;
    int32_t MostUpdatedFilePageNo = -1;
    int32_t LocksFilePageNo = -1;
};

struct TNEVDesktopDatabaseInfo {
    std::string FileName;
    int64_t HeaderOffset = 0;
    double Version = 0;
    uint16_t PageSize = 0;
    uint16_t PageCountInExtent = 0;
    int32_t TotalPageCount = 0;
    int32_t LastUsedPageNo = -1;
    int32_t State = 0;
    uint8_t WriteChangesState = 0;
    bool Encrypted = false;
    int32_t LastObjectID = 0;
    int32_t MaxSessionCount = 0;
    bool RepairNeeded = false;
    std::vector<TNEVDesktopTableInfo> Tables;
};

// Reads the facts of the database file at `path`; engine errors propagate
// (ENEVException with its native code).
TNEVDesktopDatabaseInfo NEVReadDesktopDatabaseInfo(const std::string& path,
                                                   platform::FileSystem& fileSystem = platform::FileSystem::Default());
// The same for an encrypted file: `password` in its code-page form.
TNEVDesktopDatabaseInfo NEVReadDesktopDatabaseInfo(const std::string& path, const TNEVPassword& password,
                                                   platform::FileSystem& fileSystem = platform::FileSystem::Default());

// The `info --json` object of a desktop file:
//   {"edition": "desktop",
//    "header": {"version", "page_size", "page_count_in_extent", "total_page_count",
//               "last_used_page_no", "state", "write_changes_state", "encrypted",
//               "last_object_id", "header_offset", "max_session_count", "repair_needed"},
//    "tables": [{"name", "id", "metadata_file_page", "most_updated_file_page",
//                "locks_file_page"}, ...]}
std::string NEVDesktopDatabaseInfoToJson(const TNEVDesktopDatabaseInfo& info);

// JSON string literal of UTF-8 text (quotes included).
std::string NEVJsonString(const std::string& utf8);
