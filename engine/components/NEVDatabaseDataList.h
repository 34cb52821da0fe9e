#pragma once
// The process-wide list of database data objects: one object per open file
// (and, in multi-user mode, per session name), shared by every engine
// session of the process that connects to that file. Lookups compare the
// file name and the session name case-insensitively; the list has its own
// lock, taken while sessions connect, disconnect and create files.
//
// An object is created on the first connection to its file and freed when
// its last session disconnects.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tables/TablesDatabaseData.h"

class TNEVDatabaseDataList {
public:
    static TNEVDatabaseDataList& Instance();

    std::recursive_mutex& ListLock() { return FLock; }

    // Under the list lock: nullptr when the file is not open in the process.
    TNEVTablesDatabaseData* Find(const std::string& fileName, const std::string& sessionName) const;
    // Under the list lock: a new object for the file, added to the list.
    TNEVTablesDatabaseData& Create(const std::string& fileName, const std::string& sessionName);
    // Frees the object when no session is connected to it any more.
    void FreeIfUnused(TNEVTablesDatabaseData* data);
    size_t Count() const;

    // A new, unlisted object for the file (used to create a database).
    std::unique_ptr<TNEVTablesDatabaseData> MakeUnlisted(const std::string& fileName) const;

private:
    struct TEntry {
        std::string FileName;
        std::string SessionName;
        std::unique_ptr<TNEVTablesDatabaseData> Data;
    };

    mutable std::recursive_mutex FLock;
    std::vector<TEntry> FEntries;
};
