#pragma once
// The program's terminal: whether a stream is one, how wide it is, text
// written to it and a line of answer read from it.
//
// Text inside the program is UTF-8. Where the platforms differ:
//   Linux    a terminal takes UTF-8 bytes (the users' locales are UTF-8);
//            everything is plain stdio.
//   Windows  a console takes UTF-16: text for a console goes out through
//            WriteConsoleW (after whatever the stream held), so Russian shows
//            right in cmd.exe and PowerShell whatever their code page, and an
//            answer typed there is read with ReadConsoleW. Redirected to a
//            file or a pipe, the same text is written as UTF-8 bytes: the
//            form the programs' files and other tools read (a byte-exact
//            dump), and the one the Linux build writes. Colours and cursor
//            moves ("\x1b[K") work once the console's virtual terminal
//            processing is on (PrepareConsole).
//
// Write errors are not raised here: as with fprintf, a failed write leaves
// the stream's error flag set (OutputWrite.h raises them).

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Once, at the start of a console program: on Windows, virtual terminal
// processing for the consoles of stdout and stderr; nothing on Linux.
void PrepareConsole();

// Whether the stream writes to (or reads from) a terminal.
bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` writes to, or 0 when it is none or does not say.
int TerminalColumns(std::FILE* stream);

// fprintf of UTF-8 text, in the terminal's form when `stream` is one.
[[gnu::format(printf, 2, 3)]] void PrintTo(std::FILE* stream, const char* format, ...);

// fwrite of UTF-8 text, in the terminal's form when `stream` is one; the
// bytes written (all of them unless the stream failed).
size_t WriteText(std::FILE* stream, std::string_view text);

// One line of standard input without its line break, as UTF-8; nullopt at
// the end of input.
std::optional<std::string> ReadAnswerLine();

}  // namespace platform
