#pragma once
// TNEVFileStream: a stream over one file of the file system.
//
// Modes (16-bit, the engine's open-mode words):
//   65280 (0xFF00)  create: create always (an existing file is emptied),
//                   read and write access, no sharing
//   otherwise       open an existing file; the low two bits give the access
//                   (0 read, 1 write, 2 read and write), the share bits
//                   (0x10..0x40) are accepted and not enforced here: the
//                   byte-range locking of the database file lives in the
//                   platform file layer, not in this stream.
// A temporary stream's file (CreateTemporary) is gone once the stream is
// destroyed, however the process ends (platform/TemporaryFile.h).
//
// The file is reached through the platform's file layer (platform/File.h),
// at a position this stream keeps.
//
// Failures: 10104 "Cannot create file. FileName = %s",
//           10105 "Cannot open file. FileName = %s, Mode = %d".
// Read and Write never raise; they return the bytes they moved (0 on an
// error of the system). The position may lie past the end of the file, as
// on every file system; a write there fills the gap with zeros.

#include "engine/foundation/NEVStream.h"
#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <string>

class TNEVFileStream : public TNEVStream {
public:
    static constexpr uint16_t kModeCreate = 65280;
    static constexpr uint16_t kModeOpenRead = 0;
    static constexpr uint16_t kModeOpenWrite = 1;
    static constexpr uint16_t kModeOpenReadWrite = 2;
    static constexpr uint16_t kModeOpenReadShareDenyWrite = 32;

    TNEVFileStream(const std::string& fileName, uint16_t mode);
    ~TNEVFileStream() override;

    // A new temporary file "<prefix>…" in the system's temporary folder,
    // created for read and write with no sharing (10104 when none can be made).
    static std::unique_ptr<TNEVFileStream> CreateTemporary(const std::string& prefix);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    const std::string& FileName() const { return FFileName; }
    uint16_t Mode() const { return FMode; }

private:
    TNEVFileStream(std::unique_ptr<platform::RandomAccessFile> file, std::string fileName);

    std::unique_ptr<platform::RandomAccessFile> FFile;
    uint64_t FPosition = 0;
    std::string FFileName;
    uint16_t FMode;
    bool FIsTemporary;
};
