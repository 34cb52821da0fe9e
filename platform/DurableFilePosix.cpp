#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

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
    struct flock probe;
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = kSqliteLockStart;
    probe.l_len = kSqliteLockBytes;
    // An open-file-description probe also sees locks of this process's
    // other descriptors (another connection in the same program).
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: say in use
    return probe.l_type != F_UNLCK;
}

std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

FileStatus CreateNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return FileStatus::FromErrno(errno);
    ::close(fd);
    return FileStatus::Ok();
}

FileStatus CopyToNewFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FileStatus::FromErrno(errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int error = errno;
        ::close(in);
        return FileStatus::FromErrno(error);
    }
    // Created for the owner alone, given the source's bits once whole.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return FileStatus::FromErrno(error);
    }
    int error = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        // A short write goes on with the rest; the failing write tells why.
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) error = errno;
            else done += put;
        }
        if (error != 0) break;
    }
    if (error == 0 && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
    if (error == 0 && ::fsync(out) != 0) error = errno;
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error == 0) return FileStatus::Ok();
    ::unlink(to.c_str());
    return FileStatus::FromErrno(error);
}

FileStatus FlushToDisk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileStatus::FromErrno(errno);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return rc == 0 ? FileStatus::Ok() : FileStatus::FromErrno(error);
}

FileStatus ReplaceDurably(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return FileStatus::FromErrno(errno);
    return FlushToDisk(FolderOf(to));
}

FileStatus TakePermissionsOf(const std::string& existing, const std::string& path) {
    struct stat st;
    if (::stat(existing.c_str(), &st) != 0) return errno == ENOENT ? FileStatus::Ok() : FileStatus::FromErrno(errno);
    if (::chmod(path.c_str(), st.st_mode & 07777) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

FileStatus NarrowPermissionsTo(const std::string& model, const std::string& path) {
    struct stat from, to;
    if (::stat(model.c_str(), &from) != 0 || ::stat(path.c_str(), &to) != 0) return FileStatus::FromErrno(errno);
    if (::chmod(path.c_str(), to.st_mode & from.st_mode & 07777) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

std::string ReplacedFileOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::canonical(path, ec);
    if (!ec) return target.string();
    // A link to nothing (or a chain ending in nothing): the name it holds,
    // read relative to the link's own folder.
    const fs::path held = fs::read_symlink(path, ec);
    if (ec) return path;
    return held.is_absolute() ? held.string() : (fs::path(path).parent_path() / held).string();
}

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
