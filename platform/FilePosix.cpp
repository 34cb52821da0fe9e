// The operating system's file system behind platform::FileSystem, on Linux.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they
// belong to the open file description, so two handles of one process
// exclude each other as two processes do, and closing a handle releases
// all of its locks.
//
// Share modes are emulated with shared OFD locks on four marker bytes far
// beyond any offset a file reaches (2^62 and up). A handle holds
//   kMarkReadAccess   when it was opened for reading (always),
//   kMarkWriteAccess  when it was opened for writing,
//   kMarkDenyRead     when it does not share reading,
//   kMarkDenyWrite    when it does not share writing.
// An open first takes its own markers, then asks (F_OFD_GETLK, which
// ignores the asking description's own locks) whether another handle
// holds a marker that conflicts. Taking before asking means two racing
// opens can at worst both be refused, never both admitted.
//
// A read-only handle is opened O_RDONLY: a file that is only read is never
// opened for writing (no write access needed, no close-after-write event for
// programs that watch the file). Its byte-range locks are shared locks, the
// only kind such a descriptor can take: they exclude writers, but not other
// readers, which need no exclusion from each other.

#include "platform/File.h"
#include "platform/FileIdentity.h"
#include "platform/TemporaryFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/ByteRangeLockPosix.h"
#include "platform/ShareMarksPosix.h"

namespace platform {

const int kSharingViolation = EBUSY;
extern const int kClaimedElsewhere = EBUSY;  // declared in HeldFile.h

FileStatus FileStatus::FromErrno(int errorNumber) {
    if (errorNumber == 0) return Ok();
    char buffer[256];
    // GNU strerror_r returns the text (possibly not in buffer).
    const char* text = strerror_r(errorNumber, buffer, sizeof buffer);
    return {errorNumber, text};
}

namespace {

constexpr off_t kMarkBase = off_t(1) << 62;
constexpr off_t kMarkReadAccess = kMarkBase + 0;
constexpr off_t kMarkWriteAccess = kMarkBase + 1;
constexpr off_t kMarkDenyRead = kMarkBase + 2;
constexpr off_t kMarkDenyWrite = kMarkBase + 3;

// Whether another open file description holds a lock on byte `at`.
bool OthersHoldMarker(int fd, off_t at) {
    struct flock probe = ByteRange(F_WRLCK, at, 1);
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: be safe
    return probe.l_type != F_UNLCK;
}

FileStatus TakeMarker(int fd, off_t at) {
    struct flock lock = ByteRange(F_RDLCK, at, 1);
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

}  // namespace

bool FileLayerHasOpen(int fd) { return OthersHoldMarker(fd, kMarkReadAccess); }

bool FileLayerWritesOrDeniesReading(int fd) {
    return OthersHoldMarker(fd, kMarkWriteAccess) || OthersHoldMarker(fd, kMarkDenyRead);
}

namespace {

// Takes the handle's share markers and checks them against other handles.
FileStatus ApplyShareMode(int fd, bool wantsWrite, unsigned share) {
    const bool deniesRead = (share & kShareRead) == 0;
    const bool deniesWrite = (share & kShareWrite) == 0;
    FileStatus st = TakeMarker(fd, kMarkReadAccess);
    if (st.ok() && wantsWrite) st = TakeMarker(fd, kMarkWriteAccess);
    if (st.ok() && deniesRead) st = TakeMarker(fd, kMarkDenyRead);
    if (st.ok() && deniesWrite) st = TakeMarker(fd, kMarkDenyWrite);
    if (!st.ok()) return st;
    const bool conflict = OthersHoldMarker(fd, kMarkDenyRead) || (wantsWrite && OthersHoldMarker(fd, kMarkDenyWrite)) ||
                          (deniesRead && OthersHoldMarker(fd, kMarkReadAccess)) ||
                          (deniesWrite && OthersHoldMarker(fd, kMarkWriteAccess));
    if (conflict)
        return FileStatus::Error(kSharingViolation,
                                 "Sharing violation: the file is open by another handle in a mode that excludes this one");
    return FileStatus::Ok();
}

class PosixFile final : public RandomAccessFile {
public:
    PosixFile(int fd, bool writable, bool exclusiveLocks) : FFd(fd), FWritable(writable), FExclusiveLocks(exclusiveLocks) {}
    ~PosixFile() override { ::close(FFd); }

    FileStatus ReadAt(uint64_t offset, void* buffer, size_t count, size_t* bytesRead) override {
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(FFd, static_cast<char*>(buffer) + done, count - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                *bytesRead = done;
                return FileStatus::FromErrno(errno);
            }
            if (n == 0) break;  // end of file
            done += size_t(n);
        }
        *bytesRead = done;
        return FileStatus::Ok();
    }

    FileStatus WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* bytesWritten) override {
        *bytesWritten = 0;
        if (!FWritable) return FileStatus::FromErrno(EBADF);
        size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pwrite(FFd, static_cast<const char*>(buffer) + done, count - done, off_t(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                *bytesWritten = done;
                return FileStatus::FromErrno(errno);
            }
            done += size_t(n);
        }
        *bytesWritten = done;
        return FileStatus::Ok();
    }

    FileStatus GetSize(uint64_t* size) override {
        struct stat st;
        if (::fstat(FFd, &st) != 0) return FileStatus::FromErrno(errno);
        *size = uint64_t(st.st_size);
        return FileStatus::Ok();
    }

    FileStatus SetSize(uint64_t size) override {
        if (!FWritable) return FileStatus::FromErrno(EBADF);
        if (::ftruncate(FFd, off_t(size)) != 0) return FileStatus::FromErrno(errno);
        return FileStatus::Ok();
    }

    FileStatus Flush() override {
        if (::fsync(FFd) != 0) return FileStatus::FromErrno(errno);
        return FileStatus::Ok();
    }

    FileStatus TryLock(uint64_t offset, uint64_t count, bool* locked) override {
        *locked = false;
        if (count == 0 || offset >= uint64_t(kMarkBase) || count > uint64_t(kMarkBase) - offset)
            return FileStatus::FromErrno(EINVAL);
        if (OverlapsHeld(offset, count)) return FileStatus::Ok();  // the handle already holds a byte of it
        struct flock lock = ByteRange(FExclusiveLocks ? F_WRLCK : F_RDLCK, off_t(offset), off_t(count));
        if (fcntl(FFd, F_OFD_SETLK, &lock) != 0) {
            if (errno == EAGAIN || errno == EACCES) return FileStatus::Ok();  // held by another handle
            return FileStatus::FromErrno(errno);
        }
        FHeld.emplace(offset, count);
        *locked = true;
        return FileStatus::Ok();
    }

    FileStatus Unlock(uint64_t offset, uint64_t count) override {
        const auto it = FHeld.find(offset);
        if (it == FHeld.end() || it->second != count) return FileStatus::Error(ENOLCK, "The segment is not locked by this handle");
        struct flock lock = ByteRange(F_UNLCK, off_t(offset), off_t(count));
        if (fcntl(FFd, F_OFD_SETLK, &lock) != 0) return FileStatus::FromErrno(errno);
        FHeld.erase(it);
        return FileStatus::Ok();
    }

private:
    bool OverlapsHeld(uint64_t offset, uint64_t count) const {
        // Held ranges never overlap each other, so only the neighbours of
        // `offset` can overlap the new range.
        auto it = FHeld.lower_bound(offset);
        if (it != FHeld.end() && it->first < offset + count) return true;
        if (it != FHeld.begin()) {
            --it;
            if (it->first + it->second > offset) return true;
        }
        return false;
    }

    int FFd;
    bool FWritable;
    bool FExclusiveLocks;
    std::map<uint64_t, uint64_t> FHeld;  // offset -> count of the ranges this handle holds
};

bool HasReadOnlyAttribute(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

class PosixFileSystem final : public FileSystem {
public:
    FileStatus Open(const std::string& path, FileAccess access, unsigned share,
                    std::unique_ptr<RandomAccessFile>* file) override {
        file->reset();
        const bool wantsWrite = access == FileAccess::ReadWrite;
        if (wantsWrite && HasReadOnlyAttribute(path)) return FileStatus::FromErrno(EACCES);
        const int fd = ::open(path.c_str(), (wantsWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) return FileStatus::FromErrno(errno);
        return Finish(fd, wantsWrite, wantsWrite, share, file);
    }

    FileStatus Create(const std::string& path, unsigned share, std::unique_ptr<RandomAccessFile>* file) override {
        file->reset();
        if (HasReadOnlyAttribute(path)) return FileStatus::FromErrno(EACCES);
        // Never through a link: the file made is the one at the name.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return FileStatus::FromErrno(errno);
        FileStatus st = Finish(fd, true, true, share, file);
        if (!st.ok()) return st;
        // Emptied only once the share check admitted this handle.
        return (*file)->SetSize(0);
    }

    FileStatus Delete(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return FileStatus::FromErrno(errno);
        return FileStatus::Ok();
    }

    FileStatus Rename(const std::string& oldPath, const std::string& newPath) override {
        if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) != 0)
            return FileStatus::FromErrno(errno);
        return FileStatus::Ok();
    }

    bool Exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    bool IsReadOnly(const std::string& path) override { return HasReadOnlyAttribute(path); }

    FileStatus SetReadOnly(const std::string& path, bool readOnly) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return FileStatus::FromErrno(errno);
        mode_t mode = st.st_mode & 07777;
        mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
        if (::chmod(path.c_str(), mode) != 0) return FileStatus::FromErrno(errno);
        return FileStatus::Ok();
    }

private:
    static FileStatus Finish(int fd, bool wantsWrite, bool lockable, unsigned share,
                             std::unique_ptr<RandomAccessFile>* file) {
        FileStatus st = ApplyShareMode(fd, wantsWrite, share);
        if (!st.ok()) {
            ::close(fd);
            return st;
        }
        *file = std::make_unique<PosixFile>(fd, wantsWrite, lockable);
        return FileStatus::Ok();
    }
};

}  // namespace

FileStatus CreateTemporaryFile(const std::string& prefix, std::unique_ptr<RandomAccessFile>* file, std::string* name) {
    file->reset();
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (path.back() != '/') path.push_back('/');
    path += prefix + "XXXXXX";
    std::vector<char> pattern(path.begin(), path.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return FileStatus::FromErrno(errno);
    *name = pattern.data();
    // Removed while still empty: the descriptor keeps the file, and no
    // exit, a kill included, leaves it (or any byte written to it) behind.
    ::unlink(pattern.data());
    *file = std::make_unique<PosixFile>(fd, true, true);
    return FileStatus::Ok();
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileSystem& OperatingSystemFileSystem() {
    static PosixFileSystem fileSystem;
    return fileSystem;
}

}  // namespace platform
