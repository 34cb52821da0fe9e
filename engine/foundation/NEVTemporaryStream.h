#pragma once
// TNEVTemporaryStream: a stream that lives in memory while small and moves
// to a temporary file when it grows.
//
// Every operation goes to the memory stream while InMemory(). A write that
// would make the content longer than FMemoryLimit (1048576 bytes) first
// creates a temporary file "NEV......" in the system's temporary directory,
// which nothing outlives (platform/TemporaryFile.h: on Linux its name is
// removed at once, on Windows it is deleted on close), copies the
// memory content into it, keeps the position, frees the memory stream and
// goes on in the file. With temporary files disabled the stream stays in
// memory; BLOBs of an encrypted database use that, so their clear bytes
// never reach a file.

#include "engine/foundation/NEVFileStream.h"
#include "engine/foundation/NEVMemoryStream.h"

#include <memory>
#include <string>

class TNEVTemporaryStream : public TNEVStream {
public:
    static constexpr int64_t kDefaultMemoryLimit = 1048576;

    explicit TNEVTemporaryStream(bool disableTempFiles = false);
    ~TNEVTemporaryStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    bool InMemory() const { return FInMemory; }
    // The name the temporary file was given (on Linux already removed).
    const std::string& FileName() const { return FFileName; }

private:
    TNEVStream& Current();
    // Moves the content to a temporary file (error 10104 when none can be made).
    void MoveToFile();

    int64_t FMemoryLimit = kDefaultMemoryLimit;
    std::unique_ptr<TNEVMemoryStream> FMemoryStream;
    std::unique_ptr<TNEVFileStream> FFileStream;
    std::string FFileName;
    bool FInMemory = true;
    bool FDisableTempFiles;
};
