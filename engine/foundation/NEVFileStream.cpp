/*
 * Gives sequential reads, writes and seeks over a platform file that is addressed by offset. The
 * stream keeps the position itself: Read and Write pass it to ReadAt or WriteAt and advance it by
 * the bytes moved, while Seek and SetSize adjust it. Construction either yields an open file or
 * raises; after that, file errors do not raise.
 */
#include "engine/foundation/NEVFileStream.h"

#include "engine/foundation/NEVExcept.h"
#include "platform/TemporaryFile.h"

#include <limits>

namespace {

// The access an open mode's low two bits ask for; write-only is opened for
// reading too (the platform layer has no write-only handle).
platform::FileAccess AccessOfMode(uint16_t mode) {
    // Mode 32 has 0 in its low two bits and opens read-only; mode 2 opens for reading and writing.
    // kModeCreate also has 0 there, so the constructor must deal with it before coming here.
    return (mode & 3) == TNEVFileStream::kModeOpenRead ? platform::FileAccess::ReadOnly
                                                        : platform::FileAccess::ReadWrite;
}

}  // namespace

TNEVFileStream::TNEVFileStream(const std::string& fileName, uint16_t mode)
    : FFileName(fileName), FMode(mode), FIsTemporary(false) {
    FBlockSize = kDefaultBlockSize;
    platform::FileSystem& fs = platform::FileSystem::Default();
    if (mode == kModeCreate) {
        if (!fs.Create(fileName, platform::kShareNone, &FFile).ok())
            NEVRaise(10104, "Cannot create file. FileName = %s", fileName);
        return;
    }
    // The share bits are not enforced by this stream (see the header).
    if (!fs.Open(fileName, AccessOfMode(mode), platform::kShareReadWrite, &FFile).ok())
        NEVRaise(10105, "Cannot open file. FileName = %s, Mode = %d", fileName, mode);
}

TNEVFileStream::TNEVFileStream(std::unique_ptr<platform::RandomAccessFile> file, std::string fileName)
    : FFile(std::move(file)), FFileName(std::move(fileName)), FMode(kModeCreate), FIsTemporary(true) {
    FBlockSize = kDefaultBlockSize;
}

std::unique_ptr<TNEVFileStream> TNEVFileStream::CreateTemporary(const std::string& prefix) {
    std::unique_ptr<platform::RandomAccessFile> file;
    std::string name;
    // The name may still be empty when creation fails; the message then shows the prefix.
    if (!platform::CreateTemporaryFile(prefix, &file, &name).ok())
        NEVRaise(10104, "Cannot create file. FileName = %s", name.empty() ? prefix : name);
    return std::unique_ptr<TNEVFileStream>(new TNEVFileStream(std::move(file), std::move(name)));
}

TNEVFileStream::~TNEVFileStream() = default;

int64_t TNEVFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    size_t done = 0;
    // A call that fails after moving some bytes still counts them, so the position agrees with the
    // count returned.
    if (!FFile->ReadAt(FPosition, buffer, static_cast<size_t>(count), &done).ok() && done == 0) return 0;
    FPosition += done;
    return static_cast<int64_t>(done);
}

int64_t TNEVFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    size_t done = 0;
    // A failed write reports no bytes; the caller raises on the short count.
    if (!FFile->WriteAt(FPosition, buffer, static_cast<size_t>(count), &done).ok() && done == 0) return 0;
    FPosition += done;
    if (done > 0) FModified = true;
    return static_cast<int64_t>(done);
}

// An unreachable target returns the unchanged position: at 10, soCurrent with -11 returns 10. The
// upper test subtracts from the maximum because base + offset itself could overflow.
int64_t TNEVFileStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TNEVSeekOrigin::soCurrent) base = static_cast<int64_t>(FPosition);
    else if (origin == TNEVSeekOrigin::soEnd) base = GetSize();
    // Not reachable (before the start, or past the largest offset): stay where we are.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        return static_cast<int64_t>(FPosition);
    FPosition = static_cast<uint64_t>(base + offset);
    return static_cast<int64_t>(FPosition);
}

int64_t TNEVFileStream::GetSize() {
    uint64_t size = 0;
    if (!FFile->GetSize(&size).ok()) return 0;
    return static_cast<int64_t>(size);
}

void TNEVFileStream::SetSize(int64_t newSize) {
    if (newSize < 0) newSize = 0;
    if (!FFile->SetSize(static_cast<uint64_t>(newSize)).ok()) return;
    // A position beyond the new end is pulled back to it: at 100, shrinking to 40 leaves 40.
    // Growing the file does not move it.
    if (FPosition > static_cast<uint64_t>(newSize)) FPosition = static_cast<uint64_t>(newSize);
}
