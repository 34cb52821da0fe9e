#include "engine/storage/DatabaseFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "engine/storage/DiskFormat.h"
#include "platform/OsError.h"
#include "platform/SystemInfo.h"

namespace {

// Reopening a handle that no longer answers: attempts and their spacing.
constexpr int kReopenAttempts = 3;
// The wait falls between attempts only, so a reopen that fails three times sleeps 2 x 1000 ms, and
// the calling thread is blocked meanwhile.
constexpr uint32_t kReopenDelayMS = 1000;

// Windows of the header search: 10000 bytes, each starting 16 bytes before
// the end of the previous one. Two bytes are read beyond each window so that
// the size field after a magic at the window's end can be tested too.
constexpr int64_t kSignatureWindow = 10000;
// With 10000 and 16 the windows start at 0, 9984, 19968 and so on.
constexpr int64_t kSignatureOverlap = 16;
constexpr int64_t kSignatureTestSize = 18;  // magic + HeaderSize
constexpr int64_t kFirstHeaderReadSize = 92;

// The caller must have 18 readable bytes at p. The size field after the magic is compared as well,
// so the magic bytes alone occurring in other data are not taken for a header. The size is copied
// with memcpy because the search calls this at odd addresses too.
bool IsHeaderAt(const uint8_t* p) {
    if (std::memcmp(p, kNEVDatabaseSignature, sizeof kNEVDatabaseSignature) != 0) return false;
    int16_t size;
    std::memcpy(&size, p + 16, sizeof size);
    return size == kNEVDBHeaderSize;
}

platform::FileStatus ShortTransfer(bool reading) {
    return reading ? platform::FileStatus::Error(platform::kOsErrorEndOfFile, "Reached the end of the file before all bytes were read")
                   : platform::FileStatus::Error(platform::kOsErrorNoSpace, "Fewer bytes were written than asked");
}

}  // namespace

TNEVDatabaseFile::TNEVDatabaseFile(platform::FileSystem& fileSystem) : FFileSystem(fileSystem) {}

TNEVDatabaseFile::~TNEVDatabaseFile() = default;

unsigned TNEVDatabaseFile::PlatformShare(TNEVShareMode shareMode) {
    switch (shareMode) {
        case smExclusive:
            return platform::kShareNone;
        case smShareDenyNone:
            return platform::kShareReadWrite;
        case smShareDenyWrite:
            return platform::kShareRead;
    }
    // Reached only by a value outside the enumeration, for example one cast from an integer.
    NEVRaise(30367, "Unknown Share mode: '%d'", int(shareMode));
}

void TNEVDatabaseFile::CheckOpened(const char* operation) const {
    if (!FIsOpened) NEVRaise(30376, "Cannot perform this operation (%s) on a closed file", operation);
}

void TNEVDatabaseFile::CheckClosed(const char* operation) const {
    if (FIsOpened) NEVRaise(30377, "Cannot perform this operation (%s) on a opened file", operation);
}

void TNEVDatabaseFile::CreateAndOpenFile(const std::string& fileName) {
    CheckClosed("CreateAndOpenFile");
    if (fileName.empty()) NEVRaise(30374, "Cannot create file with blank FileName");
    // An existing file is emptied in place, never deleted and made again
    // under its name: between the two, another program could put a link
    // there for the new file to be written through. (A file a job holds,
    // platform/HeldFile.h, is emptied through its held handle.)
    if (FFileSystem.Exists(fileName) && FFileSystem.IsReadOnly(fileName))
        (void)FFileSystem.SetReadOnly(fileName, false);
    const platform::FileStatus st = FFileSystem.Create(fileName, platform::kShareNone, &FHandle);
    if (!st.ok())
        NEVRaiseOS(st.code, 30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", fileName,
                   st.code, st.message);
    FFileName = fileName;
    FAccessMode = amReadWrite;
    FShareMode = smExclusive;
    FIsOpened = true;
    FWasCriticalError = false;
    FPosition = 0;
}

void TNEVDatabaseFile::OpenFile(const std::string& fileName, TNEVAccessMode accessMode, TNEVShareMode shareMode) {
    CheckClosed("OpenFile");
    if (accessMode != amReadOnly && accessMode != amReadWrite)
        NEVRaise(30366, "Unknown Access mode: '%d'", int(accessMode));
    // Converted before the platform call, so an unknown share mode raises without the file being
    // touched.
    const unsigned share = PlatformShare(shareMode);
    const platform::FileStatus st = FFileSystem.Open(
        fileName, accessMode == amReadWrite ? platform::FileAccess::ReadWrite : platform::FileAccess::ReadOnly, share,
        &FHandle);
    if (!st.ok())
        NEVRaiseOS(st.code, 30364, "Cannot open file:'%s' Error code: %d. ErrorMessage: %s", fileName,
                   st.code, st.message);
    FFileName = fileName;
    FAccessMode = accessMode;
    FShareMode = shareMode;
    FIsOpened = true;
    FWasCriticalError = false;
    FPosition = 0;
}

void TNEVDatabaseFile::CloseFile() {
    CheckOpened("CloseFile");
    // The handle may already be null after a failed reopen; reset accepts that, so such a file can
    // still be closed.
    FHandle.reset();
    FIsOpened = false;
}

// Returns true when FHandle can be used for another try, either because the old handle still
// answers or because a new one was opened. Callers then repeat their platform call once.
bool TNEVDatabaseFile::ReopenDatabaseFile() {
    if (FHandle) {
        uint64_t size = 0;
        // The size query serves as a probe. WasCriticalError is not cleared on this path, only
        // when the file is really opened again.
        if (FHandle->GetSize(&size).ok()) return true;  // still usable: just retry the call
    }
    // The old handle is released before the open, since with an exclusive share mode it could
    // otherwise stand in the way of the new one.
    FHandle.reset();
    const unsigned share = PlatformShare(FShareMode);
    const auto access = FAccessMode == amReadWrite ? platform::FileAccess::ReadWrite : platform::FileAccess::ReadOnly;
    for (int attempt = 1; attempt <= kReopenAttempts; ++attempt) {
        if (FFileSystem.Open(FFileName, access, share, &FHandle).ok()) {
            FWasCriticalError = false;
            return true;
        }
        if (attempt < kReopenAttempts) platform::SleepMilliseconds(kReopenDelayMS);
    }
    return false;  // the file stays open in name; every call fails until a reopen succeeds
}

platform::FileStatus TNEVDatabaseFile::RawRead(void* buffer, int64_t count, int64_t position, int64_t* bytesRead) {
    *bytesRead = 0;
    if (!FHandle) return platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    size_t n = 0;
    const platform::FileStatus st = FHandle->ReadAt(uint64_t(position), buffer, size_t(count), &n);
    *bytesRead = int64_t(n);
    return st;
}

platform::FileStatus TNEVDatabaseFile::RawWrite(const void* buffer, int64_t count, int64_t position,
                                                int64_t* written) {
    *written = 0;
    if (!FHandle) return platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    size_t n = 0;
    platform::FileStatus st = FHandle->WriteAt(uint64_t(position), buffer, size_t(count), &n);
    *written = int64_t(n);
    if (st.ok() && *written != count) st = ShortTransfer(false);
    return st;
}

// Returns -1 when the size cannot be had. It neither raises nor reopens, because it runs while
// another error's message is being built and must not replace that error.
int64_t TNEVDatabaseFile::SizeForMessage() {
    uint64_t size = 0;
    if (!FHandle || !FHandle->GetSize(&size).ok()) return -1;
    return int64_t(size);
}

void TNEVDatabaseFile::RaiseReadError(int32_t errorCode, int64_t position, int64_t count,
                                      const platform::FileStatus& status) {
    ENEVException error(
        errorCode,
        "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
        "ErrorCode:%d. ErrorMessage: %s",
        FFileName, position, count, FPosition, SizeForMessage(), status.code, status.message);
    // A file that ends before the bytes its own structures point to is
    // damaged (cut short), not failing.
    if (status.code == platform::kOsErrorEndOfFile) throw error.WithKind(platform::ErrorKind::Damaged);
    throw error.WithKind(platform::KindOfOSError(status.code), status.code);
}

bool TNEVDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t position, int64_t* bytesRead) {
    CheckOpened("ReadBuffer");
    int64_t n = 0;
    // Negative arguments return before *bytesRead is set, so the count means nothing after this
    // exit.
    if (position < 0 || count < 0) return false;
    platform::FileStatus st = RawRead(buffer, count, position, &n);
    if (!st.ok()) st = RawRead(buffer, count, position, &n);  // once at once
    if (!st.ok() && ReopenDatabaseFile()) st = RawRead(buffer, count, position, &n);
    if (bytesRead) *bytesRead = n;
    if (!st.ok()) return false;
    // Advances by the bytes that arrived: asking for 4000 bytes at 9000 in a 10000-byte file
    // answers true with n = 1000 and leaves the position at 10000.
    FPosition = position + n;
    return true;
}

void TNEVDatabaseFile::ReadBuffer(void* buffer, int64_t count, int64_t position, int32_t errorCode) {
    CheckOpened("ReadBuffer");
    if (position < 0)
        NEVRaise(errorCode, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d", position,
                 FFileName, FPosition, SizeForMessage());
    int64_t n = 0;
    platform::FileStatus st = RawRead(buffer, count, position, &n);
    if (!st.ok()) st = RawRead(buffer, count, position, &n);
    if (!st.ok() && ReopenDatabaseFile()) st = RawRead(buffer, count, position, &n);
    // Tested after the retries, so a short read with an ok status is not repeated. It is raised as
    // ENODATA, which marks the file as damaged.
    if (st.ok() && n != count) st = ShortTransfer(true);
    if (!st.ok()) RaiseReadError(errorCode, position, count, st);
    FPosition = position + n;
}

void TNEVDatabaseFile::WriteBuffer(const void* buffer, int64_t count, int64_t position, int32_t errorCode) {
    CheckOpened("WriteBuffer");
    if (position < 0)
        NEVRaise(errorCode, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d", position,
                 FFileName, FPosition, SizeForMessage());
    int64_t n = 0;
    platform::FileStatus st = RawWrite(buffer, count, position, &n);
    // The retry writes the whole buffer again from the same position, so whatever part the first
    // call stored is simply overwritten.
    if (!st.ok() && ReopenDatabaseFile()) st = RawWrite(buffer, count, position, &n);
    if (!st.ok())
        NEVRaiseOS(st.code, errorCode,
                   "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
                   "ErrorCode:%d. ErrorMessage: %s",
                   FFileName, position, count, FPosition, SizeForMessage(), st.code, st.message);
    FPosition = position + n;
}

void TNEVDatabaseFile::FlushFileBuffers() {
    CheckOpened("FlushFileBuffers");
    platform::FileStatus st = FHandle ? FHandle->Flush() : platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    // A failed flush is never retried: after a failed fsync the kernel may
    // have dropped the dirty pages, so a second call could report success
    // for data that never reached the disk.
    if (!st.ok())
        NEVRaiseOS(st.code, 30379, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                   FFileName, st.code, st.message);
}

void TNEVDatabaseFile::NoteLockFailure(const platform::FileStatus& status) {
    if (platform::IsBrokenHandleError(status.code)) FWasCriticalError = true;
}

platform::FileStatus TNEVDatabaseFile::RawLock(int64_t offset, int64_t count, bool* locked) {
    *locked = false;
    if (!FHandle) return platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    return FHandle->TryLock(uint64_t(offset), uint64_t(count), locked);
}

bool TNEVDatabaseFile::LockByte(int64_t offset, int64_t count) {
    CheckOpened("LockByte");
    if (offset < 0 || count < 1) return false;
    bool locked = false;
    platform::FileStatus st = RawLock(offset, count, &locked);
    if (!st.ok()) {
        // Must come before the reopen, which clears the flag when it opens the file anew. In the
        // other order a recovered handle would stay marked as broken.
        NoteLockFailure(st);
        if (ReopenDatabaseFile()) st = RawLock(offset, count, &locked);
    }
    // A failed call is reported as what it is: the lock was not obtained.
    return st.ok() && locked;
}

bool TNEVDatabaseFile::UnlockByte(int64_t offset, int64_t count) {
    CheckOpened("UnlockByte");
    if (offset < 0 || count < 1 || !FHandle) return false;
    platform::FileStatus st = FHandle->Unlock(uint64_t(offset), uint64_t(count));
    if (!st.ok() && platform::IsBrokenHandleError(st.code)) {
        NoteLockFailure(st);
        // A reopened handle holds no locks any more, so there is nothing
        // left to release; the unlock is still reported as failed.
        ReopenDatabaseFile();
    }
    return st.ok();
}

bool TNEVDatabaseFile::IsRegionLocked(int64_t offset, int64_t count) {
    CheckOpened("IsRegionLocked");
    // Every false from LockByte counts as locked, including a failed call and an invalid range
    // such as a negative offset or a count of 0.
    if (!LockByte(offset, count)) return true;
    UnlockByte(offset, count);
    return false;
}

int64_t TNEVDatabaseFile::GetSize() {
    CheckOpened("GetSize");
    uint64_t size = 0;
    platform::FileStatus st = FHandle ? FHandle->GetSize(&size) : platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    if (!st.ok() && ReopenDatabaseFile()) st = FHandle->GetSize(&size);
    if (!st.ok())
        NEVRaiseOS(st.code, 30371, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                   FFileName, st.code, st.message);
    return int64_t(size);
}

void TNEVDatabaseFile::SetSize(int64_t size) {
    CheckOpened("SetSize");
    platform::FileStatus st = size < 0 ? platform::FileStatus::FromErrno(platform::kOsErrorInvalidArgument)
                              : FHandle ? FHandle->SetSize(uint64_t(size))
                                        : platform::FileStatus::FromErrno(platform::kOsErrorBadHandle);
    if (!st.ok() && size >= 0 && ReopenDatabaseFile()) st = FHandle->SetSize(uint64_t(size));
    if (!st.ok())
        NEVRaiseOS(st.code, 30370, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                   FFileName, size, st.code, st.message);
    if (FPosition > size) FPosition = size;
}

int64_t TNEVDatabaseFile::GetPosition() {
    CheckOpened("GetPosition");
    return FPosition;
}

// No platform call is made, and a position beyond the end of the file is accepted.
void TNEVDatabaseFile::SetPosition(int64_t position) {
    CheckOpened("SetPosition");
    if (position < 0)
        NEVRaise(30372, "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d", position,
                 FFileName, FPosition, SizeForMessage());
    FPosition = position;
}

void TNEVDatabaseFile::DeleteFile(const std::string& fileName) {
    CheckClosed("DeleteFile");
    const platform::FileStatus st = FFileSystem.Delete(fileName);
    if (!st.ok())
        NEVRaiseOS(st.code, 30362, "Cannot delete file: '%s' Error code: %d. ErrorMessage: %s", fileName,
                   st.code, st.message);
}

bool TNEVDatabaseFile::FindSignature(int64_t& offset) {
    CheckOpened("FindSignature");
    // ReadBuffer moves FPosition, so it is saved here and restored after the search, whatever the
    // result.
    const int64_t savedPosition = FPosition;
    // An offset of 0 also stands when nothing is found, so the caller must go by the return value.
    offset = 0;
    bool found = false;
    const int64_t windowSize = kSignatureWindow + 2;
    TNEVMemPtr window = NEVAllocBuffer(uint64_t(windowSize));
    int64_t n = 0;
    if (ReadBuffer(window.get(), kFirstHeaderReadSize, 0, &n) && n >= kSignatureTestSize && IsHeaderAt(window.get())) {
        found = true;
    } else {
        for (int64_t start = 0;; start += kSignatureWindow - kSignatureOverlap) {
            // A read that still fails after its retries ends the search as not found instead of
            // raising.
            if (!ReadBuffer(window.get(), windowSize, start, &n)) break;
            // Positions from the last 16 of this window on are the next window's.
            const int64_t last = std::min(n - kSignatureTestSize, kSignatureWindow - kSignatureOverlap - 1);
            // Tests p = 0 to 9983 in a full window; file position 9984 is p = 0 of the next one,
            // so no position is skipped or tested twice by this loop. The last test reads up to
            // byte 10000 of the 10002 in the buffer. With fewer than 18 bytes read, last is
            // negative and the loop does not run.
            for (int64_t p = 0; p <= last; ++p) {
                if (IsHeaderAt(window.get() + p)) {
                    offset = start + p;
                    found = true;
                    break;
                }
            }
            // A short window is the end of the file and needs no successor: at most 10001 bytes
            // were read, so n - 18 is at most 9983 and this window covered every possible start.
            if (found || n < windowSize) break;
        }
    }
    FPosition = savedPosition;
    return found;
}
