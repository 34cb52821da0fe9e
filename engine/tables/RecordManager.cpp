/*
 * Stores a table's fixed-size records in page slots and walks them in physical order, with a
 * B-tree index telling which pages hold records and how many. Init must run before any record
 * operation, because it sets the slot count and allocates the one scratch disk record that adds,
 * updates and reads share. A change converts the memory record into that scratch buffer, edits the
 * page through a TNEVSmallRecordPage view, then adjusts the counters and, for adds and deletes,
 * the index. GetRecordBuffer sends a request to one of the walk helpers, which answer through
 * TNEVNavigationInfo.
 */
#include "engine/tables/RecordManager.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/foundation/NEVExcept.h"
#include "engine/indexes/BTreePageIndex.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/FieldManager.h"
#include "engine/tables/MetaObjectDef.h"
#include "engine/tables/MetaStreamIO.h"
#include "engine/tables/MostUpdatedRecord.h"
#include "engine/tables/SmallRecordPage.h"

// ---------------------------------------------------------------------------
// TNEVBaseRecordManager

int TNEVBaseRecordManager::CompareRecordID(const TNEVPageItemID& recordID1, const TNEVPageItemID& recordID2) const {
    if (recordID1.PageNo != recordID2.PageNo) return recordID1.PageNo < recordID2.PageNo ? -1 : 1;
    if (recordID1.PageItemNo != recordID2.PageItemNo) return recordID1.PageItemNo < recordID2.PageItemNo ? -1 : 1;
    return 0;
}

// Both arguments are ignored: the midpoint stands in for any record, so 101 records give 50
// without reading a page.
int64_t TNEVBaseRecordManager::GetApproximateRecNo(int32_t, const TNEVPageItemID&) { return FRecordCount / 2; }

// Reads in the order SaveMostUpdated writes, with `offset` moved along by the two calls; changing
// the order on one side alone would swap the state and the count.
void TNEVBaseRecordManager::LoadMostUpdated(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
    FTableState = NEVMostUpdatedGetInt32(buffer, bufferSize, offset);
    // The cast through uint32_t stops sign extension: a stored FFFFFFFF hex loads as 4294967295,
    // not as -1.
    FRecordCount = int64_t(uint32_t(NEVMostUpdatedGetInt32(buffer, bufferSize, offset)));
}

void TNEVBaseRecordManager::SaveMostUpdated(uint8_t* buffer, int32_t bufferSize, int32_t& offset) const {
    NEVMostUpdatedPutInt32(buffer, bufferSize, offset, FTableState);
    // Only the low 32 bits are kept, so a count of 4294967301 is saved as 5.
    NEVMostUpdatedPutInt32(buffer, bufferSize, offset, int32_t(uint32_t(uint64_t(FRecordCount))));
}

// ---------------------------------------------------------------------------
// TNEVDiskRecordManager: set-up and metadata

TNEVDiskRecordManager::TNEVDiskRecordManager(TNEVPageManager& pageManager, TNEVDiskTableData* tableData,
                                             TNEVInternalDBTransactedAccessFile* mostUpdatedFile,
                                             TNEVBaseFieldManager& fieldManager, int32_t tableID)
    : FRecordPageIndex(std::make_unique<TNEVBTreeRecordPageIndex>(pageManager)),
      LPageManager(&pageManager),
      LDiskPageManager(dynamic_cast<TNEVDiskPageManager*>(&pageManager)),
      LFieldManager(&fieldManager),
      LMostUpdatedFile(mostUpdatedFile),
      LTableData(tableData),
      FTableID(tableID) {}

// Defined here and not in the header, because the unique_ptr needs the complete
// TNEVBTreeRecordPageIndex type to destroy it and the header only forward-declares that class.
TNEVDiskRecordManager::~TNEVDiskRecordManager() = default;

void TNEVDiskRecordManager::Init(int32_t recordBufferSize, int32_t diskRecordBufferSize, int32_t fieldCount) {
    if (fieldCount <= 0) NEVRaise(20142, "Error creating table - no fields were specified");
    FRecordBufferSize = recordBufferSize;
    FDiskRecordBufferSize = diskRecordBufferSize;
    // The slot count follows from the page size and the disk record size, so both must match those
    // the table's pages were written with; otherwise the bitmap length and the slot offsets shift.
    FMaxRecordsOnPage = NEVMaxRecordsOnPage(LPageManager->PageDataSize(), diskRecordBufferSize);
    if (FMaxRecordsOnPage <= 0)
        NEVRaise(20174,
                 "Cannot create table. Record is too large to fit in current database page. Please increase page "
                 "size of database file or decrease record size");
    // Holds exactly one disk record, and its content lasts only until the next add, update or read
    // on this manager.
    FTempDiskRecordBuffer = NEVAllocBuffer(uint64_t(diskRecordBufferSize));
    FRecordPageIndex->SetMaxRecordsOnPage(FMaxRecordsOnPage);
    FRecordCount = 0;
    FTableState = 0;
}

void TNEVDiskRecordManager::LoadMetadata(TNEVStream& stream) {
    FRecordPageIndex->OpenIndex(NEVReadInt32(stream, mscRecordPageIndexRoot));
}

void TNEVDiskRecordManager::SaveMetadata(TNEVStream& stream) const {
    NEVWriteInt32(stream, FRecordPageIndex->RootPageNo(), NEVWriteCode(mscRecordPageIndexRoot));
}

void TNEVDiskRecordManager::CreateRecordPageIndex() { FRecordPageIndex->CreateIndex(kNEVSystemSessionID); }

// The tests run from most to least lenient: repair mode or an old file version accepts the page
// without looking at its header. With a page manager that is not a disk one, only the header test
// applies.
bool TNEVDiskRecordManager::IsValidRecordPage(const TNEVPage& page) const {
    if (LDiskPageManager) {
        const TNEVDatabaseFreeSpaceManager* freeSpace = LDiskPageManager->FreeSpaceManager();
        if (freeSpace && freeSpace->SuppressDBHeaderErrors()) return true;
        if (LDiskPageManager->DBHeader()->Version < kNEVFirstCurrentFormatVersion) return true;
    }
    const TNEVDiskPageHeader* header = page.PageHeader();
    return header->State <= kNEVPageStateWrap && header->PageType == ptTableRecord && header->ObjectID == FTableID;
}

bool TNEVDiskRecordManager::ReadFreeSlot(int32_t sessionID, const TNEVPageItemID& recordID, uint8_t* recordBuffer) {
    if (recordID.PageNo <= 0) return false;
    // Fetched with any page type, so that the header test below can answer false for a page of
    // another kind.
    TNEVPageGuard page = FetchPage(sessionID, recordID.PageNo, kNEVAnyPageType);
    const TNEVDiskPageHeader* header = page->PageHeader();
    if (header->PageType != ptTableRecord || header->ObjectID != FTableID) return false;
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    // The range test has to come first: IsSlotUsed also returns false for a slot past the end,
    // which alone would look like a free slot.
    if (recordID.PageItemNo >= FMaxRecordsOnPage || view.IsSlotUsed(recordID.PageItemNo)) return false;
    if (!view.ReadSlotBytes(recordID.PageItemNo, FTempDiskRecordBuffer.get())) return false;
    LFieldManager->DiskRecordBufferToMemRecordBuffer(FTempDiskRecordBuffer.get(), recordBuffer);
    return true;
}

TNEVPageGuard TNEVDiskRecordManager::FetchPage(int32_t sessionID, int32_t pageNo, uint16_t pageType) {
    return LPageManager->GetPageGuarded(sessionID, pageNo, true, pageType);
}

// ---------------------------------------------------------------------------
// Changes

void TNEVDiskRecordManager::AddRecord(int32_t sessionID, const uint8_t* recordBuffer, TNEVPageItemID& recordID) {
    int32_t pageNo = -1;
    TNEVPageGuard page;
    if (FRecordPageIndex->FindPageForNewRecord(sessionID, pageNo)) {
        page = FetchPage(sessionID, pageNo, ptTableRecord);
    } else {
        page = LPageManager->AddPageGuarded(sessionID, ptTableRecord);
        // The owner must be stamped before the page is used, since IsValidRecordPage and the
        // rebuild recognise the table's pages by this id.
        page->PageHeader()->ObjectID = FTableID;
        // A page number may come back from the free space with old bytes;
        // a new record page starts with every slot free.
        std::memset(page->PageData(), 0, size_t((FMaxRecordsOnPage + 7) / 8));
        // The number is copied while the guard still holds the page, as the index call below needs
        // it after the release.
        pageNo = page->PageNo();
    }
    LFieldManager->MemRecordBufferToDiskRecordBuffer(recordBuffer, FTempDiskRecordBuffer.get());
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    view.AddRecord(FTempDiskRecordBuffer.get(), recordID);
    ++FRecordCount;
    ++FTableState;
    // The page is given back before the index is touched, so no record page is held while index
    // pages are worked on.
    page.Release();
    // The last argument is the number of records added, here 1; RebuildRecordPageIndex passes a
    // whole page's count through the same call.
    FRecordPageIndex->AddRecord(sessionID, pageNo, 1);
}

// The record is overwritten in its own slot, so its id, the record count and the page index stay
// as they are; only the change counter moves.
bool TNEVDiskRecordManager::UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer,
                                         const TNEVPageItemID& recordID) {
    TNEVPageGuard page = FetchPage(sessionID, recordID.PageNo, ptTableRecord);
    LFieldManager->MemRecordBufferToDiskRecordBuffer(recordBuffer, FTempDiskRecordBuffer.get());
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    if (!view.UpdateRecord(FTempDiskRecordBuffer.get(), recordID)) return false;
    ++FTableState;
    return true;
}

// Clears the slot, then brings the count and index in line. A free slot returns false before any
// counter or index entry changes.
bool TNEVDiskRecordManager::DeleteRecord(int32_t sessionID, const TNEVPageItemID& recordID) {
    TNEVPageGuard page = FetchPage(sessionID, recordID.PageNo, ptTableRecord);
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    if (!view.DeleteRecord(recordID)) return false;
    --FRecordCount;
    ++FTableState;
    // Counted after the slot is cleared and before the release, because the view reads the bitmap
    // in the page itself.
    const int32_t newCount = view.GetRecordCount();
    page.Release();
    // The guard must be released by now, as the page is handed back to the page manager. A page
    // going from 1 record to 0 is removed here; one going from 5 to 4 stays.
    if (newCount == 0) LPageManager->RemovePage(sessionID, recordID.PageNo);
    // Unlike the add, this call passes the number of records left on the page, not the number
    // removed.
    FRecordPageIndex->DeleteRecord(sessionID, recordID.PageNo, newCount);
    return true;
}

// Page numbers are gathered first, so the walk over the index is complete before the first page is
// removed. The change counter restarts at 0 here instead of going up.
void TNEVDiskRecordManager::Empty(int32_t sessionID) {
    std::vector<int32_t> pages;
    int32_t pageNo = -1;
    for (bool more = FRecordPageIndex->GetFirstRecordPage(sessionID, pageNo); more;
         more = FRecordPageIndex->GetNextRecordPage(sessionID, pageNo, pageNo))
        pages.push_back(pageNo);
    for (const int32_t p : pages) LPageManager->RemovePage(sessionID, p);
    FTableState = 0;
    FRecordPageIndex->EmptyIndex(sessionID);
    FRecordCount = 0;
}

void TNEVDiskRecordManager::Delete(int32_t sessionID) {
    // Must come before the drop, because the index is the only list of the pages to remove.
    Empty(sessionID);
    FRecordPageIndex->DropIndex(sessionID);
}

// ---------------------------------------------------------------------------
// Reading and walking

void TNEVDiskRecordManager::Found(TNEVNavigationInfo& info, const TNEVPageItemID& recordID) {
    info.RecordID = recordID;
    info.GetRecordResult = grrOK;
    info.FirstPosition = false;
    info.LastPosition = false;
}

// The slot is read into the scratch buffer even when the caller wants no data, so this also proves
// that the record exists. `info` is written only on success; a miss leaves its position as it was.
bool TNEVDiskRecordManager::ReadFound(TNEVSmallRecordPage& view, const TNEVPageItemID& recordID,
                                      TNEVNavigationInfo& info) {
    if (!view.GetRecordBuffer(recordID, FTempDiskRecordBuffer.get())) return false;
    if (info.RecordBuffer) LFieldManager->DiskRecordBufferToMemRecordBuffer(FTempDiskRecordBuffer.get(), info.RecordBuffer);
    Found(info, recordID);
    return true;
}

void TNEVDiskRecordManager::WalkFromFirst(int32_t sessionID, TNEVNavigationInfo& info) {
    int32_t pageNo = -1;
    if (!FRecordPageIndex->GetFirstRecordPage(sessionID, pageNo)) {
        info.GetRecordResult = grrEOF;
        return;
    }
    TNEVPageGuard page = FetchPage(sessionID, pageNo, kNEVAnyPageType);
    // An unusable first page ends the walk quietly, whereas an indexed page without a used slot
    // raises below, since it contradicts the index.
    if (!IsValidRecordPage(*page)) {
        info.GetRecordResult = grrEOF;
        return;
    }
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    TNEVPageItemID id{};
    if (!view.GetFirstRecordID(id))
        NEVRaise(20143, "Record not found. PageNo=%d, PageRecordCount=%d", pageNo, view.GetRecordCount());
    if (!ReadFound(view, id, info)) NEVRaise(30732, "Record not found. PageNo=%d, PageRecordCount=%d", pageNo,
                                             view.GetRecordCount());
}

void TNEVDiskRecordManager::WalkFromLast(int32_t sessionID, TNEVNavigationInfo& info) {
    int32_t pageNo = -1;
    if (!FRecordPageIndex->GetLastRecordPage(sessionID, pageNo)) {
        info.GetRecordResult = grrBOF;
        return;
    }
    TNEVPageGuard page = FetchPage(sessionID, pageNo, kNEVAnyPageType);
    if (!IsValidRecordPage(*page)) {
        info.GetRecordResult = grrBOF;
        return;
    }
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    TNEVPageItemID id{};
    if (!view.GetLastRecordID(id) || !ReadFound(view, id, info)) NEVRaise(20144, "Record not found");
}

// Looks for a later used slot on the current page, then for the first record of the next indexed
// page. The current record itself need not exist any more: the search starts after its slot, so a
// deleted slot still serves as a position.
void TNEVDiskRecordManager::WalkNext(int32_t sessionID, TNEVNavigationInfo& info) {
    const TNEVPageItemID current = info.RecordID;
    {
        TNEVPageGuard page = FetchPage(sessionID, current.PageNo, kNEVAnyPageType);
        if (!IsValidRecordPage(*page)) {
            info.GetRecordResult = grrEOF;
            return;
        }
        TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
        // Works on a copy because GetNextRecordID overwrites its argument with the id it finds.
        TNEVPageItemID id = current;
        if (view.GetNextRecordID(id)) {
            if (!ReadFound(view, id, info)) NEVRaise(20145, "Record not found");
            return;
        }
    }
    // The block above has ended, so the current page is already released when the index is
    // searched and the next page fetched.
    int32_t nextPageNo = -1;
    if (!FRecordPageIndex->GetNextRecordPage(sessionID, current.PageNo, nextPageNo)) {
        info.GetRecordResult = grrEOF;
        return;
    }
    ReadNeighbourPageEnd(sessionID, nextPageNo, true, grrEOF, 20146, info);
}

// Serves both directions: WalkNext asks for the first record of the following page, WalkPrior for
// the last record of the preceding one. `end` and `notReadCode` let each caller keep its own end
// result and error number.
void TNEVDiskRecordManager::ReadNeighbourPageEnd(int32_t sessionID, int32_t pageNo, bool first,
                                                 TNEVGetRecordResult end, int32_t notReadCode,
                                                 TNEVNavigationInfo& info) {
    TNEVPageGuard page = FetchPage(sessionID, pageNo, kNEVAnyPageType);
    if (!IsValidRecordPage(*page)) {
        info.GetRecordResult = end;
        return;
    }
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    TNEVPageItemID id{};
    if (!(first ? view.GetFirstRecordID(id) : view.GetLastRecordID(id)))
        NEVRaise(30733, "Record not found. PageNo=%d, PageRecordCount=%d", pageNo, view.GetRecordCount());
    if (!ReadFound(view, id, info)) NEVRaise(notReadCode, "Record not found");
}

// Mirrors WalkNext, except when the current page is no valid record page: the walk then restarts
// from the table's last record instead of ending.
void TNEVDiskRecordManager::WalkPrior(int32_t sessionID, TNEVNavigationInfo& info) {
    const TNEVPageItemID current = info.RecordID;
    {
        TNEVPageGuard page = FetchPage(sessionID, current.PageNo, kNEVAnyPageType);
        if (!IsValidRecordPage(*page)) {
            // Released early because WalkFromLast fetches a page of its own while this scope is
            // still open.
            page.Release();
            WalkFromLast(sessionID, info);
            return;
        }
        TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
        TNEVPageItemID id = current;
        if (view.GetPriorRecordID(id)) {
            if (!ReadFound(view, id, info)) NEVRaise(20147, "Record not found");
            return;
        }
    }
    int32_t priorPageNo = -1;
    if (!FRecordPageIndex->GetPriorRecordPage(sessionID, current.PageNo, priorPageNo)) {
        info.GetRecordResult = grrBOF;
        return;
    }
    ReadNeighbourPageEnd(sessionID, priorPageNo, false, grrBOF, 20148, info);
}

// A missing record or a foreign page gives grrError here instead of raising, so the caller can ask
// for a record that may have been deleted.
void TNEVDiskRecordManager::ReadCurrent(int32_t sessionID, TNEVNavigationInfo& info) {
    TNEVPageGuard page = FetchPage(sessionID, info.RecordID.PageNo, kNEVAnyPageType);
    if (!IsValidRecordPage(*page)) {
        info.GetRecordResult = grrError;
        return;
    }
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    if (!ReadFound(view, info.RecordID, info)) info.GetRecordResult = grrError;
}

void TNEVDiskRecordManager::GetRecordBuffer(int32_t sessionID, TNEVNavigationInfo& info) {
    // Answers before any page is fetched, and in all three modes: a backward or current request on
    // an empty table gets grrEOF too.
    if (FRecordCount == 0) {
        info.GetRecordResult = grrEOF;
        return;
    }
    // Before the first record only a forward move can find one. This flag is tested before
    // LastPosition, so it wins if both are set; Found clears both once a record is read.
    if (info.FirstPosition) {
        switch (info.GetRecordMode) {
            case grmNext: WalkFromFirst(sessionID, info); return;
            case grmPrior: info.GetRecordResult = grrBOF; return;
            default: info.GetRecordResult = grrError; return;
        }
    }
    if (info.LastPosition) {
        switch (info.GetRecordMode) {
            case grmNext: info.GetRecordResult = grrEOF; return;
            case grmPrior: WalkFromLast(sessionID, info); return;
            default: info.GetRecordResult = grrError; return;
        }
    }
    // Neither flag is set, so RecordID has to name a position on a page that can be fetched.
    switch (info.GetRecordMode) {
        case grmNext: WalkNext(sessionID, info); return;
        case grmPrior: WalkPrior(sessionID, info); return;
        default: ReadCurrent(sessionID, info); return;
    }
}

// ---------------------------------------------------------------------------
// Record numbers, repair

void TNEVDiskRecordManager::GetRecNo(int32_t sessionID, const TNEVPageItemID& recordID, int64_t& recNo) {
    int32_t onPage = 0;
    {
        TNEVPageGuard page = FetchPage(sessionID, recordID.PageNo, ptTableRecord);
        TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
        onPage = view.GetRecNoOnPage(recordID);
    }
    recNo = FRecordPageIndex->GetRecNoByRecord(sessionID, recordID.PageNo, onPage) + 1;
}

void TNEVDiskRecordManager::SetRecNo(int32_t sessionID, TNEVPageItemID& recordID, int64_t recNo) {
    int32_t pageNo = -1;
    int32_t onPage = 0;
    // The index counts from 0 and callers from 1, so record number 1 is looked up as 0. `onPage`
    // comes back as a position among used slots, not as a slot number.
    FRecordPageIndex->GetRecordByRecNo(sessionID, pageNo, onPage, recNo - 1);
    TNEVPageGuard page = FetchPage(sessionID, pageNo, ptTableRecord);
    TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
    if (!view.GetRecordID(onPage, recordID)) NEVRaise(20146, "Record not found");
}

int64_t TNEVDiskRecordManager::GetRecordBitCapacity(int32_t sessionID) {
    int32_t lastPageNo = -1;
    if (!FRecordPageIndex->GetLastRecordPage(sessionID, lastPageNo)) return 0;
    // Bits are numbered by page number, so gaps between record pages count too. With last page 9
    // and 50 slots per page the result is 500, and the highest possible bit is 9 x 50 + 49 = 499.
    return (int64_t(lastPageNo) + 1) * FMaxRecordsOnPage;
}

// Scans the file by page number and trusts the slot bitmaps, not the old index or count. The
// change counter is left alone.
void TNEVDiskRecordManager::RebuildRecordPageIndex(int32_t sessionID) {
    FRecordPageIndex->CreateIndex(sessionID);
    FRecordCount = 0;
    TNEVDiskPageManager* disk = LDiskPageManager;
    // Read once, after the index is created, so pages appended while the index fills are not
    // scanned.
    const int32_t pageCount = LPageManager->GetPageCount();
    for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
        int32_t used = 0;
        try {
            TNEVPageGuard page = FetchPage(sessionID, pageNo, kNEVAnyPageType);
            // The owner is compared separately because IsValidRecordPage accepts any page in
            // repair mode or in an old file; without it, other objects' pages would enter this
            // index.
            if (page->PageHeader()->ObjectID != FTableID || !IsValidRecordPage(*page)) continue;
            if (disk && disk->FreeSpaceManager() && !disk->FreeSpaceManager()->GetPageUsageFromPFS(pageNo)) continue;
            TNEVSmallRecordPage view(page.get(), FMaxRecordsOnPage, FDiskRecordBufferSize);
            used = view.GetRecordCount();
        } catch (const ENEVException&) {
            continue;  // a page that cannot be fetched or checked is skipped
        }
        // A page without a used slot would be an index entry a walk cannot
        // read (20143); it stays out of the index.
        if (used == 0) continue;
        // Outside the try block on purpose: a failure to read a page skips that page, but a
        // failure to write the index reaches the caller. The page guard is also gone by this
        // point.
        FRecordPageIndex->AddRecord(sessionID, pageNo, used);
        FRecordCount += used;
    }
}

void TNEVDiskRecordManager::ValidateRecordPageIndex(int32_t sessionID) {
    // Compares against the count in memory, so that count must already be loaded or rebuilt.
    FRecordPageIndex->Validate(sessionID, FRecordCount);
}
