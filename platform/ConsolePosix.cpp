// The terminal on Linux: UTF-8 bytes through stdio.

#include "platform/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <iostream>

namespace platform {

void PrepareConsole() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A terminal with no size set answers successfully with zero columns, so it gives the same 0
    // as a failed call.
    if (::ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

void PrintTo(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
}

size_t WriteText(std::FILE* stream, std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stream); }

std::optional<std::string> ReadAnswerLine() {
    std::string line;
    // A last line without a line break, "yes" and then end of input, still counts as read and is
    // returned below; the next call extracts nothing and gives nullopt.
    if (!std::getline(std::cin, line)) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    return line;
}

}  // namespace platform
