#pragma once
// TNEVDatabaseFile: the database file as the engine sees it, positional
// reads and writes with 64-bit offsets and one-byte operating-system locks,
// on top of the platform file interface.
//
// Every operation but the two opens needs an open file (else 30376), the
// opens a closed one (else 30377). Failures raise ENEVException with the
// caller's native error code (reads and writes) or the file layer's own,
// and always name the file and carry the platform's error code and text.
//
// Reopen rule: a platform call that fails is tried once more after
// ReopenDatabaseFile, which keeps a handle that still answers its size and
// otherwise closes it and opens the file again (same name, access and
// sharing; up to 3 attempts 1 second apart). Only the second failure is
// reported. A failed read is also retried once at once before that.
//
// Lock calls answer their real result: a lock that failed is reported as
// not obtained, so the caller's retries and its "Database is locked" error
// apply. A failure that looks like a broken handle sets WasCriticalError;
// the next reopen clears it.
//
// Not thread-safe: callers serialise (the database data lock).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"

enum TNEVAccessMode : uint8_t { amReadOnly = 0, amReadWrite = 1 };
enum TNEVShareMode : uint8_t { smExclusive = 0, smShareDenyNone = 1, smShareDenyWrite = 2 };

class TNEVDatabaseFile {
public:
    explicit TNEVDatabaseFile(platform::FileSystem& fileSystem = platform::FileSystem::Default());
    ~TNEVDatabaseFile();
    TNEVDatabaseFile(const TNEVDatabaseFile&) = delete;
    TNEVDatabaseFile& operator=(const TNEVDatabaseFile&) = delete;

    // Creates the file for reading and writing, unshared; an existing file
    // of that name is emptied (its read-only attribute cleared first), never
    // deleted and made anew, and a link there is refused.
    void CreateAndOpenFile(const std::string& fileName);
    void OpenFile(const std::string& fileName, TNEVAccessMode accessMode, TNEVShareMode shareMode);
    // Closes the handle (never fails: the file is marked closed in any case).
    void CloseFile();

    // Reads `count` bytes at `position`; a failure, or fewer bytes than
    // asked (the file ends first), raises `errorCode`.
    void ReadBuffer(void* buffer, int64_t count, int64_t position, int32_t errorCode);
    // The non-raising read: false when the read call fails. The end of the
    // file is not a failure; `*bytesRead` (when given) tells how many bytes
    // arrived, and the rest of the buffer is left as it was.
    bool ReadBuffer(void* buffer, int64_t count, int64_t position, int64_t* bytesRead = nullptr);
    // Writes `count` bytes at `position`; a failure or a short write raises `errorCode`.
    void WriteBuffer(const void* buffer, int64_t count, int64_t position, int32_t errorCode);
    void FlushFileBuffers();

    bool LockByte(int64_t offset, int64_t count = 1);
    bool UnlockByte(int64_t offset, int64_t count = 1);
    // True when another holder has a byte of the range (tested by locking
    // and unlocking it again).
    bool IsByteLocked(int64_t offset) { return IsRegionLocked(offset, 1); }
    bool IsRegionLocked(int64_t offset, int64_t count);

    int64_t GetSize();
    void SetSize(int64_t size);
    int64_t GetPosition();
    void SetPosition(int64_t position);

    // Plain file operations on other files (delete needs this object closed).
    void DeleteFile(const std::string& fileName);

    // Finds the database header: position 0 first, then every position of
    // the file in overlapping 10000-byte windows. False when none passes.
    bool FindSignature(int64_t& offset);

    const std::string& FileName() const { return FFileName; }
    bool IsOpened() const { return FIsOpened; }
    bool IsWritable() const { return FIsOpened && FAccessMode == amReadWrite; }
    // Kept without a caller, these two: the modes the file was opened with (IsWritable() is what the engine asks).
    TNEVAccessMode AccessMode() const { return FAccessMode; }
    TNEVShareMode ShareMode() const { return FShareMode; }
    bool WasCriticalError() const { return FWasCriticalError; }
    platform::FileSystem& FileSystem() const { return FFileSystem; }

    // Share flags of a share mode.
    static unsigned PlatformShare(TNEVShareMode shareMode);

private:
    void CheckOpened(const char* operation) const;
    void CheckClosed(const char* operation) const;
    bool ReopenDatabaseFile();
    platform::FileStatus RawRead(void* buffer, int64_t count, int64_t position, int64_t* bytesRead);
    platform::FileStatus RawWrite(const void* buffer, int64_t count, int64_t position, int64_t* written);
    platform::FileStatus RawLock(int64_t offset, int64_t count, bool* locked);
    int64_t SizeForMessage();
    [[noreturn]] void RaiseReadError(int32_t errorCode, int64_t position, int64_t count,
                                     const platform::FileStatus& status);
    void NoteLockFailure(const platform::FileStatus& status);

    platform::FileSystem& FFileSystem;
    std::string FFileName;
    TNEVAccessMode FAccessMode = amReadOnly;
    TNEVShareMode FShareMode = smExclusive;
    std::unique_ptr<platform::RandomAccessFile> FHandle;
    bool FIsOpened = false;
    bool FWasCriticalError = false;
    int64_t FPosition = 0;
};
