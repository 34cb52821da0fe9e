#pragma once
// The operating system's error numbers, as the code above this layer names
// them.
//
// An error number ("osError", FileStatus::code, KindedError::OSError()) is
// the platform's own: an errno value on Linux, a system error code
// (GetLastError()) on Windows. It travels unchanged into messages, where it
// is the native code a user can look up. Code outside platform/ never
// spells either kind of constant: it tests a number with the predicates
// here, and makes one with the constants here.
//
// Implemented once per operating system: OsErrorPosix.cpp, OsErrorWindows.cpp
// (which also implement DiskFull.h and KindOfOSError of ErrorKind.h).

#include <string>

namespace platform {

// The error number the last failed system call of this thread left (errno;
// GetLastError()).
int LastOsError();

// Nothing at the path, or a folder on the way missing (ENOENT, ENOTDIR;
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
bool IsNotFoundError(int osError);
// Something is already at the path (EEXIST; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS).
bool IsAlreadyExistsError(int osError);
// A folder or a device that does not let this user write there: no
// permission, a read-only file system, or one that cannot hold such a file
// (a phone's mount that refuses writes in place) (EACCES, EPERM, EROFS,
// EOPNOTSUPP; ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_NOT_SUPPORTED).
bool IsWriteRefusedError(int osError);
// A handle that can no longer be trusted: it, or the device or network
// path behind it, broke. A file opened again may work.
bool IsBrokenHandleError(int osError);

// The system's English text for an error number (the engine's own messages
// are English): strerror; FormatMessageW in US English, without the
// closing period.
std::string EnglishOsErrorText(int osError);

// Numbers for failures this program finds itself (a short transfer, a call
// on a closed handle), in the platform's own kind.
extern const int kOsErrorNotFound;         // ENOENT; ERROR_FILE_NOT_FOUND
extern const int kOsErrorExists;           // EEXIST; ERROR_FILE_EXISTS
extern const int kOsErrorBadHandle;        // EBADF; ERROR_INVALID_HANDLE
extern const int kOsErrorInvalidArgument;  // EINVAL; ERROR_INVALID_PARAMETER
extern const int kOsErrorNoSpace;          // ENOSPC; ERROR_DISK_FULL
extern const int kOsErrorEndOfFile;        // ENODATA; ERROR_HANDLE_EOF
extern const int kOsErrorIO;               // EIO; ERROR_IO_DEVICE
extern const int kOsErrorOutOfMemory;      // ENOMEM; ERROR_NOT_ENOUGH_MEMORY
extern const int kOsErrorReadOnly;         // EROFS; ERROR_WRITE_PROTECT

}  // namespace platform
