#pragma once
// The part of reading a password file that is the same on every platform:
// the first line of what the file gives, gathered in secret memory, and the
// message that names a file that cannot be read. PasswordFilePosix.cpp and
// PasswordFileWindows.cpp supply the reading.

#include <functional>
#include <string>

namespace platform {

// Reads up to `size` bytes into `buffer`: how many arrived (0 at the end),
// or -1 with `*osError` set.
using PasswordFileRead = std::function<long(char* buffer, size_t size, int* osError)>;

// The first line `read` gives (without its "\n" or "\r\n"). The buffer the
// pieces pass through is wiped afterwards; a failed read wipes what was read
// and raises std::runtime_error naming `path` (never the password).
std::string ReadPasswordLine(const std::string& path, const PasswordFileRead& read);

// Said about a file of the user's, so in Russian like the rest of such texts.
std::string CannotReadPasswordFile(const std::string& path, int osError);

}  // namespace platform
