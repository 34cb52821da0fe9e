// The password file and the password question on Windows.
//
// The file is read with ReadFile (a pipe or a device works too) into a
// buffer wiped afterwards. The question is asked on the console (CONIN$,
// CONOUT$, whatever stdin and stderr are) with echo switched off
// (ENABLE_ECHO_INPUT cleared, line input kept), in UTF-16 both ways
// (WriteConsoleW, ReadConsoleW), so a Cyrillic password arrives whole
// whatever the console's code page. Ctrl+C while it is asked ends the
// question (the stop handler has recorded the stop). `terminalFd` is not
// used: Windows has one console per process.

#include "platform/PasswordFile.h"

#include <windows.h>

#include "platform/WindowsHandle.h"

#include <cstring>
#include <stdexcept>

#include "platform/PasswordLine.h"
#include "platform/SecretMemory.h"
#include "platform/SystemErrorText.h"
#include "platform/WideText.h"

namespace platform {

std::string ReadPasswordFile(const std::string& path) {
    ForbidCoreDumps();
    ScopedHandle file(CreateFileW(WideOf(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE)
        throw std::runtime_error(CannotReadPasswordFile(path, static_cast<int>(GetLastError())));
    return ReadPasswordLine(path, [&file](char* buffer, size_t size, int* osError) -> long {
        DWORD n = 0;
        if (ReadFile(file.h, buffer, static_cast<DWORD>(size), &n, nullptr)) return long(n);
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return 0;  // a pipe's writer is done: the end
        *osError = static_cast<int>(error);
        return -1;
    });
}

std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt, int) {
    ScopedHandle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr));
    ScopedHandle out(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr));
    DWORD saved = 0;
    if (in.h == INVALID_HANDLE_VALUE || out.h == INVALID_HANDLE_VALUE || !GetConsoleMode(in.h, &saved))
        return std::nullopt;
    if (!SetConsoleMode(in.h, (saved & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT))
        return std::nullopt;
    const std::wstring shown = WideOf(prompt);
    DWORD written = 0;
    WriteConsoleW(out.h, shown.data(), static_cast<DWORD>(shown.size()), &written, nullptr);
    ForbidCoreDumps();
    std::wstring typed;
    typed.reserve(kSecretCapacity);
    bool any = false, ended = false;
    wchar_t chunk[64];
    while (!ended) {
        DWORD n = 0;
        if (!ReadConsoleW(in.h, chunk, 64, &n, nullptr) || n == 0) break;  // Ctrl+C or the end of input
        any = true;
        for (DWORD i = 0; i < n && !ended; ++i) {
            if (chunk[i] == L'\n') ended = true;
            else if (chunk[i] != L'\r') typed.push_back(chunk[i]);
        }
    }
    SecureZeroMemory(chunk, sizeof chunk);
    SetConsoleMode(in.h, saved);
    WriteConsoleW(out.h, L"\r\n", 2, &written, nullptr);  // the line break the hidden echo did not show
    if (!any || !ended) {
        SecureZeroMemory(typed.data(), typed.capacity() * sizeof(wchar_t));
        return std::nullopt;
    }
    std::string utf8 = Utf8OfWide(typed);
    std::string password;
    MoveSecret(utf8, password);
    SecureZeroMemory(typed.data(), typed.capacity() * sizeof(wchar_t));
    return password;
}

}  // namespace platform
