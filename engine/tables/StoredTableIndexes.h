#pragma once
// TNEVStoredTableIndexes: the indexes and BLOBs of a table opened for
// reading by TNEVStoredTable, for tools: records in the leaf order of an
// index, BLOB values of a record, and the structural check of the table.
//
// The check reports one finding per fault, each a line of text naming the
// table (and the index, record or field) and the problem:
//   * an index tree or the BLOB page index that fails its integrity check;
//   * a record page index whose counts disagree with the stored count;
//   * an index that does not hold exactly one entry per record;
//   * a BLOB reference that does not resolve to a readable value;
//   * a small-BLOB page missing from the BLOB page index, listed there with
//     a byte count other than its entries take, or listed though no record
//     of the table has a value on it.
// Faults of one kind in one index or field are listed up to
// kMaxFindingsPerKind times, then counted in one more line.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/IndexManager.h"
#include "engine/tables/RecordIndexContext.h"

class TNEVBlobFieldStream;
class TNEVDiskPageManager;
class TNEVStoredTable;

// One BLOB value of a record, open for reading front to back in pieces of
// the caller's size, so that a value of any size passes through a small
// buffer. A value on pages of its own is read from them as it is asked for,
// a page at a time. A small value goes through the BLOB cache: a private
// copy of the record buffer names the value's cache entry, which is dropped
// when this object is destroyed. It must not outlive the manager.
class TNEVStoredBlobValue {
public:
    TNEVStoredBlobValue(TNEVDiskBlobManager& blobs, int32_t sessionID, std::vector<uint8_t> recordBuffer,
                        int32_t fieldNo);
    ~TNEVStoredBlobValue();
    TNEVStoredBlobValue(const TNEVStoredBlobValue&) = delete;
    TNEVStoredBlobValue& operator=(const TNEVStoredBlobValue&) = delete;

    // The value's size, decompressed.
    int64_t Size() const { return FSize; }
    // Whether the value is on pages of its own rather than a small-BLOB page.
    bool IsLarge() const { return bool(FLarge); }
    // The next `count` bytes of the value; 20272 when the value ends early.
    void ReadExact(void* buffer, int64_t count);

private:
    TNEVDiskBlobManager& LBlobs;
    std::vector<uint8_t> FRecordBuffer;
    int32_t FFieldNo;
    std::unique_ptr<TNEVStream> FLarge;  // a large value read from its pages, else
    std::unique_ptr<TNEVBlobFieldStream> FStream;  // the value through the BLOB cache
    int64_t FSize = 0;
};

class TNEVStoredTableIndexes : public TNEVIndexTableData {
public:
    static constexpr int kMaxFindingsPerKind = 20;

    // `table` must be open and outlive this object.
    TNEVStoredTableIndexes(TNEVDiskPageManager& pageManager, TNEVStoredTable& table, int32_t sessionID = 0);
    ~TNEVStoredTableIndexes() override;

    // The object id of the index of that name (case-insensitive), or -1.
    int32_t FindIndexByName(const std::string& indexName) const;
    // Visits the records in the index's leaf order until `visit` returns
    // false; `record` holds the memory record (BLOB slots: reference only).
    void WalkIndex(int32_t indexID,
                   const std::function<bool(const TNEVPageItemID& recordID, const uint8_t* record)>& visit);
    // The value of a BLOB field of a record read from the table (empty for
    // null), decompressed. Engine errors of a damaged value propagate.
    std::vector<uint8_t> ReadBlobValue(const uint8_t* record, int32_t fieldNo);
    // The same value open for reading in pieces, or null for a null value.
    std::unique_ptr<TNEVStoredBlobValue> OpenBlobValue(const uint8_t* record, int32_t fieldNo);
    // Appends the findings of the structural check; true when there were none.
    bool Check(std::vector<std::string>& findings);

    // TNEVIndexTableData
    TNEVBaseRecordManager& RecordManager() override;
    const TNEVFieldDefs& FieldDefs() const override;
    // The table is read only: 20271.
    int32_t GetNewObjectId() override;

    TNEVBaseIndexManager& IndexManager() { return *FIndexManager; }
    TNEVDiskBlobManager& BlobManager() { return *FBlobManager; }

private:
    void CheckIndexes(std::vector<std::string>& findings);
    void CheckIndexEntries(std::vector<std::string>& findings, const std::vector<int32_t>& defNos);
    void CheckBlobs(std::vector<std::string>& findings);
    // Reads a BLOB value to its end, a piece at a time, for the errors it
    // raises; the small-BLOB page it lies on, or -1 (on pages of its own).
    int32_t ReadThrough(const uint8_t* record, int32_t fieldNo);
    // The BLOB page index against the small-BLOB pages the records' values
    // lie on (sorted, each once); with allRead, a page listed that no value
    // lies on is a finding too.
    void CheckBlobPageIndexAgainst(std::vector<std::string>& findings, const std::vector<int32_t>& smallPages,
                                   bool allRead);
    std::string Prefix() const;
    // The finding of an index the tree check refused; `index` is null when
    // it could not be opened.
    std::string IndexFinding(const TNEVIndexDef& def, TNEVBTreeRecordIndex* index, const ENEVException& e) const;

    TNEVDiskPageManager& LPageManager;
    TNEVStoredTable& LTable;
    int32_t FSessionID;
    std::unique_ptr<TNEVBaseIndexManager> FIndexManager;
    std::unique_ptr<TNEVDiskBlobManager> FBlobManager;
};
