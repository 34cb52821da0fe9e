// Whether another program has a file open, on Windows (the copy is
// DurableFile.cpp, the file a replacement replaces ReplacedFileWindows.cpp).
//
// Where it differs from Linux (DurableFilePosix.cpp):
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
#include "platform/WideText.h"

#include <windows.h>

#include "platform/WindowsHandle.h"

#include <cstring>

namespace platform {
namespace {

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



}  // namespace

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
