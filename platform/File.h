#pragma once
// The positional file interface the engine expects of its platform: 64-bit
// offsets, access and share modes, length changes, flush, delete, rename and
// non-blocking byte-range locks.
//
// Everything the engine does to a file goes through FileSystem and
// RandomAccessFile, so that a test can put a FaultInjectionFileSystem
// (tests/support/FileFaultInjection.h) in between and make the nth read, write, flush or
// lock fail or come up short.
//
// Semantics (those of the desktop platform the file format comes from):
//
// * Share modes. Every open names what other handles may do meanwhile
//   (kShareRead, kShareWrite). An open is refused with a sharing violation
//   when it asks for an access that an existing handle does not share, or
//   denies an access that an existing handle has. This holds between
//   processes and between two handles of one process alike.
// * Byte-range locks are exclusive, non-blocking and belong to the handle:
//   two handles exclude each other even inside one process. A handle
//   refuses to lock a range that overlaps one it already holds (the answer
//   is "not locked", as for any other holder), and unlocking succeeds only
//   for a range exactly as it was locked.
// * Read-only attribute: a file with no write permission bits. It cannot be
//   opened for writing, whoever the caller is.
// * Links: Create never follows a symbolic link at the name it creates (it
//   is refused), so an empty file is never made through a link into a file
//   elsewhere. Open follows links: a user may name a linked file.
// * Held names (HeldFile.h): FileSystem::Default() reaches a name that a
//   HeldFile of this process holds through that file, never through the
//   name: Open and Create give handles on the held file (Create empties
//   it), Exists is true, IsReadOnly false, and Delete and Rename refuse it
//   (EBUSY), since only its holder removes or renames it.
//
// Every failure carries the operating system's error code and text.
//
// Thread safety: a RandomAccessFile may be used by one thread at a time;
// the default FileSystem may be used by any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Result of a platform file call: code 0 is success; otherwise the
// operating system's error number and its text.
// Never dropped unread: a write or flush whose failure goes unseen loses data.
struct [[nodiscard]] FileStatus {
    int code = 0;
    std::string message;

    bool ok() const { return code == 0; }
    static FileStatus Ok() { return {}; }
    // The status of an errno value, with the system's text for it.
    static FileStatus FromErrno(int errorNumber);
    static FileStatus Error(int errorNumber, std::string text) { return {errorNumber, std::move(text)}; }
};

enum class FileAccess { ReadOnly, ReadWrite };

// What other handles may do while this one is open (bit set).
enum FileShare : unsigned {
    kShareNone = 0,
    kShareRead = 1,
    kShareWrite = 2,
    kShareReadWrite = kShareRead | kShareWrite,
};

class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;

    // Reads up to `count` bytes at `offset`. Reaching the end of the file is
    // not an error: `*bytesRead` tells how many bytes arrived.
    virtual FileStatus ReadAt(uint64_t offset, void* buffer, size_t count, size_t* bytesRead) = 0;
    // Writes `count` bytes at `offset` (the file grows when that is past its
    // end); `*bytesWritten` tells how many were written.
    virtual FileStatus WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* bytesWritten) = 0;
    virtual FileStatus GetSize(uint64_t* size) = 0;
    // Moves the end of the file (truncates or extends with zeros).
    virtual FileStatus SetSize(uint64_t size) = 0;
    // Forces written data to the storage device.
    virtual FileStatus Flush() = 0;
    // Non-blocking exclusive lock of `count` bytes at `offset`. `*locked`
    // is false when another handle (or this one) holds a byte of the range.
    virtual FileStatus TryLock(uint64_t offset, uint64_t count, bool* locked) = 0;
    // Releases a range exactly as it was locked by this handle.
    virtual FileStatus Unlock(uint64_t offset, uint64_t count) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing file.
    virtual FileStatus Open(const std::string& path, FileAccess access, unsigned share,
                            std::unique_ptr<RandomAccessFile>* file) = 0;
    // Creates a file for reading and writing, or empties an existing one
    // (which must then not be open in a conflicting mode); a symbolic link
    // at the name is refused, never followed.
    virtual FileStatus Create(const std::string& path, unsigned share, std::unique_ptr<RandomAccessFile>* file) = 0;
    virtual FileStatus Delete(const std::string& path) = 0;
    // Renames a file; refuses when `newPath` exists.
    virtual FileStatus Rename(const std::string& oldPath, const std::string& newPath) = 0;
    virtual bool Exists(const std::string& path) = 0;
    // True when the file has the read-only attribute (no write permission bits).
    virtual bool IsReadOnly(const std::string& path) = 0;
    // Sets or clears the read-only attribute.
    virtual FileStatus SetReadOnly(const std::string& path, bool readOnly) = 0;

    // The operating system's file system, with the process's held names
    // (above); defined once for every platform (HeldFile.cpp).
    static FileSystem& Default();
};

// The operating system's file system as it is, without held names: what
// each platform's file (FilePosix.cpp, FileWindows.cpp) defines, and what
// FileSystem::Default() and the held files themselves are built on.
FileSystem& OperatingSystemFileSystem();

// Error number of a sharing violation (an open refused by share modes):
// EBUSY on Linux, ERROR_SHARING_VIOLATION on Windows.
extern const int kSharingViolation;

}  // namespace platform
