#pragma once
// Keeping a password out of places it would outlive the process.
//
// A password typed or read from a file lives in memory while a database is
// open. Two leaks are closed here: a core dump (which would write the whole
// heap, password and decrypted pages included, to disk) and copies left in
// freed memory, which a later dump or a reader of the heap would find.

#include <string>

namespace platform {

// From now on the process writes no core dump and cannot be attached to by
// other processes of the user (PR_SET_DUMPABLE 0, RLIMIT_CORE 0). Called
// once a password is held; it stays so until the process ends.
void ForbidCoreDumps();

// Overwrites every byte the string's buffer holds (its capacity, not only
// its length) in a way the compiler may not drop, then empties it.
void WipeSecret(std::string& secret);
void WipeSecret(std::u16string& secret);

}  // namespace platform
