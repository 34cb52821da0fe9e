// The error numbers of a POSIX system (errno values); DiskFull.cpp words them.

#include "platform/DiskFull.h"
#include "platform/ErrorKind.h"
#include "platform/OsError.h"

#include <cerrno>
#include <cstring>

namespace platform {

int LastOsError() { return errno; }

bool IsNotFoundError(int osError) { return osError == ENOENT || osError == ENOTDIR; }

bool IsAlreadyExistsError(int osError) { return osError == EEXIST; }

bool IsWriteRefusedError(int osError) {
    return osError == EACCES || osError == EPERM || osError == EROFS || osError == EOPNOTSUPP;
}

bool IsBrokenHandleError(int osError) {
    switch (osError) {
        case EBADF:
        case EIO:
        case ESTALE:
        case ENETDOWN:
        case ENETUNREACH:
        case ENETRESET:
        case ECONNRESET:
        case ENOLINK:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENXIO:
            return true;
        default:
            return false;
    }
}

const int kOsErrorNotFound = ENOENT;
const int kOsErrorExists = EEXIST;
const int kOsErrorBadHandle = EBADF;
const int kOsErrorInvalidArgument = EINVAL;
const int kOsErrorNoSpace = ENOSPC;
const int kOsErrorEndOfFile = ENODATA;
const int kOsErrorIO = EIO;
const int kOsErrorOutOfMemory = ENOMEM;
const int kOsErrorReadOnly = EROFS;

ErrorKind KindOfOSError(int errorNumber) {
    switch (errorNumber) {
        case EBUSY:   // a sharing violation
        case EAGAIN:  // a byte-range lock held elsewhere
        case EDEADLK:
            return ErrorKind::Locked;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        default:
            return ErrorKind::IO;
    }
}

NoRoomCause NoRoomCauseOf(int osError) {
    switch (osError) {
        case ENOSPC: return NoRoomCause::DiskFull;
        case EDQUOT: return NoRoomCause::QuotaUsedUp;
        case EFBIG: return NoRoomCause::FileTooLarge;
        default: return NoRoomCause::None;
    }
}

std::string EnglishOsErrorText(int osError) { return std::strerror(osError); }

}  // namespace platform
