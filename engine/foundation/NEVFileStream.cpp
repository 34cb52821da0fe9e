/*
 * Moves bytes between memory and one POSIX file descriptor, opened by the constructor and closed
 * by the destructor. The descriptor's own offset is the stream position, so Read, Write, Seek and
 * SetSize all act on the same one. Only opening raises; later failures show as short counts, an
 * unchanged position or an unchanged size.
 */
#include "engine/foundation/NEVFileStream.h"

#include "engine/foundation/NEVExcept.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

TNEVFileStream::TNEVFileStream(const std::string& fileName, uint16_t mode, bool isTemporary)
    : FFileName(fileName), FMode(mode), FIsTemporary(isTemporary) {
    FBlockSize = kDefaultBlockSize;
    // Compared as a whole word before the mask below, because 65280 & 3 is 0 and would open the
    // file for reading only.
    if (mode == kModeCreate) {
        // A temporary file is private to this process.
        const mode_t permissions = isTemporary ? 0600 : 0666;
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, permissions);
        if (FHandle < 0) NEVRaise(10104, "Cannot create file. FileName = %s", fileName);
        return;
    }
    int flags = O_RDONLY;
    switch (mode & 3) {
        case kModeOpenWrite: flags = O_WRONLY; break;
        case kModeOpenReadWrite: flags = O_RDWR; break;
        default: flags = O_RDONLY; break;
    }
    FHandle = ::open(fileName.c_str(), flags | O_CLOEXEC);
    if (FHandle < 0) NEVRaise(10105, "Cannot open file. FileName = %s, Mode = %d", fileName, mode);
}

TNEVFileStream::~TNEVFileStream() {
    if (FHandle >= 0) ::close(FHandle);
    // Applies to an opened file as well as a created one. When the constructor raises, no
    // destructor runs and nothing is deleted.
    if (FIsTemporary) ::unlink(FFileName.c_str());
}

int64_t TNEVFileStream::Read(void* buffer, int64_t count) {
    int64_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(FHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a negative value an error; both end the loop with the
        // bytes read so far.
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TNEVFileStream::Write(const void* buffer, int64_t count) {
    int64_t done = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    // A partly done write counts too: 4096 of 8192 bytes still mark the stream as modified.
    if (done > 0) FModified = true;
    return done;
}

int64_t TNEVFileStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    const int whence = origin == TNEVSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TNEVSeekOrigin::soCurrent ? SEEK_CUR
                                                             : SEEK_END;
    const off_t reached = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (reached >= 0) return reached;
    // Not reachable (e.g. before the start): stay where we are.
    return ::lseek(FHandle, 0, SEEK_CUR);
}

int64_t TNEVFileStream::GetSize() {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) return 0;
    return st.st_size;
}

void TNEVFileStream::SetSize(int64_t newSize) {
    if (newSize < 0) newSize = 0;
    if (::ftruncate(FHandle, static_cast<off_t>(newSize)) != 0) return;
    // Truncating does not move the offset. Cutting to 50 bytes at position 80 moves it to 50, or
    // the next write would leave a gap of zeros.
    if (::lseek(FHandle, 0, SEEK_CUR) > newSize) ::lseek(FHandle, static_cast<off_t>(newSize), SEEK_SET);
}
