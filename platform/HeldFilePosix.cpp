// Held files on Linux.
//
// A held file is two descriptors: its folder (opened when the file is
// made, so later renames and removals happen in that folder whatever its
// name leads to by then) and the file itself, created with
// openat(O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC). A library that opens files
// by name reaches it as "/proc/self/fd/N", the kernel's link to the held
// descriptor: opening that name opens the held file, not whatever its name
// in the folder leads to now.
//
// Claims are open-file-description locks (F_OFD_SETLK) at kClaimOffset
// and kHolderOffset + the process id (HeldFile.h). A probe (F_OFD_GETLK
// over the holder range) learns the holder from the lock's offset, since
// OFD locks report no process id.
//
// Such a lock belongs to the open file description, so it lasts however
// many other descriptors of the file the process opens and closes (unlike
// a process's POSIX locks, which its first close of any descriptor of the
// file would drop), and it goes when the process dies.
//
// Creating and claiming are two steps. A job that finds a file unclaimed
// may therefore meet one that another job created a moment ago; it takes
// the claim itself (as RemoveLeftover does) before it removes anything, and
// a creator checks after claiming that its name still leads to its file.
// Of two jobs on one name, one ends up holding the claim on the file at the
// name and the other sees it claimed.

#include "platform/HeldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ByteRangeLockPosix.h"
#include "platform/ProcessInfo.h"

namespace platform {

struct HeldFile::Handles {
    int folder = -1;
    int file = -1;
    std::string base;  // the name within the folder
};

namespace {

constexpr off_t kClaimByte = off_t(kClaimOffset);
constexpr off_t kHolderBase = off_t(kHolderOffset);

// How often a creator whose name was taken away between creating and
// claiming tries again before it reports the name as taken.
constexpr int kCreateAttempts = 3;

bool TryLock(int fd, short type, off_t at) {
    struct flock lock = ByteRange(type, at, 1);
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The process that holds the claim on `fd`'s file (0 when it cannot be told).
int64_t ClaimHolderId(int fd) {
    struct flock probe = ByteRange(F_WRLCK, kHolderBase, off_t(kHolderRange));
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return 0;
    return int64_t(probe.l_start - kHolderBase);
}

bool IsClaimed(int fd) {
    struct flock probe = ByteRange(F_WRLCK, kClaimByte, 1);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: never take it for a leftover
    return probe.l_type != F_UNLCK;
}

FileIdentity IdentityOf(const struct stat& st) { return {uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// The folder of `path` ("." for a bare name) and the name within it.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

std::string BaseOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

FileStatus OpenFolder(const std::string& path, int* folder) {
    const std::string base = BaseOf(path);
    if (base.empty() || base == "." || base == "..") return FileStatus::FromErrno(EINVAL);
    *folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return *folder < 0 ? FileStatus::FromErrno(errno) : FileStatus::Ok();
}

// Whether `base` in `folder` is the file `fd` (not followed if a link).
FileStatus NameLeadsTo(int folder, const std::string& base, int fd) {
    struct stat atName, held;
    if (::fstat(fd, &held) != 0) return FileStatus::FromErrno(errno);
    if (::fstatat(folder, base.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return FileStatus::FromErrno(errno);
        return FileStatus::Error(kNameNoLongerHeld, "The name leads to nothing: another program removed or renamed it");
    }
    if (IdentityOf(atName) != IdentityOf(held))
        return FileStatus::Error(kNameNoLongerHeld, "The name leads to another file: another program put it there");
    return FileStatus::Ok();
}

FileStatus NameNoLongerHeld() {
    return FileStatus::Error(kNameNoLongerHeld, "The name no longer leads to the file: another program changed it");
}

}  // namespace

FileStatus HeldFile::CreateAt(const Handles* folder, const std::string& path, unsigned mode, HandlesPtr* handles) {
    auto made = std::make_unique<Handles>();
    made->base = BaseOf(path);
    if (folder) {
        made->folder = ::fcntl(folder->folder, F_DUPFD_CLOEXEC, 0);
        if (made->folder < 0) return FileStatus::FromErrno(errno);
    } else {
        const FileStatus st = OpenFolder(path, &made->folder);
        if (!st.ok()) return st;
    }
    // The owner's read and write are added until the file is put in place:
    // further handles (and a library's open) need them.
    const mode_t created = mode_t(mode | S_IRUSR | S_IWUSR);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd =
            ::openat(made->folder, made->base.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created);
        if (fd < 0) {
            const int error = errno;
            ::close(made->folder);
            return FileStatus::FromErrno(error);
        }
        // A job that took this file for a leftover in the moment since it
        // was created claimed it first: the name is that job's to replace.
        if (!TryLock(fd, F_WRLCK, kClaimByte)) {
            ::close(fd);
            ::close(made->folder);
            return FileStatus::FromErrno(EEXIST);
        }
        (void)TryLock(fd, F_WRLCK, kHolderBase + off_t(CurrentProcessId()));
        // Such a job may also have removed it already and made its own.
        if (NameLeadsTo(made->folder, made->base, fd).ok()) {
            made->file = fd;
            handles->reset(made.release());
            return FileStatus::Ok();
        }
        ::close(fd);
    }
    ::close(made->folder);
    return FileStatus::FromErrno(EEXIST);
}

void HeldFile::CloseHandles::operator()(Handles* handles) const {
    if (handles->file >= 0) ::close(handles->file);
    if (handles->folder >= 0) ::close(handles->folder);
    delete handles;
}

std::string HeldFile::LibraryPath() const { return "/proc/self/fd/" + std::to_string(handles_->file); }

FileStatus HeldFile::OpenHandle(FileAccess access, unsigned share, std::unique_ptr<RandomAccessFile>* handle) const {
    return OperatingSystemFileSystem().Open(LibraryPath(), access, share, handle);
}

FileIdentity HeldFile::Identity() const {
    struct stat st;
    if (::fstat(handles_->file, &st) != 0) return {};
    return IdentityOf(st);
}

FileStatus HeldFile::Empty() {
    if (::ftruncate(handles_->file, 0) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

FileStatus HeldFile::SpaceUsed(uint64_t* bytes) const {
    struct stat st;
    if (::fstat(handles_->file, &st) != 0) return FileStatus::FromErrno(errno);
    *bytes = uint64_t(st.st_blocks) * 512;
    return FileStatus::Ok();
}

FileStatus HeldFile::FreeSpaceBeside(uint64_t* bytes) const {
    struct statvfs fs;
    if (::fstatvfs(handles_->folder, &fs) != 0) return FileStatus::FromErrno(errno);
    // The blocks kept for the superuser are free to a process of it only.
    *bytes = uint64_t(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
    return FileStatus::Ok();
}

FileStatus HeldFile::Flush() {
    if (::fsync(handles_->file) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

FileStatus HeldFile::PutInPlaceOf(const std::string& path) {
    const auto folderOf = [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::absolute(FolderOf(p), ec).lexically_normal();
    };
    if (folderOf(path) != folderOf(path_)) return FileStatus::FromErrno(EXDEV);
    const std::string target = BaseOf(path);
    struct stat st;
    if (::fstat(handles_->file, &st) != 0) return FileStatus::FromErrno(errno);
    const mode_t bits = st.st_mode & 07777 & mode_t(mode_);
    if (bits != (st.st_mode & 07777) && ::fchmod(handles_->file, bits) != 0) return FileStatus::FromErrno(errno);
    FileStatus held = NameLeadsTo(handles_->folder, handles_->base, handles_->file);
    if (!held.ok()) return held;
    if (::renameat(handles_->folder, handles_->base.c_str(), handles_->folder, target.c_str()) != 0)
        return FileStatus::FromErrno(errno);
    Unregister();
    path_ = path;
    handles_->base = target;
    // Between the check and the rename another program that may write the
    // folder could still have swapped the names: then it is told, not
    // taken for success.
    held = NameLeadsTo(handles_->folder, handles_->base, handles_->file);
    if (!held.ok()) return held;
    if (::fsync(handles_->folder) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

FileStatus HeldFile::Remove() {
    for (auto& [suffix, companion] : companions_) (void)companion->Remove();
    companions_.clear();
    Unregister();
    const FileStatus held = NameLeadsTo(handles_->folder, handles_->base, handles_->file);
    if (!held.ok()) return held;
    if (::unlinkat(handles_->folder, handles_->base.c_str(), 0) != 0) return FileStatus::FromErrno(errno);
    return FileStatus::Ok();
}

bool HeldFile::CompanionExists(const std::string& suffix) const {
    struct stat st;
    return ::fstatat(handles_->folder, (handles_->base + suffix).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

NameProbe ProbeName(const std::string& path) {
    NameProbe probe;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        struct stat atName;
        if (::lstat(path.c_str(), &atName) != 0) {
            if (errno == ENOENT) return probe;  // Free
            probe.state = NameProbe::State::Unknown;
            probe.error = FileStatus::FromErrno(errno);
            return probe;
        }
        if (S_ISLNK(atName.st_mode)) {
            probe.state = NameProbe::State::Link;
            return probe;
        }
        if (!S_ISREG(atName.st_mode)) {
            probe.state = NameProbe::State::NotAFile;
            return probe;
        }
        probe.identity = IdentityOf(atName);
        // Not followed, and never waits (a pipe put there meanwhile).
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP) continue;  // changed since: look again
            if (atName.st_uid != ::geteuid()) {
                probe.state = NameProbe::State::OtherOwner;
                return probe;
            }
            probe.state = NameProbe::State::Unknown;
            probe.error = FileStatus::FromErrno(errno);
            return probe;
        }
        struct stat opened;
        const bool same = ::fstat(fd, &opened) == 0 && IdentityOf(opened) == probe.identity;
        if (!same) {
            ::close(fd);
            continue;
        }
        if (IsClaimed(fd)) {
            probe.state = NameProbe::State::Claimed;
            probe.holder.processId = ClaimHolderId(fd);
            probe.holder.commandLine = ProcessCommandLine(probe.holder.processId);
        } else if (opened.st_uid == ::geteuid()) {
            probe.state = NameProbe::State::Leftover;
            probe.spaceUsed = uint64_t(opened.st_blocks) * 512;
        } else {
            probe.state = NameProbe::State::OtherOwner;
        }
        ::close(fd);
        return probe;
    }
    probe.state = NameProbe::State::Unknown;
    probe.error = NameNoLongerHeld();
    return probe;
}

FileStatus RemoveLeftover(const std::string& path, const FileIdentity& identity) {
    int folder = -1;
    FileStatus st = OpenFolder(path, &folder);
    if (!st.ok()) return st;
    const std::string base = BaseOf(path);
    // Read access is enough to claim it: a shared lock keeps every other
    // claim off the file (a writer's exclusive one above all), and needs no
    // write permission on a leftover that has none.
    const int fd = ::openat(folder, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::close(folder);
        return error == ELOOP ? NameNoLongerHeld() : FileStatus::FromErrno(error);
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || IdentityOf(opened) != identity) {
        st = NameNoLongerHeld();
    } else if (!TryLock(fd, F_RDLCK, kClaimByte)) {
        st = FileStatus::Error(kClaimedElsewhere, "The file is claimed by a running job");
    } else {
        st = NameLeadsTo(folder, base, fd);
        if (st.ok() && ::unlinkat(folder, base.c_str(), 0) != 0) st = FileStatus::FromErrno(errno);
    }
    ::close(fd);
    ::close(folder);
    return st;
}

}  // namespace platform
