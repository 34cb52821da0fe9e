#include "platform/PasswordFile.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PasswordLine.h"
#include "platform/SecretMemory.h"
#include "platform/SystemErrorText.h"
#include <stdexcept>

namespace platform {

std::string ReadPasswordFile(const std::string& path) {
    ForbidCoreDumps();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(CannotReadPasswordFile(path, errno));
    const auto readPiece = [fd](char* buffer, size_t size, int* osError) -> long {
        for (;;) {
            const ssize_t n = read(fd, buffer, size);
            if (n >= 0) return long(n);
            if (errno == EINTR) continue;
            *osError = errno;
            return -1;
        }
    };
    try {
        std::string password = ReadPasswordLine(path, readPiece);
        close(fd);
        return password;
    } catch (...) {
        close(fd);
        throw;
    }
}

namespace {

// Puts a terminal's settings back and closes a descriptor this code opened.
class TerminalGuard {
public:
    TerminalGuard(int fd, bool owned) : FFd(fd), FOwned(owned) {}
    ~TerminalGuard() {
        if (FRestore) tcsetattr(FFd, TCSAFLUSH, &FSaved);
        if (FOwned) close(FFd);
    }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    bool EchoOff() {
        if (tcgetattr(FFd, &FSaved) != 0) return false;
        termios quiet = FSaved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        quiet.c_lflag |= ECHONL;
        if (tcsetattr(FFd, TCSAFLUSH, &quiet) != 0) return false;
        FRestore = true;
        return true;
    }

private:
    int FFd;
    bool FOwned;
    bool FRestore = false;
    termios FSaved{};
};

}  // namespace

std::optional<std::string> ReadPasswordFromTerminal(const std::string& prompt, int terminalFd) {
    const bool owned = terminalFd < 0;
    const int fd = owned ? open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC) : terminalFd;
    if (fd < 0) return std::nullopt;
    TerminalGuard guard(fd, owned);
    if (!isatty(fd) || !guard.EchoOff()) return std::nullopt;
    for (size_t at = 0; at < prompt.size();) {
        const ssize_t n = write(fd, prompt.data() + at, prompt.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        at += size_t(n);
    }
    ForbidCoreDumps();
    std::string password;
    AppendSecret(password, {});  // growing leaves no partial copy behind
    bool any = false;
    char c = 0;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        // A signal the program catches (its stop signals, which restart no
        // call) ends the question: the user asked to stop, not to type on.
        if (n < 0 && errno == EINTR) {
            explicit_bzero(&c, sizeof c);
            return std::nullopt;
        }
        if (n <= 0) break;  // end of input
        any = true;
        if (c == '\n') break;
        AppendSecret(password, std::string_view(&c, 1));
    }
    explicit_bzero(&c, sizeof c);
    if (!any) return std::nullopt;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace platform
