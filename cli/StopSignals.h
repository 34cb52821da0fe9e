#pragma once
// The signals that end a conversion early on the command line.
//
// SIGINT, SIGTERM and SIGHUP (the terminal was closed) ask the job to stop
// at the next record (it then closes both stores and keeps its partial
// result); a second one of any ends the program at once, as without a
// handler. SIGXFSZ and SIGPIPE are ignored, so that a write past the
// file-size limit fails with EFBIG, and a write to a pipe nobody reads any
// more with EPIPE, and reaches the normal error path instead of killing the
// program without a word.

namespace baselift::cli {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP; calling it again resets the
// stop request.
void InstallStopSignals();

// Every command: SIGXFSZ and SIGPIPE ignored.
void IgnoreFailedWriteSignals();

// Whether a failed write of stdout with `osError` means its reader has gone
// (`dump … | head`).
bool IsClosedPipe(int osError);

// Ends the program as a closed pipe ends other command-line tools, without a
// word: by SIGPIPE at its default action (a shell shows status 141). Where
// the platform has no such signal it returns, and the caller exits 1.
void EndAsClosedPipe();

// The signal that asked to stop (SIGINT, SIGTERM or SIGHUP), or 0.
int StopSignal();

// The exit status of a program stopped by `signal`: 128 + its number.
inline int ExitStatusOfSignal(int signal) {
    return 128 + signal;
}

}  // namespace baselift::cli
