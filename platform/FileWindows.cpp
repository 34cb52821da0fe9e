// The operating system's file system behind platform::FileSystem, on Windows:
// the platform the file format comes from, whose semantics File.h describes.
//
// Where it differs from Linux (FilePosix.cpp):
// * Share modes are the system's own (CreateFileW's FILE_SHARE_READ and
//   FILE_SHARE_WRITE); no marker locks. FILE_SHARE_DELETE is never given,
//   so a file the engine has open cannot be deleted or renamed over meanwhile:
//   a replacement of a file someone reads fails with a sharing violation
//   and leaves the reader's file as it was (on Linux the reader keeps the
//   old file and the name goes to the new one).
// * Byte-range locks are LockFileEx locks (exclusive, fail-immediately):
//   they belong to the handle, exclude every other handle of any process,
//   and a handle refuses an overlapping lock of its own, as File.h wants.
//   A read-only handle takes exclusive locks too (on Linux, shared ones).
//   Locks are mandatory on Windows: a locked range cannot be read or
//   written through another handle meanwhile. The engine only locks bytes
//   no data lives in (the header's lock bytes, the lock files' bytes), so
//   that changes nothing for it.
// * Flush is FlushFileBuffers (the file's data and metadata, as fsync).
// * The read-only attribute is FILE_ATTRIBUTE_READONLY, checked before an
//   open for writing as on Linux, so that it holds for every caller.
// * Error numbers are system error codes (GetLastError()), and their texts
//   come from FormatMessageW in the user's language.

#include "platform/File.h"
#include "platform/FileIdentity.h"
#include "platform/SystemErrorText.h"
#include "platform/TemporaryFile.h"
#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>

namespace platform {

const int kSharingViolation = ERROR_SHARING_VIOLATION;
extern const int kClaimedElsewhere = ERROR_SHARING_VIOLATION;  // declared in HeldFile.h

FileStatus FileStatus::FromErrno(int errorNumber) {
    if (errorNumber == 0) return Ok();
    return {errorNumber, SystemErrorText(errorNumber)};
}

namespace {

FileStatus LastError() { return FileStatus::FromErrno(static_cast<int>(GetLastError())); }

OVERLAPPED At(uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}

// One ReadFile or WriteFile moves at most this much.
constexpr size_t kMaxTransfer = 1u << 30;

class WindowsFile final : public RandomAccessFile {
public:
    WindowsFile(HANDLE handle, bool writable) : FHandle(handle), FWritable(writable) {}
    ~WindowsFile() override { CloseHandle(FHandle); }

    FileStatus ReadAt(uint64_t offset, void* buffer, size_t count, size_t* bytesRead) override {
        size_t done = 0;
        while (done < count) {
            OVERLAPPED o = At(offset + done);
            DWORD got = 0;
            const DWORD ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
            if (!ReadFile(FHandle, static_cast<char*>(buffer) + done, ask, &got, &o)) {
                const DWORD error = GetLastError();
                if (error == ERROR_HANDLE_EOF) break;  // at or past the end
                *bytesRead = done;
                return FileStatus::FromErrno(static_cast<int>(error));
            }
            if (got == 0) break;
            done += got;
        }
        *bytesRead = done;
        return FileStatus::Ok();
    }

    FileStatus WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* bytesWritten) override {
        *bytesWritten = 0;
        if (!FWritable) return FileStatus::FromErrno(ERROR_ACCESS_DENIED);
        size_t done = 0;
        while (done < count) {
            OVERLAPPED o = At(offset + done);
            DWORD put = 0;
            const DWORD ask = static_cast<DWORD>(std::min(count - done, kMaxTransfer));
            if (!WriteFile(FHandle, static_cast<const char*>(buffer) + done, ask, &put, &o)) {
                *bytesWritten = done;
                return LastError();
            }
            if (put == 0) {
                *bytesWritten = done;
                return FileStatus::FromErrno(ERROR_DISK_FULL);
            }
            done += put;
        }
        *bytesWritten = done;
        return FileStatus::Ok();
    }

    FileStatus GetSize(uint64_t* size) override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(FHandle, &s)) return LastError();
        *size = static_cast<uint64_t>(s.QuadPart);
        return FileStatus::Ok();
    }

    FileStatus SetSize(uint64_t size) override {
        if (!FWritable) return FileStatus::FromErrno(ERROR_ACCESS_DENIED);
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!SetFileInformationByHandle(FHandle, FileEndOfFileInfo, &end, sizeof end)) return LastError();
        return FileStatus::Ok();
    }

    FileStatus Flush() override {
        if (!FWritable) return FileStatus::Ok();  // nothing this handle wrote; FlushFileBuffers needs write access
        if (!FlushFileBuffers(FHandle)) return LastError();
        return FileStatus::Ok();
    }

    FileStatus TryLock(uint64_t offset, uint64_t count, bool* locked) override {
        *locked = false;
        if (count == 0) return FileStatus::FromErrno(ERROR_INVALID_PARAMETER);
        OVERLAPPED o = At(offset);
        if (!LockFileEx(FHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(count),
                        static_cast<DWORD>(count >> 32), &o)) {
            const DWORD error = GetLastError();
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return FileStatus::Ok();  // held elsewhere
            return FileStatus::FromErrno(static_cast<int>(error));
        }
        *locked = true;
        return FileStatus::Ok();
    }

    FileStatus Unlock(uint64_t offset, uint64_t count) override {
        OVERLAPPED o = At(offset);
        if (!UnlockFileEx(FHandle, 0, static_cast<DWORD>(count), static_cast<DWORD>(count >> 32), &o))
            return LastError();
        return FileStatus::Ok();
    }

private:
    HANDLE FHandle;
    bool FWritable;
};

DWORD ShareFlags(unsigned share) {
    DWORD flags = 0;
    if (share & kShareRead) flags |= FILE_SHARE_READ;
    if (share & kShareWrite) flags |= FILE_SHARE_WRITE;
    return flags;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WideOf(path).c_str()); }

FileStatus OpenHandle(const std::string& path, DWORD access, unsigned share, DWORD disposition, DWORD flags,
                      bool writable, std::unique_ptr<RandomAccessFile>* file) {
    file->reset();
    const HANDLE h = CreateFileW(WideOf(path).c_str(), access, ShareFlags(share), nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<WindowsFile>(h, writable);
    return FileStatus::Ok();
}

class WindowsFileSystem final : public FileSystem {
public:
    FileStatus Open(const std::string& path, FileAccess access, unsigned share,
                    std::unique_ptr<RandomAccessFile>* file) override {
        const bool wantsWrite = access == FileAccess::ReadWrite;
        if (wantsWrite && IsReadOnly(path)) return FileStatus::FromErrno(ERROR_ACCESS_DENIED);
        return OpenHandle(path, wantsWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, share, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, wantsWrite, file);
    }

    FileStatus Create(const std::string& path, unsigned share, std::unique_ptr<RandomAccessFile>* file) override {
        // CREATE_ALWAYS empties an existing file only once the share modes
        // admitted this handle, and refuses a read-only one (asked first:
        // an administrator's handle, and wine's for root, would not be).
        if (IsReadOnly(path)) return FileStatus::FromErrno(ERROR_ACCESS_DENIED);
        return OpenHandle(path, GENERIC_READ | GENERIC_WRITE, share, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, true, file);
    }

    FileStatus Delete(const std::string& path) override {
        if (!DeleteFileW(WideOf(path).c_str())) return LastError();
        return FileStatus::Ok();
    }

    FileStatus Rename(const std::string& oldPath, const std::string& newPath) override {
        // No MOVEFILE_REPLACE_EXISTING: an existing newPath is refused.
        if (!MoveFileExW(WideOf(oldPath).c_str(), WideOf(newPath).c_str(), 0)) return LastError();
        return FileStatus::Ok();
    }

    bool Exists(const std::string& path) override { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

    bool IsReadOnly(const std::string& path) override {
        const DWORD attributes = AttributesOf(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    }

    FileStatus SetReadOnly(const std::string& path, bool readOnly) override {
        const DWORD attributes = AttributesOf(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
        const DWORD changed = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
        if (!SetFileAttributesW(WideOf(path).c_str(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed)) return LastError();
        return FileStatus::Ok();
    }
};

}  // namespace

FileStatus CreateTemporaryFile(const std::string& prefix, std::unique_ptr<RandomAccessFile>* file, std::string* name) {
    file->reset();
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return LastError();
    wchar_t path[MAX_PATH + 1];
    // Makes the file (empty) under a name of its own: prefix, four hex digits, ".tmp".
    if (GetTempFileNameW(folder, WideOf(prefix).c_str(), 0, path) == 0) return LastError();
    *name = Utf8OfWide(path);
    const HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const FileStatus st = LastError();
        DeleteFileW(path);
        return st;
    }
    *file = std::make_unique<WindowsFile>(h, true);
    return FileStatus::Ok();
}

bool IsSameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
        // No access asked: the identity of a file anybody holds is readable.
        const HANDLE h = CreateFileW(WideOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, info) != 0;
        CloseHandle(h);
        return ok;
    };
    return identify(a, &ia) && identify(b, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

FileSystem& OperatingSystemFileSystem() {
    static WindowsFileSystem fileSystem;
    return fileSystem;
}

}  // namespace platform
