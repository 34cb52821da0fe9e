#pragma once
// The file operations that make a finished result durable and put it in
// place in one step, and the check that no other program has a file open.
//
// A result is written under a name of its own beside its final name, then
// FlushToDisk makes its bytes durable, and ReplaceDurably renames it over
// the final name and makes the rename durable. A reader of the final name
// thus sees either the old file or the whole new one, never a part.

#include <string>

#include "platform/File.h"

namespace platform {

// Creates `path` as a new empty file; refuses (EEXIST) when anything is
// there, so a reserved name never replaces a file.
FileStatus CreateNewFile(const std::string& path);

// Copies the file `from` into `to`, a new file (EEXIST when anything is
// there) with `from`'s permission bits, and flushes it to the disk. The
// status is that of the first call that failed, with its own error number
// (a write that finds no room: ENOSPC or EFBIG); a copy that failed is
// removed again.
FileStatus CopyToNewFile(const std::string& from, const std::string& to);

// fsync of the file at `path`. A failure is reported, never retried: after
// a failed fsync the kernel may have dropped the data, and a second call
// could report success for bytes that never reached the disk.
FileStatus FlushToDisk(const std::string& path);

// Renames `from` over `to` in one step (replacing a file there), then
// flushes the folder so that the rename itself survives a power loss.
FileStatus ReplaceDurably(const std::string& from, const std::string& to);

// Gives `path` the permission bits of the file `existing` (the one it is
// about to replace), so a replacement keeps who may read and write it.
// Nothing to do, and no failure, when nothing is at `existing`.
FileStatus TakePermissionsOf(const std::string& existing, const std::string& path);

// Takes from `path` every permission bit that the file `model` lacks, so
// that whoever may not read `model` may not read `path` either.
FileStatus NarrowPermissionsTo(const std::string& model, const std::string& path);

// The file a replacement of `path` must replace: `path` itself, or when
// `path` is a symbolic link the file it leads to (through every link of a
// chain; a link to nothing leads to the name it holds), so the link stays
// and its target is replaced.
std::string ReplacedFileOf(const std::string& path);

// Whether another handle or program holds `path` open in a way a
// replacement would break: a handle of this platform's file layer (the
// desktop engine's files) or a lock of an SQLite connection. A file
// nobody has open, or that does not exist, is not in use.
bool IsFileInUse(const std::string& path);

}  // namespace platform
