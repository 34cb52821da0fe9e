// Held files on Windows.
//
// A held file is one handle, made with CreateFileW(CREATE_NEW,
// FILE_FLAG_OPEN_REPARSE_POINT): CREATE_NEW refuses any entry at the name
// (ERROR_FILE_EXISTS), a symbolic link or junction included, and nothing is
// followed. The handle reads (LockFileEx, for the claim, wants read or write
// access) and may set attributes, and it shares reading, writing and
// deletion: SQLite's own handles (which share reading and writing only) and
// this layer's further handles open the file by its name, which is the
// LibraryPath. Since the held handle reads, a further handle shares reading
// at least (OpenHandle adds it to the share mode asked for: the engine's
// unshared open of its new file lets others read it, never write it), and
// writing (Empty, Flush) goes through a handle of its own, opened for it. Windows keeps a name while the file is open only
// from handles that do not share deletion, and SQLite's handles must be
// let in, so the name is guarded as on Linux: every step that acts on the
// name first checks that it still leads to the file held (its volume serial
// number and file index), and PutInPlaceOf checks again afterwards.
//
// Where it differs from Linux (HeldFilePosix.cpp):
// * Permission bits: new files take the folder's inherited access list;
//   the bits asked for decide only the read-only attribute, set when the
//   file is put in place (no owner write bit: read-only).
// * Put in place: MoveFileExW with MOVEFILE_REPLACE_EXISTING and
//   MOVEFILE_WRITE_THROUGH (durable when it returns; no folder to flush).
//   It needs the file's other handles (SQLite's, the engine's) closed, and
//   a destination that nobody has open without sharing deletion and that is
//   not read-only.
// * Claims are LockFileEx locks at kClaimOffset and kHolderOffset + the
//   process id. Windows does not tell who holds a lock, so a probe finds the
//   holder's byte by halving the holder range, trying a lock on each half
//   (31 tries, each released at once).
// * The holder's command line is its program's full path: Windows gives no
//   other process's arguments without reading its memory.
// * Removal is DeleteFileW by name: while another handle is still open the
//   name may stay until that handle closes (the system deletes the file
//   then), as Windows deletes.
// * A file's identity (volume serial number, file index) is read once, when
//   it is made: it does not change with a rename, and wine forgets a renamed
//   handle's volume serial number.
// * Ownership: every regular file the probe can open counts as this user's
//   (a file of another user that this one may not read is OtherOwner).

#include "platform/HeldFile.h"

#include <windows.h>

#include <filesystem>

#include "platform/FilePath.h"
#include "platform/OsError.h"
#include "platform/ProcessInfo.h"
#include "platform/WideText.h"
#include "platform/WindowsHandle.h"

namespace platform {

struct HeldFile::Handles {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring path;      // the name the file is held under now
    FileIdentity identity;  // read once, when it is made (a rename does not change it)
};

namespace {

constexpr int kCreateAttempts = 3;

FileStatus LastError() { return FileStatus::FromErrno(static_cast<int>(GetLastError())); }

FileStatus NameNoLongerHeld() {
    return FileStatus::Error(kNameNoLongerHeld, "The name no longer leads to the file: another program changed it");
}

bool LockByte(HANDLE h, uint64_t offset, uint64_t count = 1) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(count),
                      static_cast<DWORD>(count >> 32), &o) != 0;
}

void UnlockByte(HANDLE h, uint64_t offset, uint64_t count = 1) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    UnlockFileEx(h, 0, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &o);
}

bool IsClaimed(HANDLE h) {
    if (!LockByte(h, kClaimOffset)) return true;
    UnlockByte(h, kClaimOffset);
    return false;
}

// The process whose holder byte is locked (0 when none is): halves the
// range, keeping the half that cannot be locked.
int64_t ClaimHolderId(HANDLE h) {
    uint64_t low = 0, size = kHolderRange;
    if (LockByte(h, kHolderOffset, size)) {
        UnlockByte(h, kHolderOffset, size);
        return 0;
    }
    while (size > 1) {
        const uint64_t half = size / 2;
        if (LockByte(h, kHolderOffset + low, half)) {
            UnlockByte(h, kHolderOffset + low, half);
            low += half;
            size -= half;
        } else {
            size = half;
        }
    }
    return static_cast<int64_t>(low);
}

FileIdentity IdentityOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return {};
    return {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens what is at `path` for looking at it, never following a link.
HANDLE OpenForLook(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether `path` leads to the file `held`.
FileStatus NameLeadsTo(const std::wstring& path, const FileIdentity& held) {
    ScopedHandle at(OpenForLook(path, FILE_READ_ATTRIBUTES));
    if (!at.ok()) {
        if (IsNotFoundError(static_cast<int>(GetLastError())))
            return FileStatus::Error(kNameNoLongerHeld, "The name leads to nothing: another program removed or renamed it");
        return LastError();
    }
    if (!(IdentityOf(at.h) == held))
        return FileStatus::Error(kNameNoLongerHeld, "The name leads to another file: another program put it there");
    return FileStatus::Ok();
}

std::wstring FolderOf(const std::wstring& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::wstring(L".") : parent.wstring();
}

}  // namespace

FileStatus HeldFile::CreateAt(const Handles*, const std::string& path, unsigned, HandlesPtr* handles) {
    const std::wstring name = WideOf(path);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return LastError();
        // A job that took this file for a leftover in the moment since it
        // was created claimed it first: the name is that job's to replace.
        if (!LockByte(h, kClaimOffset)) {
            CloseHandle(h);
            return FileStatus::FromErrno(kOsErrorExists);
        }
        (void)LockByte(h, kHolderOffset + uint64_t(CurrentProcessId()));
        const FileIdentity identity = IdentityOf(h);
        if (NameLeadsTo(name, identity).ok()) {
            auto made = std::make_unique<Handles>();
            made->file = h;
            made->path = name;
            made->identity = identity;
            handles->reset(made.release());
            return FileStatus::Ok();
        }
        CloseHandle(h);  // removed and made anew by such a job meanwhile
    }
    return FileStatus::FromErrno(kOsErrorExists);
}

void HeldFile::CloseHandles::operator()(Handles* handles) const {
    if (handles->file != INVALID_HANDLE_VALUE) CloseHandle(handles->file);
    delete handles;
}

std::string HeldFile::LibraryPath() const { return path_; }

FileStatus HeldFile::OpenHandle(FileAccess access, unsigned share, std::unique_ptr<RandomAccessFile>* handle) const {
    return OperatingSystemFileSystem().Open(LibraryPath(), access, share | kShareRead, handle);
}

namespace {

// A handle that writes the held file, for the calls that need write access.
HANDLE WriterOf(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

FileIdentity HeldFile::Identity() const { return handles_->identity; }

FileStatus HeldFile::Empty() {
    const FileStatus held = NameLeadsTo(handles_->path, handles_->identity);
    if (!held.ok()) return held;
    ScopedHandle writer(WriterOf(handles_->path));
    if (!writer.ok()) return LastError();
    FILE_END_OF_FILE_INFO end{};
    if (!SetFileInformationByHandle(writer.h, FileEndOfFileInfo, &end, sizeof end)) return LastError();
    return FileStatus::Ok();
}

FileStatus HeldFile::SpaceUsed(uint64_t* bytes) const {
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(handles_->file, FileStandardInfo, &info, sizeof info)) return LastError();
    *bytes = static_cast<uint64_t>(info.AllocationSize.QuadPart);
    return FileStatus::Ok();
}

FileStatus HeldFile::FreeSpaceBeside(uint64_t* bytes) const {
    ULARGE_INTEGER toCaller{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(FolderOf(handles_->path).c_str(), &toCaller, &total, &free)) return LastError();
    *bytes = toCaller.QuadPart;  // within the user's quota
    return FileStatus::Ok();
}

FileStatus HeldFile::Flush() {
    const FileStatus held = NameLeadsTo(handles_->path, handles_->identity);
    if (!held.ok()) return held;
    ScopedHandle writer(WriterOf(handles_->path));
    if (!writer.ok()) return LastError();
    if (!FlushFileBuffers(writer.h)) return LastError();  // the file's data, whichever handle wrote it
    return FileStatus::Ok();
}

FileStatus HeldFile::PutInPlaceOf(const std::string& path) {
    const std::wstring target = WideOf(path);
    std::error_code ec;
    const auto folderOf = [&](const std::wstring& p) {
        return std::filesystem::absolute(std::filesystem::path(FolderOf(p)), ec).lexically_normal();
    };
    if (folderOf(target) != folderOf(handles_->path)) return FileStatus::FromErrno(ERROR_NOT_SAME_DEVICE);
    FileStatus held = NameLeadsTo(handles_->path, handles_->identity);
    if (!held.ok()) return held;
    if (handles_->path != target &&
        !MoveFileExW(handles_->path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return LastError();
    Unregister();
    path_ = path;
    handles_->path = target;
    held = NameLeadsTo(handles_->path, handles_->identity);
    if (!held.ok()) return held;
    // No write bit for the owner: the read-only attribute, from now on.
    if ((mode_ & 0200) == 0) {
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(handles_->file, FileBasicInfo, &basic, sizeof basic)) return LastError();
        basic.FileAttributes = (basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY;
        if (!SetFileInformationByHandle(handles_->file, FileBasicInfo, &basic, sizeof basic)) return LastError();
    }
    return FileStatus::Ok();
}

FileStatus HeldFile::Remove() {
    for (auto& [suffix, companion] : companions_) (void)companion->Remove();
    companions_.clear();
    Unregister();
    const FileStatus held = NameLeadsTo(handles_->path, handles_->identity);
    if (!held.ok()) return held;
    if (!DeleteFileW(handles_->path.c_str())) return LastError();
    return FileStatus::Ok();
}

bool HeldFile::CompanionExists(const std::string& suffix) const {
    const std::wstring name = handles_->path + WideOf(suffix);
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES ||
           !IsNotFoundError(static_cast<int>(GetLastError()));
}

NameProbe ProbeName(const std::string& path) {
    NameProbe probe;
    const std::wstring name = WideOf(path);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const int error = static_cast<int>(GetLastError());
            if (IsNotFoundError(error)) return probe;  // Free
            probe.state = NameProbe::State::Unknown;
            probe.error = FileStatus::FromErrno(error);
            return probe;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            probe.state = NameProbe::State::Link;
            return probe;
        }
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
            probe.state = NameProbe::State::NotAFile;
            return probe;
        }
        ScopedHandle at(OpenForLook(name, GENERIC_READ));
        if (!at.ok()) {
            const int error = static_cast<int>(GetLastError());
            if (IsNotFoundError(error)) continue;  // changed since: look again
            probe.state = error == ERROR_ACCESS_DENIED ? NameProbe::State::OtherOwner : NameProbe::State::Unknown;
            probe.error = FileStatus::FromErrno(error);
            return probe;
        }
        probe.identity = IdentityOf(at.h);
        if (IsClaimed(at.h)) {
            probe.state = NameProbe::State::Claimed;
            probe.holder.processId = ClaimHolderId(at.h);
            probe.holder.commandLine = ProcessCommandLine(probe.holder.processId);
        } else {
            probe.state = NameProbe::State::Leftover;
            FILE_STANDARD_INFO info{};
            if (GetFileInformationByHandleEx(at.h, FileStandardInfo, &info, sizeof info))
                probe.spaceUsed = static_cast<uint64_t>(info.AllocationSize.QuadPart);
        }
        return probe;
    }
    probe.state = NameProbe::State::Unknown;
    probe.error = NameNoLongerHeld();
    return probe;
}

FileStatus RemoveLeftover(const std::string& path, const FileIdentity& identity) {
    const std::wstring name = WideOf(path);
    ScopedHandle at(OpenForLook(name, GENERIC_READ));
    if (!at.ok()) return LastError();
    if (!(IdentityOf(at.h) == identity)) return NameNoLongerHeld();
    // The claim first: a job that holds it, or takes it meanwhile, keeps it.
    if (!LockByte(at.h, kClaimOffset)) return FileStatus::Error(kClaimedElsewhere, "The file is claimed by a running job");
    FileStatus st = NameLeadsTo(name, identity);
    if (st.ok() && !DeleteFileW(name.c_str())) st = LastError();
    return st;
}

}  // namespace platform
