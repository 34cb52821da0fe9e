#pragma once
// Helpers of the index tests: an in-memory page manager (the page cache and
// session bookkeeping of the engine over a map of page images), a table of
// records in memory for record keys, and error expectations.

#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/NEVErrorExpect.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/RecordKeyRef.h"
#include "engine/storage/PageManager.h"

namespace index_test {

inline constexpr int32_t kSession = 0;

// Pages live as images in a map; numbers are handed out from 2 up and freed
// numbers are reused. Freeing a free page fails the test.
class MemoryPageManager : public TNEVPageManager {
public:
    explicit MemoryPageManager(uint16_t pageSize = 4056) { SetPageGeometry(pageSize); }

    int32_t GetPageCount() override { return FNextPageNo; }
    void InternalAddPage(TNEVPage* page) override {
        int32_t pageNo;
        if (!FFree.empty()) {
            pageNo = *FFree.begin();
            FFree.erase(FFree.begin());
        } else {
            pageNo = FNextPageNo++;
        }
        page->SetPageNo(pageNo);
        page->AllocPageBuffer();
        FUsed.insert(pageNo);
    }
    void InternalRemovePage(int32_t pageNo) override {
        EXPECT_TRUE(FUsed.count(pageNo)) << "page " << pageNo << " freed twice";
        FUsed.erase(pageNo);
        FImages.erase(pageNo);
        FFree.insert(pageNo);
    }
    bool InternalReadPage(TNEVPage* page) override {
        auto image = FImages.find(page->PageNo());
        if (image == FImages.end()) return false;
        page->AllocPageBuffer();
        std::memcpy(page->PageBuffer(), image->second.data(), PageSize());
        return true;
    }
    void InternalWritePage(TNEVPage* page) override {
        FImages[page->PageNo()].assign(page->PageBuffer(), page->PageBuffer() + PageSize());
    }

    // Pages in use, committed or not.
    size_t UsedPageCount() const { return FUsed.size(); }
    // The committed image of a page (empty when none).
    std::vector<uint8_t>& Image(int32_t pageNo) { return FImages[pageNo]; }
    // Every committed image, to damage and restore.
    std::map<int32_t, std::vector<uint8_t>>& Images() { return FImages; }
    // Commits and drops the cache, so that the next reads come from the images.
    void CommitAndFlush(int32_t sessionID = kSession) {
        ApplyChanges(sessionID);
        ClearCache();
    }

private:
    int32_t FNextPageNo = 2;
    std::set<int32_t> FFree;
    std::set<int32_t> FUsed;
    std::map<int32_t, std::vector<uint8_t>> FImages;
};

// A table whose records are memory record buffers kept by record id.
class MemoryTable : public TNEVIndexedTable {
public:
    struct Field {
        std::string Name;
        TNEVBaseFieldType Type;
        int32_t Size;  // memory data size
    };

    explicit MemoryTable(std::vector<Field> fields) : FFields(std::move(fields)) {
        FBitmapSize = int32_t((FFields.size() + 7) / 8);
        int32_t offset = FBitmapSize;
        for (const Field& field : FFields) {
            FOffsets.push_back(offset);
            offset += field.Size;
        }
        FRecordSize = offset;
    }

    bool HasFieldDefs() const override { return !FFields.empty(); }
    bool FindKeyField(const std::string& fieldName, TNEVKeyField& field) const override {
        for (size_t i = 0; i < FFields.size(); ++i) {
            if (strcasecmp(FFields[i].Name.c_str(), fieldName.c_str()) == 0) {
                field = {int32_t(i), FFields[i].Type, FFields[i].Size, FOffsets[i]};
                return true;
            }
        }
        return false;
    }
    int32_t MemoryRecordBufferSize() const override { return FRecordSize; }
    bool ReadRecordForKey(int32_t, const TNEVPageItemID& recordID, uint8_t* recordBuffer) override {
        ++FReads;
        auto record = FRecords.find(Id(recordID));
        if (record == FRecords.end()) return false;
        std::memcpy(recordBuffer, record->second.data(), record->second.size());
        return true;
    }

    // A fresh record: every field null.
    std::vector<uint8_t> NewRecord() const {
        std::vector<uint8_t> record(size_t(FRecordSize), 0);
        std::memset(record.data(), 0xFF, size_t(FBitmapSize));
        return record;
    }
    void SetNull(std::vector<uint8_t>& record, int32_t fieldNo) const { record[size_t(fieldNo / 8)] |= uint8_t(1u << (fieldNo % 8)); }
    void SetBytes(std::vector<uint8_t>& record, int32_t fieldNo, const void* value, size_t size) const {
        record[size_t(fieldNo / 8)] &= uint8_t(~(1u << (fieldNo % 8)));
        std::memset(record.data() + FOffsets[size_t(fieldNo)], 0, size_t(FFields[size_t(fieldNo)].Size));
        std::memcpy(record.data() + FOffsets[size_t(fieldNo)], value, size);
    }
    void SetInt32(std::vector<uint8_t>& record, int32_t fieldNo, int32_t value) const {
        SetBytes(record, fieldNo, &value, 4);
    }
    void SetWide(std::vector<uint8_t>& record, int32_t fieldNo, const std::u16string& text) const {
        SetBytes(record, fieldNo, text.data(), text.size() * 2);
    }
    void Store(const TNEVPageItemID& recordID, std::vector<uint8_t> record) { FRecords[Id(recordID)] = std::move(record); }
    void Remove(const TNEVPageItemID& recordID) { FRecords.erase(Id(recordID)); }
    int64_t Reads() const { return FReads; }
    int32_t Offset(int32_t fieldNo) const { return FOffsets[size_t(fieldNo)]; }
    const Field& FieldAt(int32_t fieldNo) const { return FFields[size_t(fieldNo)]; }
    static bool IsNull(const std::vector<uint8_t>& record, int32_t fieldNo) {
        return (record[size_t(fieldNo / 8)] >> (fieldNo % 8)) & 1;
    }

private:
    static int64_t Id(const TNEVPageItemID& id) { return (int64_t(id.PageNo) << 16) | id.PageItemNo; }

    std::vector<Field> FFields;
    std::vector<int32_t> FOffsets;
    int32_t FBitmapSize = 0;
    int32_t FRecordSize = 0;
    std::map<int64_t, std::vector<uint8_t>> FRecords;
    int64_t FReads = 0;
};

inline std::vector<uint8_t> RecordIdBytes(int32_t pageNo, uint16_t itemNo) {
    std::vector<uint8_t> bytes(6);
    std::memcpy(bytes.data(), &pageNo, 4);
    std::memcpy(bytes.data() + 4, &itemNo, 2);
    return bytes;
}

}  // namespace index_test
