#pragma once
// The conversion job's access to a mobile-edition file (.bbpn). The job
// knows it only through this interface, so it depends on no SQLite; the
// store in mobile/ implements it.

#include <string>

#include "job/RecordCursor.h"

namespace baselift {

class MobileEditionStore {
public:
    virtual ~MobileEditionStore() = default;

    // Replaces whatever is at `path` with the empty mobile-edition database.
    virtual void WriteEmptyFile(const std::string& path) = 0;

    virtual void SetDatabasePath(const std::string& path) = 0;
    // A source: opened read-only, never created, a leftover journal never
    // played into it. Takes effect at Open; ClearSettings ends it.
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual void ClearSettings() = 0;
    virtual void Open() = 0;
    // Closes every cursor and the file; closing a closed store does nothing.
    virtual void Close() = 0;

    // Cursors stay owned by the store until Close().
    virtual RecordCursor& OpenTable(const std::string& name) = 0;
    // The games in ascending nomer order: the source of the games phase when
    // converting to the desktop edition.
    virtual RecordCursor& OpenGamesByNomer() = 0;
};

}  // namespace baselift
