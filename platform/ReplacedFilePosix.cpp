// The file a replacement replaces, and its bits, on Linux: links are read
// one at a time with lstat and readlink, so that each one's owner and
// folder are looked at before it is followed.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/DurableFile.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

FileStatus PermissionBitsOf(const std::string& path, unsigned* bits) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return FileStatus::FromErrno(errno);
    *bits = unsigned(st.st_mode & 0777);
    return FileStatus::Ok();
}

namespace {

// Whether the link at `link` (lstat `linkStat`) may be followed: not when
// it lies in a sticky folder others may write and belongs neither to this
// user nor to the folder's owner.
bool TrustedLink(const std::string& link, const struct stat& linkStat) {
    if (linkStat.st_uid == ::geteuid()) return true;
    struct stat folder;
    if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & (S_IWGRP | S_IWOTH));
    return !shared || linkStat.st_uid == folder.st_uid;
}

}  // namespace

FileStatus ReplacedFileOf(const std::string& path, std::string* file) {
    namespace fs = std::filesystem;
    // SQLite's and the kernel's bound on a chain of links.
    constexpr int kMaxLinks = 40;
    std::string at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *file = at;
            return FileStatus::Ok();
        }
        if (!TrustedLink(at, st))
            return FileStatus::Error(kForeignLink, "'" + at +
                                                       "' is a symbolic link of another user in a shared folder, and "
                                                       "is not followed");
        std::error_code ec;
        const fs::path held = fs::read_symlink(at, ec);
        if (ec) return FileStatus::FromErrno(ec.value());
        at = (held.is_absolute() ? held : fs::path(at).parent_path() / held).lexically_normal().string();
    }
    return FileStatus::FromErrno(ELOOP);
}

}  // namespace platform
