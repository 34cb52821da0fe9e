#pragma once
// A file that could not grow, told the same way wherever it happens.
//
// A write that finds no room fails with one of three operating-system
// errors, whatever layer (the engine, SQLite, a copy) made it: the disk is
// full (ENOSPC; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL), the user's disk
// quota is used up (EDQUOT; ERROR_DISK_QUOTA_EXCEEDED), or the file has
// reached the largest size this process may write (EFBIG: a file-system
// limit, or a `ulimit -f`, whose SIGXFSZ the programs ignore;
// ERROR_FILE_TOO_LARGE).
//
// Which number is which is each platform's (OsErrorPosix.cpp,
// OsErrorWindows.cpp); the words are DiskFull.cpp's.

#include <string>

namespace platform {

enum class NoRoomCause { None, DiskFull, QuotaUsedUp, FileTooLarge };

// Which of the three an error number is; None for any other.
NoRoomCause NoRoomCauseOf(int osError);

// True for the three.
inline bool IsNoRoomError(int osError) { return NoRoomCauseOf(osError) != NoRoomCause::None; }

// The cause in words, then the system's own text for the error number:
// "the disk is full (No space left on device)", "the disk quota is used up
// (Disk quota exceeded)", "the file has reached the largest size allowed
// (File too large)". For another number, the system's text alone.
std::string NoRoomText(int osError);

}  // namespace platform
