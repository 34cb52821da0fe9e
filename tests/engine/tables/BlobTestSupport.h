#pragma once
// Fixtures of the BLOB storage tests: a table of three fields (an id, a
// BLOB and a memo) on pages of 4056 bytes, record buffers, and setting and
// reading a field's value through the field streams.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "tests/NEVErrorExpect.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/indexes/TemporaryPageManager.h"
#include "engine/tables/BlobFormat.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordManager.h"

namespace blob_test {

inline constexpr uint16_t kPageSize = 4056;  // 4016 bytes of page data
inline constexpr int32_t kSession = 0;
inline constexpr int32_t kBlobField = 1;
inline constexpr int32_t kMemoField = 2;

// Bytes that do not repeat within a page, so a misplaced copy shows.
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 gen(seed);
    for (auto& b : v) b = uint8_t(gen());
    return v;
}

// Text that compresses well.
inline std::vector<uint8_t> Text(size_t n) {
    static const std::string words = "e2-e4 e7-e5 Ng1-f3 Nb8-c6 Bf1-b5 a7-a6 Bb5-a4 Ng8-f6 O-O Bf8-e7 ";
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(words[(i * 7 + i / 97) % words.size()]);
    return v;
}

// Walks records kept as memory record buffers, in their order.
class ListRecordManager : public TNEVBaseRecordManager {
public:
    explicit ListRecordManager(int32_t recordBufferSize) { FRecordBufferSize = recordBufferSize; }
    void Empty(int32_t) override { Records.clear(); }
    void AddRecord(int32_t, const uint8_t*, TNEVPageItemID&) override { throw std::runtime_error("stores no records"); }
    bool UpdateRecord(int32_t, const uint8_t*, const TNEVPageItemID&) override { return false; }
    bool DeleteRecord(int32_t, const TNEVPageItemID&) override { return false; }
    void GetRecordBuffer(int32_t, TNEVNavigationInfo& info) override {
        const size_t next = info.FirstPosition ? 0 : size_t(info.RecordID.PageNo) + 1;
        info.FirstPosition = info.LastPosition = false;
        if (next >= Records.size()) {
            info.GetRecordResult = grrEOF;
            return;
        }
        info.RecordID = TNEVPageItemID{int32_t(next), 0};
        // A read record has no cache handles.
        std::memcpy(info.RecordBuffer, Records[next].data(), Records[next].size());
        info.GetRecordResult = grrOK;
    }
    std::vector<std::vector<uint8_t>> Records;
};

class BlobTable {
public:
    explicit BlobTable(uint8_t algorithm = acaNone, uint8_t mode = 0, int32_t blockSize = 102400)
        : Pages(kPageSize) {
        TNEVFieldDefs& defs = Fields.FieldDefs();
        defs.AddCreated().SetFieldDefDataType(aftCardinal, 0);
        defs.AddCreated().SetFieldDefDataType(aftBlob, 0);
        defs.AddCreated().SetFieldDefDataType(aftMemo, 0);
        defs.GetFieldDef(0).SetName("id");
        defs.GetFieldDef(1).SetName("Pos_mas");
        defs.GetFieldDef(2).SetName("kom_name");
        for (int32_t f : {kBlobField, kMemoField}) defs.GetFieldDef(f).SetBLOBCompression(algorithm, mode, blockSize);
        Fields.RecalcFieldOffsets();
        Records = std::make_unique<ListRecordManager>(defs.GetMemoryRecordBufferSize());
        Blobs = std::make_unique<TNEVDiskBlobManager>(Pages, *Records, Fields);
        Blobs->CreateBlobPageIndex();
        Pages.ApplyChanges(kNEVSystemSessionID);
    }
    ~BlobTable() { EXPECT_EQ(Blobs->BlobCacheCount(), 0u) << "cache entries left"; }

    std::vector<uint8_t> NewRecord() const {
        std::vector<uint8_t> record(size_t(Fields.FieldDefs().GetMemoryRecordBufferSize()), 0);
        std::memset(record.data(), 0xFF, size_t(Fields.FieldDefs().GetNullBitmapSize()));
        return record;
    }
    // Sets the field through a write stream, as a cursor does.
    void Set(std::vector<uint8_t>& record, int32_t field, const std::vector<uint8_t>& value) {
        auto stream = Blobs->CreateBlobStream(kSession, record.data(), field, true, false);
        stream->SetSize(0);
        if (!value.empty()) stream->WriteBufferExact(value.data(), int64_t(value.size()), 1);
        Blobs->CopyBlobFromStreamToRecordBuffer(record.data(), field, *stream);
    }
    // Writes the record's modified values and commits, as a post does.
    void Post(std::vector<uint8_t>& record) {
        Blobs->WriteBlobs(kSession, record.data());
        Pages.ApplyChanges(kSession);
    }
    // Reads the field through a read stream and releases its cache entry.
    std::vector<uint8_t> Get(std::vector<uint8_t>& record, int32_t field) {
        auto stream = Blobs->CreateBlobStream(kSession, record.data(), field, false, false);
        std::vector<uint8_t> value(size_t(stream->GetSize()));
        if (!value.empty()) stream->ReadBufferExact(value.data(), int64_t(value.size()), 1);
        Blobs->ClearBlobInRecordBuffer(record.data(), field, true);
        return value;
    }
    TNEVPageItemID Reference(const std::vector<uint8_t>& record, int32_t field) const {
        return NEVReadBlobReference(record.data() + Fields.FieldDefs().GetFieldDef(field).MemoryOffset());
    }
    void SetReference(std::vector<uint8_t>& record, int32_t field, TNEVPageItemID ref) const {
        NEVWriteBlobReference(record.data() + Fields.FieldDefs().GetFieldDef(field).MemoryOffset(), ref);
    }
    int32_t AllocatedSpace(int32_t pageNo) {
        return Blobs->BlobPageIndex().GetBlobPageAllocatedSpace(kSession, pageNo);
    }
    // Pages in use, the BLOB page index's root included.
    int32_t UsedPages() const { return Pages.UsedPageCount(); }

    TNEVTemporaryPageManager Pages;
    TNEVBaseFieldManager Fields;
    std::unique_ptr<ListRecordManager> Records;
    std::unique_ptr<TNEVDiskBlobManager> Blobs;
};

}  // namespace blob_test
