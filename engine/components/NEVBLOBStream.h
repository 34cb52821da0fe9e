#pragma once
// TNEVBLOBStream: the stream a dataset's BLOB or memo field is read and
// written through. It passes every operation to the engine BLOB stream the
// cursor opened for the field in the record buffer of the dataset's state;
// freeing it closes the field's BLOB, which moves written content into the
// record buffer. A stream for which no engine stream could be opened reads
// and writes nothing and has size 0.

#include <cstdint>

#include "engine/components/NEVCursor.h"
#include "engine/foundation/NEVStream.h"

class TNEVDataSet;
class TNEVField;
class TNEVLocalBLOBStream;

class TNEVBLOBStream : public TNEVStream {
public:
    // Write and read-write modes need the edit or insert state (10111).
    // Opened for writing, the value is truncated to 0 bytes at once.
    TNEVBLOBStream(TNEVField& field, TNEVDataSet& dataSet, TNEVBLOBOpenMode mode);
    ~TNEVBLOBStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TNEVSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

private:
    TNEVLocalBLOBStream* FBLOBStream = nullptr;  // owned by the cursor
    TNEVField& FField;
    TNEVDataSet& FDataSet;
    TNEVBLOBOpenMode FMode;
};
