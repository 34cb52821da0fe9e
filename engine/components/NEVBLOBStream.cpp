/*
 * Opens a field's value through the dataset's cursor, forwards stream calls to it, and finishes
 * the work on destruction. Writes and resizes set the modified flag, which the destructor reads to
 * decide whether the dataset is told of a change.
 */
#include "engine/components/NEVBLOBStream.h"

#include "engine/components/NEVDataSet.h"
#include "engine/components/NEVLocalBLOBStream.h"
#include "engine/foundation/NEVExcept.h"

TNEVBLOBStream::TNEVBLOBStream(TNEVField& field, TNEVDataSet& dataSet, TNEVBLOBOpenMode mode)
    : FField(field), FDataSet(dataSet), FMode(mode) {
    // Raised before the cursor is touched; a constructor that throws gets no destructor call, so
    // no BLOB is closed.
    if (mode != bomRead) dataSet.CheckEditOrInsert(10111);
    TNEVCursor* cursor = dataSet.Handle();
    uint8_t* record = dataSet.ActiveBuffer();
    if (!cursor || !record) return;
    // The cursor is pointed at the dataset's active record only while the stream opens; both the
    // failure and success paths restore it.
    const TNEVCursorPosition saved = cursor->SavePosition();
    cursor->FCurrentRecordBuffer = record;
    cursor->FCurrentRecordID = cursor->BookmarkRecordID(record);
    try {
        FBLOBStream = cursor->InternalCreateBlobStream(
            {.ToInsert = dataSet.State() == dsInsert, .ToEdit = dataSet.State() == dsEdit, .CanDoGetRecordBuffer = true},
            mode, field.FieldNo());
    } catch (...) {
        cursor->RestorePosition(saved);
        throw;
    }
    cursor->RestorePosition(saved);
    if (FBLOBStream) {
        FBlockSize = FBLOBStream->BlockSize();
        if (mode == bomWrite) FBLOBStream->SetSize(0);
    }
}

TNEVBLOBStream::~TNEVBLOBStream() {
    if (!FBLOBStream) return;
    // Read before CloseBlob, because the cursor owns the stream and it is not used after closing.
    const bool modified = FBLOBStream->Modified();
    try {
        FDataSet.CloseBlob(FField);
    } catch (...) {
        // A destructor must not throw; the field keeps its previous value.
        return;
    }
    if (modified) FDataSet.FieldChanged();
}

int64_t TNEVBLOBStream::Read(void* buffer, int64_t count) {
    return FBLOBStream ? FBLOBStream->Read(buffer, count) : 0;
}

int64_t TNEVBLOBStream::Write(const void* buffer, int64_t count) {
    if (!FBLOBStream) return 0;
    const int64_t done = FBLOBStream->Write(buffer, count);
    // A write that stores nothing leaves the flag as it was.
    if (done > 0) FBLOBStream->SetModified(true);
    return done;
}

int64_t TNEVBLOBStream::Seek(int64_t offset, TNEVSeekOrigin origin) {
    return FBLOBStream ? FBLOBStream->Seek(offset, origin) : 0;
}

int64_t TNEVBLOBStream::GetSize() {
    return FBLOBStream ? FBLOBStream->GetSize() : 0;
}

void TNEVBLOBStream::SetSize(int64_t newSize) {
    if (!FBLOBStream) return;
    FBLOBStream->SetSize(newSize);
    // Resizing to the current size also counts as a change; a resize that did not take effect does
    // not.
    if (FBLOBStream->GetSize() == newSize) FBLOBStream->SetModified(true);
}
