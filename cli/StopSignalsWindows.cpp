// The stop requests of a Windows console program: Ctrl+C and Ctrl+Break,
// the console window closed, the user logging off or the system shutting
// down, all through SetConsoleCtrlHandler.
//
// The first request asks the job to stop at the next record, as a signal
// does on Linux, and is answered with the exit status of the matching
// signal: Ctrl+C and Ctrl+Break as SIGINT (130), a closed console as
// SIGHUP (129, "the terminal was closed"), log-off and shutdown as SIGTERM
// (143). A second request is left to the system's default handler, which
// ends the program at once (as a second signal does on Linux).
//
// Closing the console, logging off and shutting down end the process as
// soon as the handler returns (or after a few seconds), so for those the
// handler waits, at most 4.5 seconds, for the program to finish its stop:
// the job's stores closed and its partial file kept. The stop is finished
// when the program exits (an exit handler signals it).

#include "cli/StopSignals.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

namespace baselift::cli {
namespace {

constexpr int kInterrupt = 2;  // SIGINT
constexpr int kHangUp = 1;     // SIGHUP
constexpr int kTerminate = 15;  // SIGTERM
constexpr DWORD kGraceMs = 4500;

std::atomic<int> gStopSignal{0};
std::atomic<bool> gAsked{false};
HANDLE gFinished = nullptr;

void SignalFinished() {
    if (gFinished) SetEvent(gFinished);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (gAsked.exchange(true)) return FALSE;  // the second one: the default handler ends the program
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            gStopSignal = kInterrupt;
            return TRUE;
        case CTRL_CLOSE_EVENT:
            gStopSignal = kHangUp;
            break;
        default:  // CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
            gStopSignal = kTerminate;
            break;
    }
    // The process ends when this returns: give the job its stop first.
    if (gFinished) WaitForSingleObject(gFinished, kGraceMs);
    return TRUE;
}

}  // namespace

void InstallStopSignals() {
    gStopSignal = 0;
    gAsked = false;
    static const bool installed = [] {
        gFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atexit(SignalFinished);
        return SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    }();
    (void)installed;
}

// Windows has no SIGPIPE or SIGXFSZ: a failed write returns its error.
void IgnoreFailedWriteSignals() {}

// A failed write of stdout carries the system's error: a pipe whose reader
// has gone is ERROR_NO_DATA ("the pipe is being closed") or ERROR_BROKEN_PIPE.
bool IsClosedPipe(int osError) { return osError == ERROR_NO_DATA || osError == ERROR_BROKEN_PIPE; }

// Windows has no SIGPIPE: the caller exits 1, as Windows' own tools do.
void EndAsClosedPipe() {}

int StopSignal() { return gStopSignal; }

}  // namespace baselift::cli
