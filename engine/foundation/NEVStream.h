#pragma once
// TNEVStream: the base of the engine's streams (memory, file, temporary,
// compressed BLOB), and the exact read, write and seek operations through
// which every stored format of the engine is read and written.
//
// A stream is a sequence of bytes with a position. Read and Write move the
// position by the number of bytes they transfer and return that number; a
// short count is not an error at this level. The exact operations turn a
// short count into an ENEVException with the caller's native error code:
//   "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d"
//   "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d"
//   "Cannot set stream position to %d. Position = %d, Size = %d"
// (position before the operation, stream size, bytes asked, bytes done).
//
// Copying between streams (SaveToStream, LoadFromStreamWithPosition) goes in
// chunks of BlockSize bytes (default 102400) and reports progress 0..100.
//
// Thread safety: a stream takes no lock of its own. Lock/Unlock give a
// caller a recursive critical section to serialise use of one stream.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

enum class TNEVSeekOrigin : uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Progress of a copy: PercentDone from 0 to 100.
using TNEVNoCancelProgressEvent = std::function<void(class TNEVStream* sender, double percentDone)>;

class TNEVStream {
public:
    static constexpr int32_t kDefaultBlockSize = 102400;

    TNEVStream() = default;
    TNEVStream(const TNEVStream&) = delete;
    TNEVStream& operator=(const TNEVStream&) = delete;
    virtual ~TNEVStream() = default;

    // Reads up to `count` bytes at the position; returns the bytes read.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes `count` bytes at the position; returns the bytes written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; returns the position afterwards (a stream that
    // cannot reach the asked position stays where it can).
    virtual int64_t Seek(int64_t offset, TNEVSeekOrigin origin) = 0;
    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize) = 0;

    virtual void Lock();
    virtual void Unlock();

    int64_t GetPosition() { return Seek(0, TNEVSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TNEVSeekOrigin::soBeginning); }

    // Exact operations: raise `nativeErrorCode` unless all bytes moved or
    // the position was reached.
    void WriteBufferExact(const void* buffer, int64_t count, int32_t nativeErrorCode);
    void ReadBufferExact(void* buffer, int64_t count, int32_t nativeErrorCode);
    void SeekExact(int64_t position, int32_t nativeErrorCode);

    // Copies the whole content (from position 0) into `stream` at its
    // position. Both positions are restored afterwards.
    // Errors: 10418 block size 0, 10146 short read, 10147 short write.
    void SaveToStream(TNEVStream& stream);
    // Empties this stream and copies `streamSize` bytes of `stream` from
    // `fromPosition`. Both positions are restored afterwards.
    // Errors: 10419 block size 0, 10148 short read, 10149 short write.
    void LoadFromStreamWithPosition(TNEVStream& stream, int64_t streamSize, int64_t fromPosition);
    // The whole of `stream` from position 0.
    void LoadFromStream(TNEVStream& stream);
    // Through a file stream opened for reading (mode 32) / created (65280).
    void LoadFromFile(const std::string& fileName);

    int32_t BlockSize() const { return FBlockSize; }
    void SetBlockSize(int32_t blockSize) { FBlockSize = blockSize; }
    void SetOnProgress(TNEVNoCancelProgressEvent onProgress) { FOnProgress = std::move(onProgress); }
    bool Modified() const { return FModified; }
    void SetModified(bool modified) { FModified = modified; }

protected:
    void DoProgress(double percentDone);

    std::recursive_mutex FCSect;
    int32_t FBlockSize = kDefaultBlockSize;
    TNEVNoCancelProgressEvent FOnProgress;
    bool FModified = false;

private:
    // The shared copy loop of SaveToStream and LoadFromStreamWithPosition.
    static void CopyChunks(TNEVStream& from, TNEVStream& to, int64_t count, int32_t blockSize,
                           int32_t readErrorCode, int32_t writeErrorCode, TNEVStream& reporter);
};

// RAII holder of a stream's critical section.
class TNEVStreamLock {
public:
    explicit TNEVStreamLock(TNEVStream& stream) : FStream(stream) { FStream.Lock(); }
    ~TNEVStreamLock() { FStream.Unlock(); }
    TNEVStreamLock(const TNEVStreamLock&) = delete;
    TNEVStreamLock& operator=(const TNEVStreamLock&) = delete;

private:
    TNEVStream& FStream;
};
