#pragma once
// Where the command line takes a database password from: a file named by
// --password-file (its first line, without the line break) or the
// terminal, never the command line itself, where other users could read it.

#include <optional>
#include <string>

namespace platform {

// Reads the password from the file at `path`. A missing or unreadable file
// raises std::runtime_error naming the file (never the password). Bytes
// after the first line break are ignored; a "\r\n" break is one break.
std::string ReadPasswordFile(const std::string& path);

// Asks for a password on a terminal with echo switched off while it is
// typed (the line break is still shown): `prompt` is written to the
// terminal, one line is read from it, and the terminal's settings are put
// back. `terminalFd` -1 means the process's controlling terminal
// (/dev/tty). nullopt when there is no terminal, input ended before any
// byte was typed, or a caught signal interrupted the reading (a stop).
std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt, int terminalFd = -1);

}  // namespace platform
