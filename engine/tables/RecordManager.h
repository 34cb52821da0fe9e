#pragma once
// The record managers: TNEVBaseRecordManager (the common base: record
// count, change counter, memory record size) and TNEVDiskRecordManager,
// which keeps a table's records in fixed slots of record pages
// (SmallRecordPage.h) and lists those pages in the table's record page
// index (a B-tree of (page number, record count) entries).
//
// Record ids: TNEVPageItemID (page number, slot), compared by page number
// first, then by slot. A record keeps its id for its whole life.
//
// Physical order: record pages in page-number order of the record page
// index, slots in slot order within a page. Record numbers in that order
// count from 1; the record bit number of a record is
// PageNo x MaxRecordsOnPage + PageItemNo.
//
// A page is a valid record page of the table when the database suppresses
// header errors (repair), or the file format version is below 2.99, or its
// header State is not above 2147483645, its page type is 10 and its
// ObjectID is the table id. Walks treat any other page as the end of the
// table.
//
// Most-updated record, record part: 32-bit FTableState, then the low 32
// bits of FRecordCount (MostUpdatedRecord.h).
//
// Every page fetched is released on every path (TNEVPageGuard). The
// manager has no lock of its own: callers hold the database data lock.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/NEVExcept.h"

#include "engine/foundation/NEVMemory.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/PageManager.h"

class TNEVStream;
class TNEVBaseFieldManager;
class TNEVDiskPageManager;
class TNEVDiskTableData;
class TNEVInternalDBTransactedAccessFile;
class TNEVBTreeRecordPageIndex;
class TNEVSmallRecordPage;

enum TNEVGetRecordMode : uint8_t { grmCurrent = 0, grmNext = 1, grmPrior = 2 };
enum TNEVGetRecordResult : uint8_t { grrOK = 0, grrBOF = 1, grrEOF = 2, grrError = 3 };

// The request and answer of every record walk.
struct TNEVNavigationInfo {
    TNEVGetRecordMode GetRecordMode = grmNext;
    int32_t IndexID = -1;
    TNEVPageItemID RecordID{-1, 0};
    uint8_t* RecordBuffer = nullptr;  // a memory record buffer, or none to move without reading
    bool FirstPosition = false;       // before the first record
    bool LastPosition = false;        // after the last record
    TNEVGetRecordResult GetRecordResult = grrOK;
};

class TNEVBaseRecordManager {
public:
    TNEVBaseRecordManager() = default;
    virtual ~TNEVBaseRecordManager() = default;
    TNEVBaseRecordManager(const TNEVBaseRecordManager&) = delete;
    TNEVBaseRecordManager& operator=(const TNEVBaseRecordManager&) = delete;

    // Virtual operations, in slot order.
    virtual void Empty(int32_t sessionID) = 0;
    virtual void AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TNEVPageItemID& recordID) = 0;
    virtual bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TNEVPageItemID& recordID) = 0;
    virtual bool DeleteRecord(int32_t sessionID, const TNEVPageItemID& recordID) = 0;
    virtual void GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo) = 0;
    // -1, 0 or 1: page number first, then slot.
    virtual int CompareRecordID(const TNEVPageItemID& recordID1, const TNEVPageItemID& recordID2) const;
    // The record count divided by 2.
    virtual int64_t GetApproximateRecNo(int32_t sessionID, const TNEVPageItemID& recordID);

    // The record part of the most-updated record at `offset` (advanced);
    // loading sets the high half of the record count to 0. Data past
    // `bufferSize` raises 20164.
    void LoadMostUpdated(const uint8_t* buffer, int32_t bufferSize, int32_t& offset);
    void SaveMostUpdated(uint8_t* buffer, int32_t bufferSize, int32_t& offset) const;

    int64_t RecordCount() const { return FRecordCount; }
    int32_t TableState() const { return FTableState; }
    int32_t RecordBufferSize() const { return FRecordBufferSize; }

protected:
    int64_t FRecordCount = 0;
    int32_t FTableState = 0;
    int32_t FRecordBufferSize = 0;
};

class TNEVDiskRecordManager : public TNEVBaseRecordManager {
public:
    // Creates the record page index object (not opened yet). `tableID` is
    // the table's object id, written into the ObjectID of its record pages.
    TNEVDiskRecordManager(TNEVPageManager& pageManager, TNEVDiskTableData* tableData,
                          TNEVInternalDBTransactedAccessFile* mostUpdatedFile, TNEVBaseFieldManager& fieldManager,
                          int32_t tableID);
    ~TNEVDiskRecordManager() override;

    // Stores the sizes, allocates the scratch disk record, computes the
    // slots per page and hands them to the record page index, and sets the
    // record count and table state to 0. No fields: 20142; a record too
    // large for one slot on a page: 20174.
    void Init(int32_t recordBufferSize, int32_t diskRecordBufferSize, int32_t fieldCount);

    // Item 4 of the metadata stream: the root page of the record page index.
    void LoadMetadata(TNEVStream& stream);
    void SaveMetadata(TNEVStream& stream) const;
    // An empty record page index, in the system session.
    void CreateRecordPageIndex();

    // Adds into the lowest free slot of a page with room (a new page when
    // none has room); a failure raises, and the caller cancels the change.
    void AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TNEVPageItemID& recordID) override;
    // False (nothing changed) when the slot is free.
    bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TNEVPageItemID& recordID) override;
    // False when the slot is free; a page left empty is removed.
    bool DeleteRecord(int32_t sessionID, const TNEVPageItemID& recordID) override;
    void GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& navigationInfo) override;
    // Removes every record page and empties the index.
    void Empty(int32_t sessionID) override;
    // Empties, then drops the record page index.
    void Delete(int32_t sessionID);

    // 1-based position of the record in physical order.
    void GetRecNo(int32_t sessionID, const TNEVPageItemID& recordID, int64_t& recNo);
    // The id of the record at 1-based position recNo (20146 when its page
    // has fewer records than the index says).
    void SetRecNo(int32_t sessionID, TNEVPageItemID& recordID, int64_t recNo);

    // Repair: a new index of every page of the table the free-space map
    // marks used, with its used slots; the record count is recounted.
    void RebuildRecordPageIndex(int32_t sessionID);
    // 20292 when the index's counts do not add up to the record count.
    void ValidateRecordPageIndex(int32_t sessionID);
    // Repair: the bytes of a free slot read as a record, in memory form,
    // for a record whose slot bit was lost while its bytes survive. False
    // for a used slot, a slot past the page's, and a page that is not a
    // record page of this table by its header (type and ObjectID, whatever
    // the repair setting says).
    bool ReadFreeSlot(int32_t sessionID, const TNEVPageItemID& recordID, uint8_t* recordBuffer);

    // True when the page is a valid record page of this table (see above).
    bool IsValidRecordPage(const TNEVPage& page) const;

    int64_t RecordBitNo(const TNEVPageItemID& recordID) const {
        return int64_t(recordID.PageNo) * FMaxRecordsOnPage + recordID.PageItemNo;
    }
    TNEVPageItemID RecordIDOfBitNo(int64_t bitNo) const {
        return TNEVPageItemID{int32_t(bitNo / FMaxRecordsOnPage), uint16_t(bitNo % FMaxRecordsOnPage)};
    }

    // The table's bit space: (last record page + 1) x MaxRecordsOnPage; 0
    // for a table without record pages.
    int64_t GetRecordBitCapacity(int32_t sessionID);

    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    int32_t DiskRecordBufferSize() const { return FDiskRecordBufferSize; }
    int32_t TableID() const { return FTableID; }
    TNEVBTreeRecordPageIndex& RecordPageIndex() { return *FRecordPageIndex; }
    TNEVInternalDBTransactedAccessFile* MostUpdatedFile() const { return LMostUpdatedFile; }
    TNEVDiskTableData* TableData() const { return LTableData; }

private:
    TNEVPageGuard FetchPage(int32_t sessionID, int32_t pageNo, uint16_t pageType);
    // Finds the record at the given place of `page` and reads it; false when none.
    bool ReadFound(TNEVSmallRecordPage& view, const TNEVPageItemID& recordID, TNEVNavigationInfo& info);
    void WalkFromFirst(int32_t sessionID, TNEVNavigationInfo& info);
    void WalkFromLast(int32_t sessionID, TNEVNavigationInfo& info);
    void WalkNext(int32_t sessionID, TNEVNavigationInfo& info);
    void WalkPrior(int32_t sessionID, TNEVNavigationInfo& info);
    // The first (or last) record of the neighbouring record page `pageNo`;
    // `end` when that page is no valid record page of this table.
    void ReadNeighbourPageEnd(int32_t sessionID, int32_t pageNo, bool first, TNEVGetRecordResult end,
                              int32_t notReadCode, TNEVNavigationInfo& info);
    void ReadCurrent(int32_t sessionID, TNEVNavigationInfo& info);
    void Found(TNEVNavigationInfo& info, const TNEVPageItemID& recordID);

    std::unique_ptr<TNEVBTreeRecordPageIndex> FRecordPageIndex;
    TNEVPageManager* LPageManager;
    // The same page manager when it is a database file's (header version,
    // repair setting, free-space map); nullptr for other page managers.
    TNEVDiskPageManager* LDiskPageManager;
    TNEVBaseFieldManager* LFieldManager;
    TNEVInternalDBTransactedAccessFile* LMostUpdatedFile;
    TNEVDiskTableData* LTableData;
    int32_t FTableID;
    int32_t FMaxRecordsOnPage = 0;
    int32_t FDiskRecordBufferSize = 0;
    TNEVMemPtr FTempDiskRecordBuffer;  // one disk record of scratch space
};
