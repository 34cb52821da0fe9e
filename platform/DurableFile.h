#pragma once
// The file operations around a result put in place (HeldFile.h makes and
// moves the result itself): the file a replacement replaces, the bits it
// takes from it, a kept copy, and the check that no other program has a
// file open.

#include <string>

#include "platform/File.h"
#include "platform/HeldFile.h"

namespace platform {

// Copies the file `from` into `to`, a new file created as a HeldFile (EEXIST
// when anything is at the name, a link included) with `from`'s permission
// bits from its first byte, and flushes it to the disk. The status is that
// of the first call that failed, with its own error number (a write that
// finds no room: ENOSPC or EFBIG); a copy that failed is removed again.
// `copied`, when given, receives the copy's identity, by which it can be
// removed later under check (RemoveLeftover).
FileStatus CopyToNewFile(const std::string& from, const std::string& to, FileIdentity* copied = nullptr);

// The permission bits (0777 at most) of the file `path` leads to.
FileStatus PermissionBitsOf(const std::string& path, unsigned* bits);

// A symbolic link that another user put in a shared folder (kForeignLink).
inline constexpr int kForeignLink = -3;

// The file a replacement of `path` must replace: `path` itself, or when
// `path` is a symbolic link the file it leads to (through every link of a
// chain; a link to nothing leads to the name it holds), so the link stays
// and its target is replaced. A link in a sticky folder that others may
// write (/tmp, a group's folder) is followed only when it belongs to this
// user or to the folder's owner, as the kernel's protected_symlinks rule
// has it: another user's link there is refused (kForeignLink), or its
// planter could have a replacement written over any file this user may
// write.
FileStatus ReplacedFileOf(const std::string& path, std::string* file);

// Whether another handle or program holds `path` open in a way a
// replacement would break: a handle of this platform's file layer (the
// desktop engine's files) or a lock of an SQLite connection. A file
// nobody has open, or that does not exist, is not in use.
bool IsFileInUse(const std::string& path);

// Whether another handle or program may be changing `path`: a handle of
// this platform's file layer open for writing, or an SQLite connection
// holding a write lock. Other readers do not count: a file only read may be
// read at the same time.
bool IsFileBeingWritten(const std::string& path);

}  // namespace platform
