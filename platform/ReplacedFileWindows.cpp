// The file a replacement replaces, and its bits, on Windows.
//
// Where it differs from Linux (ReplacedFilePosix.cpp): the permission bits
// are the read-only attribute alone (0444 with it, 0666 without: who else
// may read a file is its access list, which a new file takes from its
// folder); symbolic links (which only an administrator or a developer-mode
// user can make) are followed to their end, with no shared-folder rule:
// Windows has no sticky folders whose links another user plants.

#include "platform/DurableFile.h"

#include <windows.h>

#include <filesystem>

#include "platform/FilePath.h"
#include "platform/OsError.h"
#include "platform/WideText.h"

namespace platform {

FileStatus PermissionBitsOf(const std::string& path, unsigned* bits) {
    const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileStatus::FromErrno(static_cast<int>(GetLastError()));
    *bits = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
    return FileStatus::Ok();
}

FileStatus ReplacedFileOf(const std::string& path, std::string* file) {
    namespace fs = std::filesystem;
    constexpr int kMaxLinks = 40;
    fs::path at = FsPath(path);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) {
            *file = Utf8Path(at);
            return FileStatus::Ok();
        }
        const fs::path held = fs::read_symlink(at, ec);
        if (ec) return FileStatus::FromErrno(ec.value());
        at = (held.is_absolute() ? held : at.parent_path() / held).lexically_normal();
    }
    return FileStatus::FromErrno(ERROR_CANT_RESOLVE_FILENAME);
}

}  // namespace platform
