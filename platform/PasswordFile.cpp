/*
 * Obtains a password as one line of text, from a file or from a terminal with echo off. Both
 * routes turn core dumps off before the first password byte is read, collect into a string with
 * 4096 bytes reserved, and drop one trailing carriage return. The terminal route hands its
 * descriptor to a guard object, so every return after that point puts back settings that were
 * changed and closes a descriptor opened here.
 */
#include "platform/PasswordFile.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/SecretMemory.h"
#include <stdexcept>

namespace platform {

std::string ReadPasswordFile(const std::string& path) {
    ForbidCoreDumps();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read password file '" + path + "': " + std::strerror(errno));
    std::string password;
    password.reserve(4096);  // no reallocation leaves a partial copy behind
    std::getline(in, password);
    // An empty file sets the stream's fail and end bits but not the bad bit, so it gives an empty
    // password and no exception.
    if (in.bad()) throw std::runtime_error("Cannot read password file '" + path + "'");
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

namespace {

// Puts a terminal's settings back and closes a descriptor this code opened.
class TerminalGuard {
public:
    TerminalGuard(int fd, bool owned) : FFd(fd), FOwned(owned) {}
    ~TerminalGuard() {
        // The settings go back before the close, since tcsetattr needs the open descriptor.
        // TCSAFLUSH also discards input typed but not yet read.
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
        // Set only after both calls succeeded, so the destructor cannot write back the zeroed
        // FSaved.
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
        // A signal may interrupt the call before a byte is written; a short write just moves `at`
        // forward.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        at += size_t(n);
    }
    ForbidCoreDumps();
    std::string password;
    password.reserve(4096);  // no reallocation leaves a partial copy behind
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of input
        // Tells an empty line (Enter alone gives "") from input that ended at once (nullopt).
        any = true;
        if (c == '\n') break;
        password.push_back(c);
    }
    if (!any) return std::nullopt;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return password;
}

}  // namespace platform
