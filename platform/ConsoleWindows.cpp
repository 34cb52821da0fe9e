// The console on Windows: UTF-16 through WriteConsoleW and ReadConsoleW when
// a stream is a console, UTF-8 bytes through stdio when it is redirected
// (Console.h says why).

#include "platform/Console.h"
#include "platform/WideText.h"

#include <windows.h>
#include <io.h>

#include <cstdarg>
#include <iostream>
#include <string>

namespace platform {
namespace {

// The console handle behind a stream, or nullptr when it is none.
HANDLE ConsoleOf(std::FILE* stream) {
    const intptr_t os = _get_osfhandle(_fileno(stream));
    if (os == -1) return nullptr;
    const HANDLE h = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    return GetConsoleMode(h, &mode) ? h : nullptr;
}

// A UTF-8 sequence cut at the end of one write is kept for the next, so
// that no character is shown as two broken halves.
size_t CompleteUtf8Prefix(std::string_view text) {
    size_t end = text.size();
    size_t back = 0;
    while (back < 3 && back < end && (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
    if (back < end) {
        const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length > back + 1) return end - 1 - back;
    }
    return end;
}

bool WriteConsoleText(HANDLE console, std::string_view text) {
    const std::wstring wide = WideOf(text);
    for (size_t done = 0; done < wide.size();) {
        DWORD put = 0;
        const DWORD ask = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16384));
        if (!WriteConsoleW(console, wide.data() + done, ask, &put, nullptr) || put == 0) return false;
        done += put;
    }
    return true;
}

}  // namespace

void PrepareConsole() {
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE h = GetStdHandle(which);
        DWORD mode = 0;
        if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
            SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int TerminalColumns(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == nullptr || !GetConsoleScreenBufferInfo(console, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

size_t WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr) return std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);  // what the stream held goes first
    static thread_local std::string pending;  // the start of a character cut by the last write
    std::string whole = pending + std::string(text);
    const size_t complete = CompleteUtf8Prefix(whole);
    pending = whole.substr(complete);
    whole.resize(complete);
    return WriteConsoleText(console, whole) ? text.size() : 0;
}

void PrintTo(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<size_t>(n));
        WriteText(stream, text);
    }
    va_end(again);
}

std::optional<std::string> ReadAnswerLine() {
    const HANDLE console = ConsoleOf(stdin);
    if (console == nullptr) {
        std::string line;
        if (!std::getline(std::cin, line)) return line.empty() ? std::nullopt : std::optional<std::string>(line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    std::wstring line;
    wchar_t chunk[256];
    for (;;) {
        DWORD n = 0;
        if (!ReadConsoleW(console, chunk, 256, &n, nullptr) || n == 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(Utf8OfWide(line));
        for (DWORD i = 0; i < n; ++i) {
            if (chunk[i] == L'\n') return Utf8OfWide(line);
            if (chunk[i] != L'\r') line.push_back(chunk[i]);
        }
    }
}

}  // namespace platform
