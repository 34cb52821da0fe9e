#include "platform/OutputWrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

OutputWriteError::OutputWriteError(int osError)
    : std::runtime_error(std::strerror(osError)), osError_(osError) {}

void WriteAll(std::FILE* out, std::string_view bytes) {
    if (bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) throw OutputWriteError(errno ? errno : EIO);
}

WatchedOutput::WatchedOutput(std::FILE* real) : fd_(fileno(real)) {
    std::fflush(real);  // what the stream held goes first
    stream_ = fopencookie(this, "w", cookie_io_functions_t{nullptr, &WatchedOutput::Write, nullptr, nullptr});
    if (!stream_) throw OutputWriteError(errno ? errno : ENOMEM);
    std::setvbuf(stream_, nullptr, isatty(fd_) ? _IOLBF : _IOFBF, BUFSIZ);
}

WatchedOutput::~WatchedOutput() { std::fclose(stream_); }

// Every byte, or -1 with the first error kept: stdio then sets the
// stream's error flag and its callers see a failed write.
ssize_t WatchedOutput::Write(void* self, const char* bytes, size_t size) {
    auto* w = static_cast<WatchedOutput*>(self);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(w->fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (w->firstError_ == 0) w->firstError_ = n < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(size);
}

void WatchedOutput::Finish() {
    const bool flushed = std::fflush(stream_) == 0;
    if (firstError_ != 0) throw OutputWriteError(firstError_);
    if (!flushed || std::ferror(stream_)) throw OutputWriteError(EIO);
}

}  // namespace platform
