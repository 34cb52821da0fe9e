#pragma once
// Files the programs create for themselves (a conversion's partial result,
// a repair's new file and its backup, an empty database on its way into
// place, the journal beside a partial mobile file), and the claim by which
// a second job sees that one of them is being written.
//
// Semantics, which every platform's implementation keeps:
//
//  1. Created once, exclusively. CreateNew makes the file at a name where
//     nothing is: any entry there, a symbolic link included (even one that
//     leads nowhere), refuses it with EEXIST, and no link is ever followed.
//     The permission bits are fixed when the file is created, before its
//     first byte: the bits asked for, narrowed by the process's umask (where
//     the platform has access lists instead, by what the folder gives new
//     files), never wider. Only the owner's own read and write are added
//     until PutInPlaceOf, which takes them away again when the bits asked
//     for lack them (so that a read-only result can be written by its
//     writer, and by nobody else).
//  2. Held. The handle that created the file stays open until the HeldFile
//     goes, and everything done to the file goes through it: OpenHandle
//     gives further handles on the same file, LibraryPath a name under
//     which a library that opens files by name reaches this file and no
//     other. The name in the folder is never looked up again to reach the
//     file, so a program that swaps it for a link or a file of its own
//     changes nothing the holder writes or reads.
//  3. Claimed. From the moment the name exists, ProbeName of it answers
//     Claimed, with the holder's process id, for as long as the HeldFile
//     lives; a process that dies releases its claims. No two HeldFiles (of
//     one process or of two) hold a claim on one file: of two jobs that
//     create one name at once, exactly one gets it and the other sees it
//     claimed.
//  4. Put in place under check. PutInPlaceOf renames the file over another
//     name in its folder only while its own name still leads to the file
//     held, checks afterwards that the new name does, and flushes the
//     folder so that the rename survives a power loss.
//  5. Removed under check. Remove takes the name away only while it leads
//     to the file held (and its companions' names likewise). Nothing is
//     removed when a HeldFile goes: a partial result stays where the user
//     can see it, unclaimed (a "leftover").
//  6. Known by name within the process. While it lives, FileSystem::
//     Default() (File.h) and the SQLite layer (mobile/HeldFileVfs.h) reach
//     a name this process holds through the held file (Find), never
//     through the name, and refuse to delete or rename it.
//  7. Companions. A held file's companions (the journal SQLite keeps beside
//     a database, named "<name>-journal") are held files of their own,
//     created by CreateCompanion in the same folder under the same rules,
//     with the main file's permission bits, and owned by it.
//
// The folder is the one the name's folder was when the file was created: a
// folder renamed or replaced meanwhile does not move the file's later
// operations elsewhere.
//
// Errors carry the operating system's code, except the two below, which
// this layer gives itself (with an English text; callers that talk to a
// person word them in the person's language).
//
// Thread safety: a HeldFile is used by one thread at a time; Find,
// FindByLibraryPath, ProbeName and RemoveLeftover may be called from any.
//
// One file per platform: HeldFile.cpp (the process's list of held names,
// companions, FileSystem::Default) is every platform's; the platform's own
// file defines CreateAt, CloseHandles, LibraryPath, OpenHandle,
// Identity, Empty, SpaceUsed, FreeSpaceBeside, Flush, PutInPlaceOf, Remove,
// CompanionExists, ProbeName and RemoveLeftover. HeldFilePosix.cpp is
// Linux's (openat with O_EXCL|O_NOFOLLOW, open-file-description locks,
// renameat in the held folder). On Windows the same points read: created
// with CREATE_NEW (which never follows a reparse point at the name when
// FILE_FLAG_OPEN_REPARSE_POINT is given), shared for reading and writing
// but not deleting, so that nobody renames or replaces it while it is held
// (which makes its own name the LibraryPath); claimed with LockFileEx at
// kClaimOffset and kHolderOffset; put in place with SetFileInformationByHandle
// (FileRenameInfo, replacing) on the held handle itself.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ErrorKind.h"
#include "platform/File.h"

namespace platform {

// The name no longer leads to the file held: another program renamed or
// removed it, or put something else there. (Negative: no operating
// system's number.)
inline constexpr int kNameNoLongerHeld = -2;
// The file is claimed by another HeldFile (a running job): the number of a
// sharing violation (kSharingViolation, File.h), so that its kind is Locked
// (ErrorKind.h).
extern const int kClaimedElsewhere;

// Where a claim lies in a held file, as byte-range locks far beyond any
// byte a file reaches (and clear of the share markers of FilePosix.cpp at
// 2^62 .. 2^62 + 3, the engine's locks in the header area and SQLite's at
// 2^30): an exclusive lock of kClaimOffset is the claim; one of
// kHolderOffset + the holder's process id tells who holds it, since a probe
// learns the offset of a lock it meets but not always its owner.
inline constexpr uint64_t kClaimOffset = (uint64_t(1) << 62) + 64;
inline constexpr uint64_t kHolderOffset = (uint64_t(1) << 62) + (uint64_t(1) << 32);
inline constexpr uint64_t kHolderRange = uint64_t(1) << 31;  // process ids are below 2^31

// One file, not one name: equal for two names of the same file.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Who holds a claim.
struct ClaimHolder {
    int64_t processId = 0;    // 0 when it cannot be told
    std::string commandLine;  // the holder's program and arguments; empty when they cannot be read
};

// A file a running job holds, met by a job that wanted to make it: kind
// Locked. Path() is the file, Holder() the job that holds it.
class FileClaimedError : public KindedError {
public:
    FileClaimedError(const std::string& message, std::string path, ClaimHolder holder)
        : KindedError(message, ErrorKind::Locked, kClaimedElsewhere), path_(std::move(path)), holder_(std::move(holder)) {}
    const std::string& Path() const { return path_; }
    const ClaimHolder& Holder() const { return holder_; }

private:
    std::string path_;
    ClaimHolder holder_;
};

// What lies at a name that a job would create.
struct NameProbe {
    enum class State {
        Free,        // nothing
        Claimed,     // a file a running job holds (`holder`)
        Leftover,    // a regular file of this user that no job holds: left by a job that ended
        Link,        // a symbolic link (never followed)
        NotAFile,    // a folder, a device, a pipe, a socket
        OtherOwner,  // a regular file of another user, not known to be held
        Unknown,     // the probe itself failed (`error`)
    };
    State state = State::Free;
    FileIdentity identity;  // Claimed, Leftover, OtherOwner
    uint64_t spaceUsed = 0;  // Leftover: the bytes of disk its removal frees
    ClaimHolder holder;      // Claimed
    FileStatus error;        // Unknown
};

// What is at `path` now (one look: it may change the moment after).
NameProbe ProbeName(const std::string& path);

// Removes the leftover `identity` at `path`. It is claimed first, so a job
// that holds it, or takes it meanwhile, keeps it (kClaimedElsewhere); the
// name is taken away only while it leads to that file (kNameNoLongerHeld
// when it leads elsewhere, ENOENT when to nothing).
FileStatus RemoveLeftover(const std::string& path, const FileIdentity& identity);

class HeldFile {
public:
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Creates, holds and claims a new file at `path` (points 1 to 3) with
    // the permission bits `mode` (0777 at most, narrowed by the umask).
    // EEXIST when anything is at the name, also when a job that created it
    // at the same moment claimed it first; ENOENT when the folder is missing.
    static FileStatus CreateNew(const std::string& path, unsigned mode, std::unique_ptr<HeldFile>* file);

    // The held file of this process named `path` (compared as an absolute,
    // lexically normal path), or of which `name` is the LibraryPath; null
    // when none.
    static HeldFile* Find(const std::string& path);
    static HeldFile* FindByLibraryPath(const std::string& name);

    // The name it was created under (its destination's once put in place).
    const std::string& Path() const { return path_; }
    // A name by which a library that opens files by name opens this file
    // (and nothing else) while it is held. POSIX: "/proc/self/fd/N", a link
    // to the held descriptor, which a library must follow (the SQLite layer
    // lets SQLite's open follow it for such names only). Windows: the name
    // itself, which the held handle keeps from being renamed or deleted.
    std::string LibraryPath() const;
    // Another handle on the file, with its own share mode and locks (File.h).
    FileStatus OpenHandle(FileAccess access, unsigned share, std::unique_ptr<RandomAccessFile>* handle) const;
    FileIdentity Identity() const;

    // Cuts the file to no bytes (creating a database in it anew).
    FileStatus Empty();
    // The bytes of disk the file takes (what removing it frees).
    FileStatus SpaceUsed(uint64_t* bytes) const;
    // The bytes this process may still write on the file's disk.
    FileStatus FreeSpaceBeside(uint64_t* bytes) const;
    // Forces the file's bytes to the storage device. A failure is reported,
    // never retried: the kernel may have dropped the data already.
    FileStatus Flush();
    // Point 4: renames the file over `path`, which must name a file in the
    // same folder, giving it the permission bits asked for at creation.
    FileStatus PutInPlaceOf(const std::string& path);
    // Point 5: the companions first, then the file itself.
    FileStatus Remove();

    // Point 7: creates the companion "<name><suffix>". EEXIST when anything
    // is at its name (a journal nobody knows is never taken for one).
    FileStatus CreateCompanion(const std::string& suffix, HeldFile** companion);
    // The companion made by CreateCompanion and not removed since; null when none.
    HeldFile* Companion(const std::string& suffix) const;
    // Removes the companion (its name, under point 5) and forgets it.
    FileStatus RemoveCompanion(const std::string& suffix);
    // Whether anything lies at the companion's name (one this file did not
    // create included).
    bool CompanionExists(const std::string& suffix) const;
    // The name of the last companion CreateCompanion could not make because
    // something was in its place (EEXIST); empty when none.
    const std::string& RefusedCompanion() const { return refusedCompanion_; }

private:
    // The platform's descriptors of the file and its folder: defined, made
    // and closed by its implementation.
    struct Handles;
    struct CloseHandles {
        void operator()(Handles* handles) const;
    };
    using HandlesPtr = std::unique_ptr<Handles, CloseHandles>;
    HeldFile(std::string path, HandlesPtr handles, unsigned mode);

    // Each platform's file defines this: creates and claims `path` (in the
    // folder of `folder` when given, else in the folder its name says).
    static FileStatus CreateAt(const Handles* folder, const std::string& path, unsigned mode, HandlesPtr* handles);

    void Register();
    void Unregister();

    std::string path_;
    HandlesPtr handles_;
    unsigned mode_;  // the permission bits asked for
    bool registered_ = false;
    std::map<std::string, std::unique_ptr<HeldFile>> companions_;  // by suffix
    std::string refusedCompanion_;
};

}  // namespace platform
