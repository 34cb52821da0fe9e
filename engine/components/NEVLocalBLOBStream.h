#pragma once
// TNEVLocalBLOBStream: the engine BLOB stream of one field of a cursor's
// record buffer. It reads, writes, seeks and sizes the stream the table
// data made for the field (FTemporaryStream: the BLOB's uncompressed
// content); a stream opened for reading refuses writes (10115) and size
// changes (10116). FModified tells whether anything was written.

#include <cstdint>
#include <memory>

#include "engine/components/NEVCursor.h"
#include "engine/foundation/NEVStream.h"

class TNEVLocalBLOBStream : public TNEVStream {
public:
    TNEVLocalBLOBStream(std::unique_ptr<TNEVStream> temporaryStream, int32_t fieldNo,
                        TNEVBLOBOpenMode openMode, TNEVCursor* cursor);
    ~TNEVLocalBLOBStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    // Kept without a caller: the mode the stream was opened in (Writable() is what the engine asks).
    TNEVBLOBOpenMode OpenMode() const { return FOpenMode; }
    bool Writable() const { return FOpenMode != bomRead; }
    // The field number in the cursor's FFieldDefs.
    int32_t FieldNo() const { return FFieldNo; }
    TNEVStream& TemporaryStream() { return *FTemporaryStream; }
    TNEVCursor* Cursor() const { return FCursor; }

    // The dataset's stream bound to this one (told when the stream goes).
    void* FUserBLOBStream = nullptr;

private:
    TNEVBLOBOpenMode FOpenMode;
    std::unique_ptr<TNEVStream> FTemporaryStream;
    int32_t FFieldNo;
    TNEVCursor* FCursor;
    int64_t FPosition = 0;
};
