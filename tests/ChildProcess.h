#pragma once
// Runs a program in a child process the way a user meets it: its output
// captured, on a pseudo-terminal, into a pipe nobody reads or a full
// device; under another locale or in another folder; with a file-size
// limit; sent a signal part-way; and killed when it hangs, so that a hang
// fails the test instead of stalling it.
//
// The child starts as a shell starts a command: SIGPIPE and SIGXFSZ at
// their defaults (the program under test chooses for itself), its input
// /dev/null unless it is on a terminal.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/TempDir.h"

namespace testing_support {

enum class ChildOutput {
    Captured,    // stdout and stderr each captured
    Terminal,    // stdin, stdout and stderr on a fresh pseudo-terminal; `out` is the screen
    ClosedPipe,  // stdout and stderr into a pipe whose reader has gone; nothing is captured
    ClosedPipeOut,  // stdout into a pipe whose reader has gone, stderr captured (`… | head` once head has left)
    FullDevice,  // stdout to /dev/full (every write fails with ENOSPC), stderr captured
};

struct ChildSetup {
    ChildOutput output = ChildOutput::Captured;
    std::vector<std::string> environment{};  // "NAME=value", set in the child
    std::string directory{};                 // the child's working directory; empty: the test's
    std::string typed{};                     // Terminal: waiting in its input as if typed ahead
    // Terminal: what the user types once the screen shows a text (each reply
    // in turn, the next one looked for after the text its forerunner waited for).
    std::vector<std::pair<std::string, std::string>> replies{};
    off_t fileSizeLimit = 0;               // > 0: no file may grow past it (RLIMIT_FSIZE)
    off_t addressSpaceLimit = 0;           // > 0: the child's address space in bytes (RLIMIT_AS)
    int umask = -1;                        // >= 0: the child's umask
    std::chrono::milliseconds signalAfter{0};  // > 0: `signal` is sent once after this long
    int signal = SIGKILL;
    std::chrono::milliseconds hangGuard = std::chrono::minutes(2);  // then SIGKILL
    std::function<void(pid_t)> whileRunning{};  // called with the child's id every few ms while it runs
};

struct ChildRun {
    int status = -1;  // exit status, or -signal
    std::string out, err;
};

namespace child_process_detail {

// In the child, before exec: never returns.
[[noreturn]] inline void Exec(const std::string& program, const std::vector<std::string>& args,
                              const ChildSetup& setup, const std::string& outPath, const std::string& errPath,
                              int pipeWriteEnd) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    for (const std::string& assignment : setup.environment) putenv(const_cast<char*>(assignment.c_str()));
    if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
    if (setup.output != ChildOutput::Terminal) {
        const int in = open("/dev/null", O_RDONLY);
        int out = -1, err = -1;
        switch (setup.output) {
            case ChildOutput::ClosedPipe:
                out = err = pipeWriteEnd;
                break;
            case ChildOutput::ClosedPipeOut:
                out = pipeWriteEnd;
                err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case ChildOutput::FullDevice:
                out = open("/dev/full", O_WRONLY);
                err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            default:
                out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
        }
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
    }
    if (setup.umask >= 0) ::umask(mode_t(setup.umask));
    if (setup.addressSpaceLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.addressSpaceLimit), static_cast<rlim_t>(setup.addressSpaceLimit)};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (setup.fileSizeLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<std::string> copy = args;
    std::string path = program;
    std::vector<char*> argv{path.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

}  // namespace child_process_detail

// Runs `program` with `args` as `setup` says and waits for it to end.
inline ChildRun RunChild(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup = {}) {
    TempDir files;
    const std::string outPath = files.File("stdout"), errPath = files.File("stderr");
    int pipeEnds[2] = {-1, -1};
    const bool closedPipe = setup.output == ChildOutput::ClosedPipe || setup.output == ChildOutput::ClosedPipeOut;
    if (closedPipe && pipe(pipeEnds) != 0) return {};
    int terminal = -1;
    const pid_t pid = setup.output == ChildOutput::Terminal ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (pipeEnds[0] >= 0) close(pipeEnds[0]);
        child_process_detail::Exec(program, args, setup, outPath, errPath, pipeEnds[1]);
    }
    if (closedPipe) {
        close(pipeEnds[0]);  // the reader is gone before the program writes a byte
        close(pipeEnds[1]);
    }
    ChildRun r;
    if (terminal >= 0 && !setup.typed.empty() &&
        write(terminal, setup.typed.data(), setup.typed.size()) != static_cast<ssize_t>(setup.typed.size()))
        r.out = "(typing into the terminal failed)";

    // Wait, reading the terminal meanwhile (a full one would stop the child).
    const auto started = std::chrono::steady_clock::now();
    bool signalled = false, exited = false;
    size_t reply = 0, screenFrom = 0;
    int status = 0;
    char buf[4096];
    while (!exited) {
        if (terminal >= 0) {
            pollfd p{terminal, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                const ssize_t n = read(terminal, buf, sizeof buf);
                if (n > 0) r.out.append(buf, size_t(n));
            }
            if (reply < setup.replies.size()) {
                const auto& [after, typed] = setup.replies[reply];
                const size_t at = r.out.find(after, screenFrom);
                if (at != std::string::npos) {
                    screenFrom = at + after.size();
                    ++reply;
                    if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                        r.out += "(typing into the terminal failed)";
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (setup.whileRunning) setup.whileRunning(pid);
        exited = waitpid(pid, &status, WNOHANG) == pid;
        const auto elapsed = std::chrono::steady_clock::now() - started;
        if (!exited && !signalled && setup.signalAfter.count() > 0 && elapsed >= setup.signalAfter) {
            kill(pid, setup.signal);
            signalled = true;
        }
        if (!exited && elapsed >= setup.hangGuard) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            exited = true;
        }
    }
    if (terminal >= 0) {
        // What is still on its way; EIO once the terminal has no other end.
        for (;;) {
            const ssize_t n = read(terminal, buf, sizeof buf);
            if (n > 0) r.out.append(buf, size_t(n));
            else if (n < 0 && errno == EINTR) continue;
            else break;
        }
        close(terminal);
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (setup.output == ChildOutput::Captured) r.out = ReadAll(outPath);
    if (setup.output == ChildOutput::Captured || setup.output == ChildOutput::FullDevice ||
        setup.output == ChildOutput::ClosedPipeOut)
        r.err = ReadAll(errPath);
    return r;
}

#ifdef BASELIFT_CLI
// baselift-cli of this build.
inline ChildRun RunCli(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
    return RunChild(BASELIFT_CLI, args, setup);
}
#endif

}  // namespace testing_support
