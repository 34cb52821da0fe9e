#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ByteRangeLockPosix.h"
#include "platform/HeldFile.h"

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

FileStatus CopyToNewFile(const std::string& from, const std::string& to, FileIdentity* copied) {
    std::unique_ptr<RandomAccessFile> in;
    FileStatus st = OperatingSystemFileSystem().Open(from, FileAccess::ReadOnly, kShareReadWrite, &in);
    if (!st.ok()) return st;
    unsigned bits = 0;
    st = PermissionBitsOf(from, &bits);
    if (!st.ok()) return st;
    std::unique_ptr<HeldFile> copy;
    st = HeldFile::CreateNew(to, bits, &copy);
    if (!st.ok()) return st;
    std::unique_ptr<RandomAccessFile> out;
    st = copy->OpenHandle(FileAccess::ReadWrite, kShareReadWrite, &out);
    std::vector<char> buffer(1 << 20);
    for (uint64_t at = 0; st.ok();) {
        size_t got = 0, put = 0;
        st = in->ReadAt(at, buffer.data(), buffer.size(), &got);
        if (!st.ok() || got == 0) break;
        // A short write is an error: WriteAt writes all or says why not.
        st = out->WriteAt(at, buffer.data(), got, &put);
        at += got;
    }
    out.reset();
    if (st.ok()) st = copy->Flush();
    // The copy's bits are the source's, already: putting it in place under
    // its own name only takes back the owner's write it was made with.
    if (st.ok()) st = copy->PutInPlaceOf(to);
    if (!st.ok()) (void)copy->Remove();
    if (st.ok() && copied) *copied = copy->Identity();
    return st;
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
