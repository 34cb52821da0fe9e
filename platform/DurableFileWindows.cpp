// Durable replacement on Windows.
//
// Where it differs from Linux (DurableFilePosix.cpp):
// * ReplaceDurably is one MoveFileExW with MOVEFILE_REPLACE_EXISTING and
//   MOVEFILE_WRITE_THROUGH: the call returns once the rename is on the
//   disk, so there is no folder to flush. It fails (a sharing violation or
//   access denied) while another handle has the destination open without
//   sharing deletion, which no handle of this program gives, and on a
//   destination with the read-only attribute; the source is then kept.
// * Permissions are the file's access control list: TakePermissionsOf and
//   NarrowPermissionsTo give `path` the DACL of the other file (who may read
//   and write it), inherited entries staying inherited, and the read-only
//   attribute.
// * IsFileInUse asks the system's share modes alone: an open that shares
//   nothing is refused while any handle has the file, an SQLite connection's
//   too (SQLite keeps its database open, locked or not, so an idle
//   connection counts as well, unlike on Linux).
// * IsFileBeingWritten: an SQLite database (its first 16 bytes say so) is
//   being written while a connection holds its reserved or pending lock byte
//   (SQLite's Windows locks: LockFileEx on the same bytes as on Linux); any
//   other file while a handle has it open with write access (an open that
//   denies writing is refused).

#include "platform/DurableFile.h"
#include "platform/FilePath.h"
#include "platform/WideText.h"

#include <windows.h>
#include <aclapi.h>

#include "platform/WindowsHandle.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace platform {
namespace {

FileStatus LastError() { return FileStatus::FromErrno(static_cast<int>(GetLastError())); }


HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(WideOf(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsRegularFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideOf(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// SQLite's lock bytes (its os_win.c, as on Linux): pending at 2^30, reserved after it.
constexpr DWORD kSqlitePendingByte = 0x40000000;
constexpr DWORD kSqliteWriteLockBytes = 2;

bool IsSqliteDatabase(HANDLE h) {
    char head[16] = {};
    DWORD got = 0;
    OVERLAPPED o{};
    return ReadFile(h, head, sizeof head, &got, &o) && got == sizeof head &&
           std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Whether another connection holds SQLite's pending or reserved byte (it
// writes, or is about to): the bytes cannot be locked now.
bool OthersHoldSqliteWriteLock(HANDLE h) {
    OVERLAPPED o{};
    o.Offset = kSqlitePendingByte;
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kSqliteWriteLockBytes, 0, &o))
        return true;
    UnlockFileEx(h, 0, kSqliteWriteLockBytes, 0, &o);
    return false;
}

// The DACL of `model` given to `path`, protected or inheriting as it is on `model`.
FileStatus CopyAccessList(const std::string& model, const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring from = WideOf(model), to = WideOf(path);
    DWORD rc = GetNamedSecurityInfoW(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) return FileStatus::FromErrno(static_cast<int>(rc));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which = DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED)
                                                                        ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                        : UNPROTECTED_DACL_SECURITY_INFORMATION);
    rc = SetNamedSecurityInfoW(to.data(), SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
    // A file system without access lists (FAT) has nothing to copy.
    if (rc != ERROR_SUCCESS && rc != ERROR_NOT_SUPPORTED && rc != ERROR_INVALID_FUNCTION)
        return FileStatus::FromErrno(static_cast<int>(rc));
    return FileStatus::Ok();
}

FileStatus CopyReadOnlyAttribute(const std::string& model, const std::string& path) {
    const DWORD from = GetFileAttributesW(WideOf(model).c_str());
    const DWORD to = GetFileAttributesW(WideOf(path).c_str());
    if (from == INVALID_FILE_ATTRIBUTES || to == INVALID_FILE_ATTRIBUTES) return LastError();
    const DWORD changed = (to & ~DWORD(FILE_ATTRIBUTE_READONLY)) | (from & FILE_ATTRIBUTE_READONLY);
    if (changed != to && !SetFileAttributesW(WideOf(path).c_str(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed))
        return LastError();
    return FileStatus::Ok();
}

}  // namespace

FileStatus CreateNewFile(const std::string& path) {
    ScopedHandle h(CreateFileW(WideOf(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.ok()) return LastError();
    return FileStatus::Ok();
}

FileStatus CopyToNewFile(const std::string& from, const std::string& to) {
    ScopedHandle in(OpenExisting(from, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!in.ok()) return LastError();
    FileStatus st;
    {
        ScopedHandle out(CreateFileW(WideOf(to).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.ok()) return LastError();
        std::vector<char> buffer(1 << 20);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(in.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                st = LastError();
                break;
            }
            if (got == 0) break;
            DWORD put = 0;
            if (!WriteFile(out.h, buffer.data(), got, &put, nullptr)) {
                st = LastError();
                break;
            }
            if (put != got) {
                st = FileStatus::FromErrno(ERROR_DISK_FULL);
                break;
            }
        }
        if (st.ok() && !FlushFileBuffers(out.h)) st = LastError();
    }
    if (st.ok()) st = CopyAccessList(from, to);
    if (st.ok()) st = CopyReadOnlyAttribute(from, to);
    if (st.ok()) return st;
    SetFileAttributesW(WideOf(to).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(WideOf(to).c_str());
    return st;
}

FileStatus FlushToDisk(const std::string& path) {
    // FlushFileBuffers needs write access; others may go on reading and writing.
    ScopedHandle h(OpenExisting(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!h.ok()) return LastError();
    if (!FlushFileBuffers(h.h)) return LastError();
    return FileStatus::Ok();
}

FileStatus ReplaceDurably(const std::string& from, const std::string& to) {
    if (!MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    return FileStatus::Ok();
}

FileStatus TakePermissionsOf(const std::string& existing, const std::string& path) {
    if (GetFileAttributesW(WideOf(existing).c_str()) == INVALID_FILE_ATTRIBUTES) return FileStatus::Ok();
    const FileStatus st = CopyAccessList(existing, path);
    return st.ok() ? CopyReadOnlyAttribute(existing, path) : st;
}

FileStatus NarrowPermissionsTo(const std::string& model, const std::string& path) { return CopyAccessList(model, path); }

std::string ReplacedFileOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p = FsPath(path);
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return path;
    const fs::path target = fs::canonical(p, ec);
    if (!ec) return Utf8Path(target);
    const fs::path held = fs::read_symlink(p, ec);
    if (ec) return path;
    return Utf8Path(held.is_absolute() ? held : p.parent_path() / held);
}

bool IsFileInUse(const std::string& path) {
    if (!IsRegularFile(path)) return false;
    ScopedHandle probe(OpenExisting(path, GENERIC_READ, 0));
    return !probe.ok() && GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IsFileBeingWritten(const std::string& path) {
    if (!IsRegularFile(path)) return false;
    ScopedHandle any(OpenExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!any.ok()) return GetLastError() == ERROR_SHARING_VIOLATION;  // a handle that shares nothing
    if (IsSqliteDatabase(any.h)) return OthersHoldSqliteWriteLock(any.h);
    ScopedHandle denyingWrites(OpenExisting(path, GENERIC_READ, FILE_SHARE_READ));
    return !denyingWrites.ok() && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace platform
