/*
 * Presents a BLOB field's bytes through a temporary stream that it owns, keeping its own position
 * and applying it before each read or write. Writes that store something and size changes mark it
 * modified; bomRead refuses both.
 */
#include "engine/components/NEVLocalBLOBStream.h"

#include "engine/foundation/NEVExcept.h"

TNEVLocalBLOBStream::TNEVLocalBLOBStream(std::unique_ptr<TNEVStream> temporaryStream, int32_t fieldNo,
                                         TNEVBLOBOpenMode openMode, TNEVCursor* cursor)
    : FOpenMode(openMode), FTemporaryStream(std::move(temporaryStream)), FFieldNo(fieldNo), FCursor(cursor) {
    if (!FTemporaryStream) NEVRaise(10114, "Nil pointer occured");
    FBlockSize = FTemporaryStream->BlockSize();
    FTemporaryStream->SetPosition(0);
}

TNEVLocalBLOBStream::~TNEVLocalBLOBStream() = default;

int64_t TNEVLocalBLOBStream::Read(void* buffer, int64_t count) {
    FTemporaryStream->SetPosition(FPosition);
    const int64_t done = FTemporaryStream->Read(buffer, count);
    FPosition += done;
    return done;
}

int64_t TNEVLocalBLOBStream::Write(const void* buffer, int64_t count) {
    if (FOpenMode == bomRead) NEVRaise(10115, "Cannot write to read only stream");
    FTemporaryStream->SetPosition(FPosition);
    const int64_t done = FTemporaryStream->Write(buffer, count);
    FPosition += done;
    if (done > 0) FModified = true;
    return done;
}

int64_t TNEVLocalBLOBStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    int64_t target = offset;
    if (origin == TNEVSeekOrigin::soCurrent) target = FPosition + offset;
    if (origin == TNEVSeekOrigin::soEnd) target = FTemporaryStream->GetSize() + offset;
    // Only the lower end is clamped: with a size of 10, soEnd with offset -15 gives 0, while soEnd
    // with offset 5 gives 15, past the end.
    if (target < 0) target = 0;
    FPosition = target;
    return FPosition;
}

int64_t TNEVLocalBLOBStream::GetSize() {
    return FTemporaryStream->GetSize();
}

void TNEVLocalBLOBStream::SetSize(int64_t newSize) {
    if (FOpenMode == bomRead) NEVRaise(10116, "Cannot write to read only stream");
    FTemporaryStream->SetSize(newSize);
    // Shrinking must not leave the position beyond the new end: position 8 becomes 5 when the size
    // drops to 5.
    if (FPosition > newSize) FPosition = newSize;
    FModified = true;
}
