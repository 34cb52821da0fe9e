#pragma once
// A database password kept in a file (the command line's --password-file):
// the file's first line, without its line break. The password is never
// taken from the command line itself, where other users could read it.

#include <string>

namespace platform {

// Reads the password from the file at `path`. A missing or unreadable file
// raises std::runtime_error naming the file (never the password). Bytes
// after the first line break are ignored; a "\r\n" break is one break.
std::string ReadPasswordFile(const std::string& path);

}  // namespace platform
