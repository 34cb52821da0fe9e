/*
 * Maps a byte file of fixed size onto a chain of linked database pages. CreateFile builds the
 * chain and OpenFile walks it; both leave the page numbers in FFilePages, so later reads, writes
 * and locks find their page by arithmetic instead of following links. Transfers are cut where a
 * page ends. Content operations need an opened file and raise 20156 otherwise, while ChainPages
 * works from a start page alone and leaves the object's state untouched.
 */
#include "engine/storage/DirectAccessFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/TransactedFile.h"

namespace {

constexpr uint16_t kPageTypeAt = offsetof(TNEVDiskPageHeader, PageType);    // 8
constexpr uint16_t kNextPageNoAt = offsetof(TNEVDiskPageHeader, NextPageNo);  // 10

}  // namespace

TNEVInternalDBDirectAccessFile::TNEVInternalDBDirectAccessFile(TNEVDiskPageManager* pageManager, uint16_t pageTypeID)
    : LPageManager(pageManager), FPageTypeID(pageTypeID) {}

void TNEVInternalDBDirectAccessFile::CheckOpened(const char* operation) const {
    if (FStartPageNo == -1) NEVRaise(20156, "Cannot perform this operation (%s) on closed internal file", operation);
}

// The sum is made in 64 bits because a byteNo near the int32_t maximum would overflow once the
// head is added. With 4056 data bytes per page, byte 4045 gives 4055 / 4056 = 0 and byte 4046
// gives index 1.
int32_t TNEVInternalDBDirectAccessFile::PageIndexOf(int32_t byteNo) const {
    return int32_t((int64_t(byteNo) + kNEVInternalFileHeadSize) / LPageManager->PageDataSize());
}

uint16_t TNEVInternalDBDirectAccessFile::PageOffsetOf(int32_t byteNo) const {
    return uint16_t((int64_t(byteNo) + kNEVInternalFileHeadSize) % LPageManager->PageDataSize() + kNEVPageHeaderSize);
}

void TNEVInternalDBDirectAccessFile::CreateFile(int32_t size) {
    if (FStartPageNo != -1)
        NEVRaise(20157, "Cannot create internal file. File already exists. StartPageNo=%d", FStartPageNo);
    if (size < 0) size = 0;
    const int64_t dataSize = LPageManager->PageDataSize();
    // Rounds up, head included. With 4056 data bytes per page, size 4046 fills one page exactly
    // and 4047 needs two; size 0 still gives one page, so FFilePages.front() below has an element.
    const int32_t pageCount = int32_t((int64_t(size) + kNEVInternalFileHeadSize + dataSize - 1) / dataSize);
    std::vector<int32_t> pages;
    int32_t previous = -1;
    for (int32_t i = 0; i < pageCount; ++i) {
        TNEVPageGuard page = LPageManager->AddPageGuarded(kNEVSystemSessionID, FPageTypeID);
        // ReadBuffer and WriteBuffer bypass the cipher, so the stored bytes have to stay clear.
        page->SetEncryptionEnabled(false);
        if (i == 0) {
            page->PageData()[0] = uint8_t(kNEVInternalFileHeadSize);
            std::memcpy(page->PageData() + 1, &size, sizeof size);
        }
        if (previous != -1) {
            TNEVPageGuard prior = LPageManager->GetPageGuarded(kNEVSystemSessionID, previous, false, FPageTypeID);
            prior->PageHeader()->NextPageNo = page->PageNo();
            prior.MarkDirty();
        }
        previous = page->PageNo();
        pages.push_back(previous);
    }
    // The members change only after the whole chain is built, so an exception in the loop leaves
    // the object closed.
    FFilePages = std::move(pages);
    FStartPageNo = FFilePages.front();
    FFileSize = size;
}

int32_t TNEVInternalDBDirectAccessFile::ReadNextPageNo(int32_t pageNo) {
    // Bytes 1..39 of the header: byte 0 of the start page may be locked.
    uint8_t header[kNEVPageHeaderSize];
    LPageManager->ReadPageRegion(header + 1, pageNo, 1, kNEVPageHeaderSize - 1);
    uint16_t pageType;
    int32_t next;
    std::memcpy(&pageType, header + kPageTypeAt, sizeof pageType);
    std::memcpy(&next, header + kNextPageNoAt, sizeof next);
    if (pageType != FPageTypeID)
        NEVRaise(20155, "Invalid PageType found: %d but expecting: %d", int(pageType), int(FPageTypeID));
    return next;
}

void TNEVInternalDBDirectAccessFile::OpenFile(int32_t startPageNo) {
    // Set before the size is read, because GetSize refuses a closed file.
    FStartPageNo = startPageNo;
    FFilePages.clear();
    try {
        int32_t size = GetSize();
        if (size < 0) size = 0;
        const int64_t dataSize = LPageManager->PageDataSize();
        const int64_t expected = (int64_t(size) + kNEVInternalFileHeadSize + dataSize - 1) / dataSize;
        // Bounds the walk by the database's page count, so neither an oversized stored size nor a
        // looping chain can keep it running.
        const int64_t limit = std::min<int64_t>(expected, LPageManager->DBHeader()->TotalPageCount);
        int32_t pageNo = startPageNo;
        while (pageNo != -1 && int64_t(FFilePages.size()) < limit) {
            FFilePages.push_back(pageNo);
            pageNo = ReadNextPageNo(pageNo);
        }
        // A chain shorter than its size says is usable only as far as it goes.
        const int64_t usable = int64_t(FFilePages.size()) * dataSize - kNEVInternalFileHeadSize;
        // Example with 4056 data bytes per page: a stored size of 10000 needs 3 pages, but a chain
        // of 2 holds 2 * 4056 - 10 = 8102 bytes, so FFileSize becomes 8102. Positions below
        // FFileSize therefore have an entry in FFilePages.
        FFileSize = int32_t(std::min<int64_t>(size, std::max<int64_t>(usable, 0)));
    } catch (...) {
        CloseFile();
        throw;
    }
}

std::vector<int32_t> TNEVInternalDBDirectAccessFile::ChainPages(int32_t startPageNo) {
    std::vector<int32_t> chain;
    for (int32_t pageNo = startPageNo; pageNo != -1; pageNo = ReadNextPageNo(pageNo)) {
        chain.push_back(pageNo);
        // A chain without repeats cannot have more pages than the database, so exceeding that
        // count ends the walk with an error.
        if (int64_t(chain.size()) > LPageManager->DBHeader()->TotalPageCount)
            NEVRaise(30776,
                     "Internal file starting at page %d is damaged: its page chain loops or is longer than the database",
                     startPageNo);
    }
    return chain;
}

void TNEVInternalDBDirectAccessFile::CloseFile() {
    FStartPageNo = -1;
    FFileSize = 0;
    FFilePages.clear();
}

void TNEVInternalDBDirectAccessFile::DeleteFile(int32_t startPageNo) {
    // Collects the page numbers before the first removal, so no link has to be read from a page
    // already removed.
    OpenFile(startPageNo);
    for (int32_t pageNo : FFilePages) LPageManager->RemovePage(kNEVSystemSessionID, pageNo);
    CloseFile();
}

int32_t TNEVInternalDBDirectAccessFile::GetSize() {
    CheckOpened("GetSize");
    uint8_t head[kNEVInternalFileHeadSize];
    LPageManager->ReadPageRegion(head, FStartPageNo, kNEVPageHeaderSize, kNEVInternalFileHeadSize);
    int32_t size;
    std::memcpy(&size, head + 1, sizeof size);
    return size;
}

// Rejects the whole request before a byte is moved. A write at position FFileSize passes the first
// test, but its positive count then fails the second with 20158; a read past the end gets 20159.
// The 64-bit sum keeps position + count from wrapping.
void TNEVInternalDBDirectAccessFile::CheckRange(int32_t count, int32_t position, bool writing) const {
    if (position < 0 || position > FFileSize || (!writing && int64_t(position) + count > FFileSize))
        NEVRaise(20159, "Seek position bigger than file size. FileSize=%d. Position=%d", FFileSize, position);
    if (writing && int64_t(position) + count > FFileSize)
        NEVRaise(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", FFileSize, position, count);
}

void TNEVInternalDBDirectAccessFile::ReadBuffer(void* buffer, int32_t count, int32_t position) {
    CheckOpened("DirectReadBuffer");
    if (count <= 0) return;
    CheckRange(count, position, false);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t p = position + done;
        const uint16_t offset = PageOffsetOf(p);
        // Takes at most what is left of this page. Reading 100 bytes at position 4000 with
        // 4096-byte pages starts at offset 4050, so 46 bytes come from the first page and 54 from
        // offset 40 of the next.
        const int32_t n = std::min<int32_t>(count - done, LPageManager->PageSize() - offset);
        LPageManager->ReadPageRegion(out + done, FFilePages[size_t(PageIndexOf(p))], offset, uint16_t(n));
        done += n;
    }
}

void TNEVInternalDBDirectAccessFile::WriteBuffer(const void* buffer, int32_t count, int32_t position) {
    CheckOpened("DirectWriteBuffer");
    if (count <= 0) return;
    CheckRange(count, position, true);
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const int32_t p = position + done;
        const uint16_t offset = PageOffsetOf(p);
        const int32_t n = std::min<int32_t>(count - done, LPageManager->PageSize() - offset);
        LPageManager->WritePageRegion(in + done, FFilePages[size_t(PageIndexOf(p))], offset, uint16_t(n));
        done += n;
    }
}

// Offset 0 is in the page header, while LockByte's offsets begin at 40 or later, so the file-wide
// lock and the byte locks never overlap.
bool TNEVInternalDBDirectAccessFile::LockFile() {
    CheckOpened("LockFile");
    return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TNEVInternalDBDirectAccessFile::UnlockFile() {
    CheckOpened("UnlockFile");
    return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

bool TNEVInternalDBDirectAccessFile::LockByte(int32_t byteNo) {
    CheckOpened("LockByte");
    // Positions outside the usable size give false here instead of the exception that ReadBuffer
    // raises.
    if (byteNo < 0 || byteNo >= FFileSize) return false;
    return LPageManager->LockPageByte(FFilePages[size_t(PageIndexOf(byteNo))], PageOffsetOf(byteNo));
}

bool TNEVInternalDBDirectAccessFile::UnlockByte(int32_t byteNo) {
    CheckOpened("UnlockByte");
    if (byteNo < 0 || byteNo >= FFileSize) return false;
    return LPageManager->UnlockPageByte(FFilePages[size_t(PageIndexOf(byteNo))], PageOffsetOf(byteNo));
}

bool TNEVInternalDBDirectAccessFile::IsByteLocked(int32_t byteNo) {
    CheckOpened("IsByteLocked");
    if (byteNo < 0 || byteNo >= FFileSize) return false;
    return LPageManager->IsPageByteLocked(FFilePages[size_t(PageIndexOf(byteNo))], PageOffsetOf(byteNo));
}

bool TNEVInternalDBDirectAccessFile::IsRegionLocked(int32_t byteNo, int32_t byteCount) {
    CheckOpened("IsRegionLocked");
    if (byteCount <= 0) return false;
    // Clips the region to the file: byteNo -5 with byteCount 10 checks bytes 0 to 4 of a file at
    // least that long. A region wholly outside leaves first >= end and the answer false.
    const int32_t first = std::max(byteNo, 0);
    const int32_t end = int32_t(std::min<int64_t>(int64_t(byteNo) + byteCount, FFileSize));
    for (int32_t p = first; p < end;) {
        const uint16_t offset = PageOffsetOf(p);
        const int32_t n = std::min<int32_t>(end - p, LPageManager->PageSize() - offset);
        if (LPageManager->IsPageRegionLocked(FFilePages[size_t(PageIndexOf(p))], offset, uint16_t(n))) return true;
        p += n;
    }
    return false;
}
