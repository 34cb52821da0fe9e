#pragma once
// The request of a byte-range lock on Linux, as the POSIX files of the
// platform layer (FilePosix.cpp, HeldFilePosix.cpp, DurableFile.cpp) make
// it for fcntl: open-file-description locks (F_OFD_*) want l_pid 0.

#include <fcntl.h>

#include <cstring>

namespace platform {

inline struct flock ByteRange(short type, off_t start, off_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;
    return lock;
}

}  // namespace platform
