/*
 * Holds data in a memory stream until a write would pass the memory limit, then moves it to an
 * unlinked temporary file and carries on there. Calls are forwarded through Current(), so callers
 * do not see the switch. The move goes one way: nothing here returns the data to memory.
 */
#include "engine/foundation/NEVTemporaryStream.h"

#include "engine/foundation/NEVExcept.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string NEVCreateTemporaryFileName(const std::string& prefix) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (path.back() != '/') path.push_back('/');
    path += prefix + "XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) NEVRaise(10104, "Cannot create file. FileName = %s", path);
    ::close(fd);
    // The file already exists and is empty; removing it is up to the caller.
    return std::string(name.data());
}

TNEVTemporaryStream::TNEVTemporaryStream(bool disableTempFiles)
    : FMemoryStream(std::make_unique<TNEVMemoryStream>()), FDisableTempFiles(disableTempFiles) {
    FBlockSize = kDefaultBlockSize;
}

TNEVTemporaryStream::~TNEVTemporaryStream() = default;

// FInMemory tells which of the two streams exists; the other pointer is null.
TNEVStream& TNEVTemporaryStream::Current() {
    if (FInMemory) return *FMemoryStream;
    return *FFileStream;
}

void TNEVTemporaryStream::MoveToFile() {
    const std::string name = NEVCreateTemporaryFileName("NEV");
    std::unique_ptr<TNEVFileStream> file;
    try {
        file = std::make_unique<TNEVFileStream>(name, TNEVFileStream::kModeCreate, true);
    } catch (...) {
        ::unlink(name.c_str());
        throw;
    }
    // Unlinked while still empty: the open stream keeps the file, and no
    // exit, a kill included, leaves it (or any byte written to it) behind.
    ::unlink(name.c_str());
    const int64_t position = FMemoryStream->GetPosition();
    // The file is filled and positioned before any member changes, so if this raises, the memory
    // stream is still complete and in use.
    file->WriteBufferExact(FMemoryStream->Memory(), FMemoryStream->GetSize(), 10147);
    file->Seek(position, TNEVSeekOrigin::soBeginning);
    FFileStream = std::move(file);
    // Records the name only; the path was unlinked above.
    FFileName = name;
    FMemoryStream.reset();
    FInMemory = false;
}

int64_t TNEVTemporaryStream::Read(void* buffer, int64_t count) { return Current().Read(buffer, count); }

int64_t TNEVTemporaryStream::Write(const void* buffer, int64_t count) {
    // The test uses where this write ends, not the stream's size: with a limit of 1000 and
    // position 990, 10 bytes stay in memory and 11 cause the move.
    if (FInMemory && !FDisableTempFiles && count > 0 && FMemoryStream->GetPosition() + count > FMemoryLimit)
        MoveToFile();
    const int64_t written = Current().Write(buffer, count);
    // The inner stream's own modified flag is separate, so it is set here for callers of this
    // object.
    if (written > 0) FModified = true;
    return written;
}

int64_t TNEVTemporaryStream::Seek(int64_t offset, TNEVSeekOrigin origin) { return Current().Seek(offset, origin); }

int64_t TNEVTemporaryStream::GetSize() { return Current().GetSize(); }

// The memory limit is not tested here, so growing this way stays in memory until a later Write
// passes the limit.
void TNEVTemporaryStream::SetSize(int64_t newSize) { Current().SetSize(newSize); }
