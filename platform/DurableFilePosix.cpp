// Whether another program has a file open, on Linux (the copy is DurableFile.cpp).

#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ByteRangeLockPosix.h"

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
    // The platform's share modes: an open that shares nothing is refused
    // while any other handle has the file.
    std::unique_ptr<RandomAccessFile> probe;
    const FileStatus opened = FileSystem::Default().Open(path, FileAccess::ReadOnly, kShareNone, &probe);
    if (opened.code == kSharingViolation) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = OthersLockSqliteBytes(fd);
    ::close(fd);
    return locked;
}

bool IsFileBeingWritten(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // An open that shares reading only is refused while another handle has
    // the file open for writing (or shares no reading); other readers admit it.
    std::unique_ptr<RandomAccessFile> probe;
    const FileStatus opened = FileSystem::Default().Open(path, FileAccess::ReadOnly, kShareRead, &probe);
    if (opened.code == kSharingViolation) return true;
    probe.reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool writing = OthersLockSqliteBytes(fd, F_RDLCK);
    ::close(fd);
    return writing;
}

}  // namespace platform
