#pragma once
// The desktop store of a build without the desktop-edition engine: every
// operation that needs a desktop file fails with a clear message, and closing
// succeeds (there is never anything open).

#include <stdexcept>

#include "app/DesktopStore.h"

namespace baselift {

class DesktopStoreUnavailable : public std::runtime_error {
public:
    DesktopStoreUnavailable()
        : std::runtime_error("Desktop-edition (.bbp) files are not available in this build of Baselift") {}
};

class UnavailableDesktopStore : public DesktopStore {
public:
    void WriteEmptyFile(const std::string&) override { throw DesktopStoreUnavailable(); }
    void SetFileName(const std::string&) override {}
    void SetCommitEvery(int64_t) override {}
    void Open() override { throw DesktopStoreUnavailable(); }
    void Close() override {}
    RecordCursor& OpenTable(std::string_view, std::string_view) override { throw DesktopStoreUnavailable(); }
};

}  // namespace baselift
