/*
 * Builds the shared stream operations on the virtual Read, Write, Seek and SetSize that derived
 * classes supply. The exact operations turn a short transfer into an exception, and the copy loop
 * relies on them to stop at the first incomplete chunk. Saving and loading run through that one
 * loop with source and target swapped, and progress goes to the stream the caller invoked.
 */
#include "engine/foundation/NEVStream.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVFileStream.h"
#include "engine/foundation/NEVMemory.h"

#include <algorithm>

// Measures by seeking to the end and back, so the position moves for a moment. A derived Seek that
// calls GetSize must override this, or the two would recurse.
int64_t TNEVStream::GetSize() {
    const int64_t position = Seek(0, TNEVSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TNEVSeekOrigin::soEnd);
    Seek(position, TNEVSeekOrigin::soBeginning);
    return size;
}

void TNEVStream::Lock() { FCSect.lock(); }
void TNEVStream::Unlock() { FCSect.unlock(); }

void TNEVStream::WriteBufferExact(const void* buffer, int64_t count, int32_t nativeErrorCode) {
    const int64_t position = GetPosition();
    const int64_t written = count > 0 ? Write(buffer, count) : 0;
    // A negative count is treated as zero: -5 transfers nothing, expects 0 and raises nothing.
    // Bytes already written before a short count stay written.
    if (written != std::max<int64_t>(count, 0))
        NEVRaise(nativeErrorCode, "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                 position, GetSize(), count, written);
}

void TNEVStream::ReadBufferExact(void* buffer, int64_t count, int32_t nativeErrorCode) {
    const int64_t position = GetPosition();
    const int64_t read = count > 0 ? Read(buffer, count) : 0;
    if (read != std::max<int64_t>(count, 0))
        NEVRaise(nativeErrorCode, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                 position, GetSize(), count, read);
}

void TNEVStream::SeekExact(int64_t position, int32_t nativeErrorCode) {
    const int64_t reached = Seek(position, TNEVSeekOrigin::soBeginning);
    if (reached != position)
        NEVRaise(nativeErrorCode, "Cannot set stream position to %d. Position = %d, Size = %d", position, reached,
                 GetSize());
}

void TNEVStream::DoProgress(double percentDone) {
    if (FOnProgress) FOnProgress(this, percentDone);
}

void TNEVStream::CopyChunks(TNEVStream& from, TNEVStream& to, int64_t count, int32_t blockSize,
                            int32_t readErrorCode, int32_t writeErrorCode, TNEVStream& reporter) {
    reporter.DoProgress(0);
    if (count > 0) {
        // A copy smaller than a block allocates only its own size. With the default block, 250000
        // bytes go as 102400, 102400 and 45200.
        const int64_t chunk = std::min<int64_t>(blockSize, count);
        TNEVMemPtr buffer(static_cast<uint8_t*>(NEVMemoryManager().GetMem(static_cast<uint64_t>(chunk))));
        int64_t copied = 0;
        while (copied < count) {
            const int64_t n = std::min(chunk, count - copied);
            from.ReadBufferExact(buffer.get(), n, readErrorCode);
            to.WriteBufferExact(buffer.get(), n, writeErrorCode);
            copied += n;
            reporter.DoProgress(static_cast<double>(copied) / static_cast<double>(count) * 100.0);
        }
    }
    // Also reached when count is zero or less, so an empty copy still reports 0 and then 100.
    reporter.DoProgress(100);
}

namespace {

// Puts a stream back to its position when the copy is done, on every path.
class TPositionKeeper {
public:
    explicit TPositionKeeper(TNEVStream& stream) : FStream(stream), FPosition(stream.GetPosition()) {}
    ~TPositionKeeper() {
        // Destructors are noexcept by default, so an exception leaving this one would terminate
        // the process.
        try {
            FStream.Seek(FPosition, TNEVSeekOrigin::soBeginning);
        } catch (...) {
            // A stream that cannot seek back has failed already; the copy's
            // own error is the one to report.
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TNEVStream& FStream;
    int64_t FPosition;
};

}  // namespace

void TNEVStream::SaveToStream(TNEVStream& stream) {
    // A zero block size would give chunks of zero bytes, and the copy loop would never advance.
    if (FBlockSize <= 0) NEVRaise(10418, "Stream block size = 0 is not allowed");
    TPositionKeeper keepThis(*this);
    TPositionKeeper keepOther(stream);
    const int64_t size = GetSize();
    Seek(0, TNEVSeekOrigin::soBeginning);
    CopyChunks(*this, stream, size, FBlockSize, 10146, 10147, *this);
}

void TNEVStream::LoadFromStreamWithPosition(TNEVStream& stream, int64_t streamSize, int64_t fromPosition) {
    // Checked before SetSize(0), so a bad block size leaves the old content in place; a later read
    // or write error does not.
    if (FBlockSize <= 0) NEVRaise(10419, "Stream block size = 0 is not allowed");
    TPositionKeeper keepOther(stream);
    SetSize(0);
    // Created after the emptying, so it restores the position SetSize(0) left, not the one held
    // before the call.
    TPositionKeeper keepThis(*this);
    stream.Seek(fromPosition, TNEVSeekOrigin::soBeginning);
    CopyChunks(stream, *this, streamSize, FBlockSize, 10148, 10149, *this);
}

void TNEVStream::LoadFromStream(TNEVStream& stream) { LoadFromStreamWithPosition(stream, stream.GetSize(), 0); }

void TNEVStream::LoadFromFile(const std::string& fileName) {
    TNEVFileStream file(fileName, TNEVFileStream::kModeOpenReadShareDenyWrite);
    LoadFromStream(file);
}
