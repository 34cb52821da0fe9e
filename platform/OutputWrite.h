#pragma once
// Writes to a command's output stream that fail loudly.
//
// A command's output (stdout, usually) may be a full disk, a closed pipe or
// a device that refuses bytes. A write that did not take every byte, or a
// final flush that failed, is an OutputWriteError carrying the system's
// error number, so the command stops at the first lost byte and exits with
// a failure instead of leaving a cut-short output behind as if complete.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class OutputWriteError : public std::runtime_error {
public:
    explicit OutputWriteError(int osError);
    int OsError() const { return osError_; }

private:
    int osError_;
};

// fwrite of every byte of `bytes` to `out`; raises OutputWriteError when
// the stream took fewer.
void WriteAll(std::FILE* out, std::string_view bytes);

// A stream that writes to the file descriptor of another (stdout, say) and
// keeps the error number of its first failed write, which a stdio stream
// forgets (its error flag stays, errno does not). Buffered like the stream
// it stands for: by lines on a terminal, by blocks elsewhere.
class WatchedOutput {
public:
    explicit WatchedOutput(std::FILE* real);
    ~WatchedOutput();
    WatchedOutput(const WatchedOutput&) = delete;
    WatchedOutput& operator=(const WatchedOutput&) = delete;

    std::FILE* Stream() const { return stream_; }
    // Flushes the stream; raises OutputWriteError with the first failed
    // write's error number when any write failed, now or earlier.
    void Finish();

private:
    static ssize_t Write(void* self, const char* bytes, size_t size);

    int fd_;
    int firstError_ = 0;
    std::FILE* stream_;
};

}  // namespace platform
