// Whether another program has a file open, on Linux (the copy is DurableFile.cpp).

#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ByteRangeLockPosix.h"
#include "platform/ShareMarksPosix.h"

namespace platform {

namespace {

// SQLite's lock bytes in a database file (its unix VFS): the pending byte
// at 2^30, the reserved byte after it, then 510 shared bytes. Any lock on
// them belongs to a connection that has the file open for a transaction or
// in exclusive locking mode.
constexpr off_t kSqliteLockStart = 0x40000000;
constexpr off_t kSqliteLockBytes = 2 + 510;

// `type` F_WRLCK: whether another connection holds any lock there (reads
// too); F_RDLCK: whether one holds a write lock (RESERVED, PENDING or
// EXCLUSIVE: it writes, or is about to).
bool OthersLockSqliteBytes(int fd, short type = F_WRLCK) {
    struct flock probe = ByteRange(type, kSqliteLockStart, kSqliteLockBytes);
    // An open-file-description probe also sees locks of this process's
    // other descriptors (another connection in the same program).
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: say in use
    return probe.l_type != F_UNLCK;
}

}  // namespace

bool IsFileInUse(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The platform's share modes, asked without taking any (an open that
    // shares nothing would be refused while any other handle has the file,
    // and would itself refuse a second such question asked at that moment).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool inUse = FileLayerHasOpen(fd) || OthersLockSqliteBytes(fd);
    ::close(fd);
    return inUse;
}

bool IsFileBeingWritten(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A handle open for writing (or sharing no reading) is being written by
    // another program; other readers are not.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool writing = FileLayerWritesOrDeniesReading(fd) || OthersLockSqliteBytes(fd, F_RDLCK);
    ::close(fd);
    return writing;
}

}  // namespace platform
