/*
 * Forwards each operation to whichever backing stream is current, memory first and a temporary
 * file after a write passes the limit. The switch happens inside Write, before the bytes are
 * stored, and is never reversed.
 */
#include "engine/foundation/NEVTemporaryStream.h"

#include "engine/foundation/NEVExcept.h"


TNEVTemporaryStream::TNEVTemporaryStream(bool disableTempFiles)
    : FMemoryStream(std::make_unique<TNEVMemoryStream>()), FDisableTempFiles(disableTempFiles) {
    FBlockSize = kDefaultBlockSize;
}

TNEVTemporaryStream::~TNEVTemporaryStream() = default;

TNEVStream& TNEVTemporaryStream::Current() {
    if (FInMemory) return *FMemoryStream;
    return *FFileStream;
}

void TNEVTemporaryStream::MoveToFile() {
    std::unique_ptr<TNEVFileStream> file = TNEVFileStream::CreateTemporary("NEV");
    const int64_t position = FMemoryStream->GetPosition();
    // The members change only after this copy succeeds, so if it raises, the stream carries on in
    // memory with its content intact.
    file->WriteBufferExact(FMemoryStream->Memory(), FMemoryStream->GetSize(), 10147);
    file->Seek(position, TNEVSeekOrigin::soBeginning);
    FFileName = file->FileName();
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
}

int64_t TNEVTemporaryStream::Read(void* buffer, int64_t count) { return Current().Read(buffer, count); }

int64_t TNEVTemporaryStream::Write(const void* buffer, int64_t count) {
    // Tests where the write would end: at position 1048570, 6 bytes reach exactly 1048576 and stay
    // in memory, while 7 cause the move.
    if (FInMemory && !FDisableTempFiles && count > 0 && FMemoryStream->GetPosition() + count > FMemoryLimit)
        MoveToFile();
    const int64_t written = Current().Write(buffer, count);
    if (written > 0) FModified = true;
    return written;
}

int64_t TNEVTemporaryStream::Seek(int64_t offset, TNEVSeekOrigin origin) { return Current().Seek(offset, origin); }

int64_t TNEVTemporaryStream::GetSize() { return Current().GetSize(); }

void TNEVTemporaryStream::SetSize(int64_t newSize) { Current().SetSize(newSize); }
