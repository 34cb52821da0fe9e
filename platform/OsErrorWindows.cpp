// The error numbers of Windows (system error codes, GetLastError()); DiskFull.cpp words them.

#include "platform/DiskFull.h"
#include "platform/ErrorKind.h"
#include "platform/OsError.h"
#include "platform/WideText.h"

#include <windows.h>

#include <string>

namespace platform {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers do not define.
constexpr int kDiskQuotaExceeded = 1295;
}  // namespace

int LastOsError() { return static_cast<int>(GetLastError()); }

bool IsNotFoundError(int osError) {
    return osError == ERROR_FILE_NOT_FOUND || osError == ERROR_PATH_NOT_FOUND || osError == ERROR_INVALID_NAME;
}

bool IsAlreadyExistsError(int osError) { return osError == ERROR_FILE_EXISTS || osError == ERROR_ALREADY_EXISTS; }

bool IsWriteRefusedError(int osError) {
    return osError == ERROR_ACCESS_DENIED || osError == ERROR_WRITE_PROTECT || osError == ERROR_NOT_SUPPORTED;
}

// The errors after which the desktop platform's engine trusts a handle no
// more: it, or the disk or network path behind it, broke.
bool IsBrokenHandleError(int osError) {
    switch (osError) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_WRITE_FAULT:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_BAD_NETPATH:
        case ERROR_ADAP_HDW_ERR:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_NETNAME_DELETED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_BAD_NET_NAME:
            return true;
        default:
            return false;
    }
}

const int kOsErrorNotFound = ERROR_FILE_NOT_FOUND;
const int kOsErrorExists = ERROR_FILE_EXISTS;
const int kOsErrorBadHandle = ERROR_INVALID_HANDLE;
const int kOsErrorInvalidArgument = ERROR_INVALID_PARAMETER;
const int kOsErrorNoSpace = ERROR_DISK_FULL;
const int kOsErrorEndOfFile = ERROR_HANDLE_EOF;
const int kOsErrorIO = ERROR_IO_DEVICE;
const int kOsErrorOutOfMemory = ERROR_NOT_ENOUGH_MEMORY;
const int kOsErrorReadOnly = ERROR_WRITE_PROTECT;

ErrorKind KindOfOSError(int errorNumber) {
    switch (errorNumber) {
        case ERROR_SHARING_VIOLATION:  // an open refused by share modes
        case ERROR_LOCK_VIOLATION:     // a byte-range lock held elsewhere
            return ErrorKind::Locked;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::OutOfMemory;
        default:
            return ErrorKind::IO;
    }
}

NoRoomCause NoRoomCauseOf(int osError) {
    switch (osError) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return NoRoomCause::DiskFull;
        case kDiskQuotaExceeded:
            return NoRoomCause::QuotaUsedUp;
        case ERROR_FILE_TOO_LARGE:
            return NoRoomCause::FileTooLarge;
        default:
            return NoRoomCause::None;
    }
}

std::string EnglishOsErrorText(int osError) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(osError), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = n > 0 ? Utf8OfWide(std::wstring_view(text, n)) : "error " + std::to_string(osError);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

}  // namespace platform
