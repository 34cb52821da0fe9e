#pragma once
// The conversion job's access to a desktop-edition file (.bbp).

#include <string>
#include <string_view>

#include "job/RecordCursor.h"

namespace baselift {

class DesktopStore {
public:
    virtual ~DesktopStore() = default;

    // Writes the empty desktop-edition database to `path`, replacing any file.
    virtual void WriteEmptyFile(const std::string& path) = 0;

    virtual void SetFileName(const std::string& path) = 0;
    // Fast mode: commit every `records` posts in one transaction instead of
    // after each (0, the default, is the per-record behaviour). A failed
    // post keeps the records posted before it: they are committed at Close.
    virtual void SetCommitEvery(int64_t records) = 0;
    virtual void Open() = 0;
    // Opens the file for reading only (a conversion's source): it is never
    // opened for writing, and nothing in it changes. A file that needs repair
    // (left open by a crash, or of an old format) is repaired only when the
    // user agrees (keeping a backup); else it is refused with a message that
    // says how to repair it. Stores that keep no file (test and demo stores)
    // just open.
    virtual void OpenForReading() { Open(); }
    // True when the open file keeps its pages encrypted: a copy made from it
    // in another edition holds the same games in clear.
    virtual bool Encrypted() const { return false; }
    // Closes every table opened and the file; a closed store closes again quietly.
    virtual void Close() = 0;
    // A cursor over the table in the order of `indexName` (empty: the
    // table's default order). The store owns it until Close().
    virtual RecordCursor& OpenTable(std::string_view tableName, std::string_view indexName) = 0;
};

}  // namespace baselift
