// Writes to a command's output that fail loudly, on Windows.
//
// Where it differs from Linux (OutputWritePosix.cpp): the C library here has
// no custom streams, so WatchedOutput hands out the real stream itself,
// buffered by blocks when redirected, and the error number of a failed write
// is the system's code the C library keeps of its last failed call
// (_doserrno), read when the failure is seen (by WriteAll, or by Finish for
// what the buffer held). Text for a console goes out in UTF-16 (Console.h).

#include "platform/OutputWrite.h"

#include <windows.h>
#include <stdlib.h>

#include "platform/Console.h"
#include "platform/SystemErrorText.h"

namespace platform {

namespace {

int LastWriteError() {
    const int error = static_cast<int>(_doserrno);
    return error != 0 ? error : ERROR_WRITE_FAULT;
}

}  // namespace

OutputWriteError::OutputWriteError(int osError) : std::runtime_error(SystemErrorText(osError)), osError_(osError) {}

void WriteAll(std::FILE* out, std::string_view bytes) {
    if (bytes.empty()) return;
    _doserrno = 0;
    if (WriteText(out, bytes) != bytes.size()) throw OutputWriteError(LastWriteError());
}

WatchedOutput::WatchedOutput(std::FILE* real) : stream_(real) {
    if (!IsTerminal(real)) std::setvbuf(real, nullptr, _IOFBF, BUFSIZ);
}

WatchedOutput::~WatchedOutput() = default;

void WatchedOutput::Finish() {
    _doserrno = 0;
    const bool flushed = std::fflush(stream_) == 0;
    if (!flushed || std::ferror(stream_)) throw OutputWriteError(firstError_ != 0 ? firstError_ : LastWriteError());
}

}  // namespace platform
