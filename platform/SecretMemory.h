#pragma once
// Keeping a password out of places it would outlive the process.
//
// A password typed or read from a file lives in memory while a database is
// open. Two leaks are closed here: a core dump (which would write the whole
// heap, password and decrypted pages included, to disk) and copies left in
// freed memory, which a later dump or a reader of the heap would find.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// From now on the process writes no core dump and cannot be attached to by
// other processes of the user (PR_SET_DUMPABLE 0, RLIMIT_CORE 0). Called
// once a password is held; it stays so until the process ends.
void ForbidCoreDumps();

// Overwrites every byte the string's buffer holds (its capacity, not only
// its length) in a way the compiler may not drop, then empties it.
void WipeSecret(std::string& secret);
void WipeSecret(std::u16string& secret);

// The capacity a secret's string is given before its first byte: far above
// the short-string buffer inside the string object, so that the text lives
// on the heap and a move hands the buffer over instead of copying the bytes
// and leaving them behind in the object moved from.
inline constexpr size_t kSecretCapacity = 256;

// Appends `more` to `secret`. When the buffer is too small, or is still the
// string's inline one, the text moves to a heap buffer of at least
// kSecretCapacity and twice what it needs, and the old buffer is wiped
// first: growing leaves no copy behind (std::string's own growth frees the
// old buffer as it is). `more` is the caller's to wipe.
void AppendSecret(std::string& secret, std::string_view more);

// `from`'s text becomes `to`'s (on the heap, as AppendSecret puts it) and
// `from` is wiped.
void MoveSecret(std::string& from, std::string& to);

}  // namespace platform
