/*
 * Stores a variable-length byte content, optionally compressed, across a linked chain of cached
 * pages. A write compresses first, then SetFileSize fits the chain to the stored size and rewrites
 * the head, and only then are the bytes copied page by page. A read starts from the head, which
 * gives both sizes and the algorithm, and pulls the bytes through ReadChain, either straight into
 * the caller's buffer or into a growing one. The object itself keeps just the start page number,
 * with -1 meaning closed, so sizes are read from the head page again on each operation.
 */
#include "engine/storage/TransactedFile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/foundation/NEVMemory.h"
#include "engine/storage/DiskPageManager.h"

namespace {

// In-memory form of the head. It is copied field by field because the sizes sit unaligned at page
// offsets 1 and 5, which a plain struct layout would not match.
struct Head {
    int32_t storedSize;
    int32_t decompressedSize;
    uint8_t algorithm;
};

// Byte 0 is not consulted: readers and writers take the content offset from
// kNEVInternalFileHeadSize. The sizes come back unchecked, so callers must handle negative or
// oversized values.
Head ReadHead(const TNEVPage& page) {
    Head head;
    std::memcpy(&head.storedSize, page.PageData() + 1, 4);
    std::memcpy(&head.decompressedSize, page.PageData() + 5, 4);
    head.algorithm = page.PageData()[9];
    return head;
}

// Touches bytes 0 to 9 only, so the head can be rewritten without disturbing content that starts
// at offset 10.
void WriteHead(TNEVPage& page, int32_t storedSize, int32_t decompressedSize, uint8_t algorithm) {
    page.PageData()[0] = uint8_t(kNEVInternalFileHeadSize);
    std::memcpy(page.PageData() + 1, &storedSize, 4);
    std::memcpy(page.PageData() + 5, &decompressedSize, 4);
    page.PageData()[9] = algorithm;
}

// Sets IgnoreCRCErrors of the page manager for a scope.
class IgnoreCRCErrorsScope {
public:
    // The old setting is captured before the flag is switched on.
    explicit IgnoreCRCErrorsScope(TNEVDiskPageManager& pm) : FPM(pm), FWas(pm.IgnoreCRCErrors()) {
        pm.SetIgnoreCRCErrors(true);
    }
    // Restores the earlier setting instead of plain false, so an outer scope or a caller that had
    // already set the flag keeps it, also when an exception leaves the scope.
    ~IgnoreCRCErrorsScope() { FPM.SetIgnoreCRCErrors(FWas); }

private:
    TNEVDiskPageManager& FPM;
    bool FWas;
};

}  // namespace

TNEVInternalDBTransactedAccessFile::TNEVInternalDBTransactedAccessFile(TNEVDiskPageManager* pageManager,
                                                                       uint16_t pageTypeID)
    : LPageManager(pageManager), FPageTypeID(pageTypeID) {}

// Rounds up after adding the head. With 4000 data bytes per page, 3990 stored bytes give 7999 /
// 4000 = 1 page, 3991 give 8000 / 4000 = 2, and 0 still gives 1. The sum is done in 64 bits so
// that a size near the int32 limit cannot overflow it.
int32_t TNEVInternalDBTransactedAccessFile::PagesFor(int64_t storedSize) const {
    const int64_t dataSize = LPageManager->PageDataSize();
    return int32_t((storedSize + kNEVInternalFileHeadSize + dataSize - 1) / dataSize);
}

void TNEVInternalDBTransactedAccessFile::CheckOpened(const char* operation) const {
    if (FStartPageNo == -1) NEVRaise(30389, "Cannot perform this operation (%s) on closed internal file", operation);
}

// A chain without repeats cannot have more pages than the database, so a count above the total
// proves a loop or damage. A count equal to the total still passes.
void TNEVInternalDBTransactedAccessFile::CheckChainLength(int64_t hops) const {
    if (hops > LPageManager->DBHeader()->TotalPageCount)
        NEVRaise(30479, "Internal file starting at page %d is damaged: its page chain loops or is longer than the database",
                 FStartPageNo);
}

// The link is copied out and the guard ends on return, so a walk over a long chain holds one page
// at a time.
int32_t TNEVInternalDBTransactedAccessFile::NextPageOf(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed) {
    TNEVPageGuard page = LPageManager->GetPageGuarded(sessionID, pageNo, synchronizeAllowed, FPageTypeID);
    return page->PageHeader()->NextPageNo;
}

void TNEVInternalDBTransactedAccessFile::CreateFile(int32_t sessionID) {
    if (FStartPageNo != -1)
        NEVRaise(30383, "Cannot create internal file. File already exists. StartPageNo=%d", FStartPageNo);
    TNEVPageGuard page = LPageManager->AddPageGuarded(sessionID, FPageTypeID);
    WriteHead(*page, 0, 0, 0);
    // Set last, so if adding the page raises, the object stays closed and CreateFile can be called
    // again.
    FStartPageNo = page->PageNo();
}

// No page is read here, so a wrong start page shows up only at the first access.
void TNEVInternalDBTransactedAccessFile::OpenFile(int32_t startPageNo) {
    if (startPageNo != -1) FStartPageNo = startPageNo;
}

// Gives an empty list when neither the argument nor the file has a start page. The page is counted
// before its link is followed, so a looping chain stops growing the list once it passes the
// database's page count.
std::vector<int32_t> TNEVInternalDBTransactedAccessFile::ChainPages(int32_t sessionID, int32_t startPageNo) {
    int32_t pageNo = startPageNo != -1 ? startPageNo : FStartPageNo;
    std::vector<int32_t> chain;
    while (pageNo != -1) {
        chain.push_back(pageNo);
        CheckChainLength(int64_t(chain.size()));
        pageNo = NextPageOf(sessionID, pageNo, true);
    }
    return chain;
}

void TNEVInternalDBTransactedAccessFile::DeleteFile(int32_t sessionID, int32_t startPageNo) {
    if (startPageNo == -1 && FStartPageNo == -1) return;
    // The full list is built before the first removal, because each link is stored in the page
    // about to be removed.
    for (int32_t p : ChainPages(sessionID, startPageNo)) LPageManager->RemovePage(sessionID, p);
    FStartPageNo = -1;
}

void TNEVInternalDBTransactedAccessFile::GetFileSize(int32_t sessionID, bool synchronizeAllowed, int32_t& size,
                                                     bool& fileWasChanged, uint8_t& compressionAlgorithm,
                                                     int32_t& decompressedSize) {
    CheckOpened("GetSize");
    TNEVPageGuard page = LPageManager->GetPageGuarded(sessionID, FStartPageNo, synchronizeAllowed, FPageTypeID);
    const Head head = ReadHead(*page);
    size = head.storedSize;
    decompressedSize = head.decompressedSize;
    compressionAlgorithm = head.algorithm;
    // Reflects the head page alone; the other pages of the chain are not looked at.
    fileWasChanged = page->Reloaded();
}

int32_t TNEVInternalDBTransactedAccessFile::GetSize(int32_t sessionID) {
    int32_t size = 0, decompressed = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    GetFileSize(sessionID, true, size, changed, algorithm, decompressed);
    return decompressed;
}

// Works on the stored size, while decompressedSize is merely recorded in the head. Existing
// content bytes are not moved or cleared; WriteFile fills them in afterwards.
void TNEVInternalDBTransactedAccessFile::SetFileSize(int32_t sessionID, int32_t newSize, uint8_t compressionAlgorithm,
                                                     int32_t decompressedSize) {
    CheckOpened("SetSize");
    if (newSize < 0) newSize = 0;
    int32_t oldSize;
    {
        TNEVPageGuard start = LPageManager->GetPageGuarded(sessionID, FStartPageNo, true, FPageTypeID);
        oldSize = ReadHead(*start).storedSize;
    }
    // A negative size in a damaged head says nothing about the chain. Taking the new size instead
    // makes both page counts equal, so the links stay as they are and just the head is rewritten.
    if (oldSize < 0) oldSize = newSize;
    const int32_t b = PagesFor(oldSize);
    const int32_t c = PagesFor(newSize);
    // For example, with 4000 data bytes per page, growing from 3000 to 9000 stored bytes gives b =
    // 1 and c = 3: no hops, then two new pages.
    if (c > b) {
        // Walk to the chain's page b - 1, then link c - b new pages behind it.
        int32_t last = FStartPageNo;
        // Reaching the last of b pages takes b - 1 hops. Running out of links earlier means the
        // head claims more pages than the chain has.
        for (int32_t links = 0; links < b - 1; ++links) {
            CheckChainLength(links + 1);
            const int32_t next = NextPageOf(sessionID, last, true);
            if (next == -1)
                NEVRaise(20300,
                         "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                         links);
            last = next;
        }
        for (int32_t added = 0; added < c - b; ++added) {
            // The new page is added before the old tail is changed, so if adding it raises, the
            // tail does not point to a page that was never created.
            TNEVPageGuard fresh = LPageManager->AddPageGuarded(sessionID, FPageTypeID);
            TNEVPageGuard previous = LPageManager->GetPageGuarded(sessionID, last, true, FPageTypeID);
            previous->PageHeader()->NextPageNo = fresh->PageNo();
            previous.MarkDirty();
            last = fresh->PageNo();
        }
    } else if (c < b) {
        // Stops at the last page to keep. With b = 4 and c = 2 it makes one hop, and the second
        // page becomes the end of the chain.
        int32_t pageNo = FStartPageNo;
        for (int32_t links = 0; links < c - 1; ++links) {
            CheckChainLength(links + 1);
            const int32_t next = NextPageOf(sessionID, pageNo, true);
            if (next == -1)
                NEVRaise(30757,
                         "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                         links);
            pageNo = next;
        }
        TNEVPageGuard end = LPageManager->GetPageGuarded(sessionID, pageNo, true, FPageTypeID);
        end->PageHeader()->NextPageNo = -1;
        end.MarkDirty();
    }
    // Runs for an unchanged page count too, since the sizes or the algorithm may still differ.
    TNEVPageGuard start = LPageManager->GetPageGuarded(sessionID, FStartPageNo, true, FPageTypeID);
    WriteHead(*start, newSize, decompressedSize, compressionAlgorithm);
    start.MarkDirty();
}

// Compression happens before any page is touched, so a compression failure leaves the old content
// and head as they were. A negative count is treated as 0.
void TNEVInternalDBTransactedAccessFile::WriteFile(int32_t sessionID, const void* buffer, int compressionMode,
                                                   uint8_t algorithm, int32_t count) {
    CheckOpened("WriteFile");
    if (count < 0) count = 0;
    const uint8_t* stored = static_cast<const uint8_t*>(buffer);
    int32_t storedSize = count;
    std::vector<uint8_t> compressed;
    if (algorithm != acaNone && count == 0) algorithm = acaNone;  // nothing to compress
    if (algorithm != acaNone) {
        if (!NEVCompressBuffer(algorithm, compressionMode, buffer, size_t(count), compressed))
            NEVRaise(20187, "Table file compression error");
        stored = compressed.data();
        storedSize = int32_t(compressed.size());
    }
    // The chain must have its final length before the copy loop follows it. The head gets both the
    // stored size and the original count.
    SetFileSize(sessionID, storedSize, algorithm, count);
    const int32_t dataSize = LPageManager->PageDataSize();
    int32_t pageNo = FStartPageNo;
    int32_t offset = kNEVInternalFileHeadSize;
    int32_t done = 0;
    // Counts pages, not bytes, so an empty file still visits its first page. With 4000 data bytes
    // per page, 9000 stored bytes are split into 3990, 4000 and 1010.
    for (int32_t index = 0; index < PagesFor(storedSize); ++index) {
        // Reached when the chain is shorter than its head claimed and SetFileSize had no reason to
        // walk it, as when the page count did not change.
        if (pageNo == -1)
            NEVRaise(30758, "Error getting %d-th table file page. Probably database is corrupted and needs repair.",
                     index);
        TNEVPageGuard page = LPageManager->GetPageGuarded(sessionID, pageNo, true, FPageTypeID);
        const int32_t n = std::min(storedSize - done, dataSize - offset);
        // The test also keeps a null buffer away from memcpy when there is nothing to write.
        if (n > 0) std::memcpy(page->PageData() + offset, stored + done, size_t(n));
        page.MarkDirty();
        done += n;
        offset = 0;
        pageNo = page->PageHeader()->NextPageNo;
    }
}

// Passes `take` a pointer into the cached page that holds for that one call, because the guard
// ends with each round; `take` must copy the bytes. The sizes after `needed` serve the error
// message only.
void TNEVInternalDBTransactedAccessFile::ReadChain(int32_t sessionID, bool synchronizeAllowed,
                                                   const std::function<void(const uint8_t*, size_t)>& take,
                                                   int64_t needed, int32_t decompressedSize, int32_t count,
                                                   int32_t storedSize) {
    const int64_t dataSize = LPageManager->PageDataSize();
    int64_t done = 0;
    int32_t pageNo = FStartPageNo;
    int64_t offset = kNEVInternalFileHeadSize;
    // Stops at whichever comes first, enough bytes or the end of the chain, so pages past the
    // needed bytes are not read.
    for (int64_t hops = 1; done < needed && pageNo != -1; ++hops) {
        CheckChainLength(hops);
        TNEVPageGuard page = LPageManager->GetPageGuarded(sessionID, pageNo, synchronizeAllowed, FPageTypeID);
        const int64_t n = std::min(needed - done, dataSize - offset);
        take(page->PageData() + offset, size_t(n));
        done += n;
        offset = 0;
        pageNo = page->PageHeader()->NextPageNo;
    }
    // The shortage is noticed after the bytes found were handed over, so a caller's buffer may be
    // partly filled when this raises.
    if (done < needed)
        NEVRaise(30388, "Cannot read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", done,
                 decompressedSize, count, storedSize);
}

std::vector<uint8_t> TNEVInternalDBTransactedAccessFile::ReadGrowing(int32_t sessionID, bool synchronizeAllowed,
                                                                     int64_t needed, int32_t decompressedSize,
                                                                     int32_t count, int32_t storedSize) {
    // A size in the file's head is a claim, and so is the page count in the
    // header: the buffer grows with the pages really read, so that a head
    // claiming a gigabyte in a small file fails at the end of its chain
    // having held only what the chain had.
    std::vector<uint8_t> bytes;
    // At most 1048576 bytes are reserved up front, whatever the head claims. Callers must pass a
    // positive `needed`, as a negative one would turn into a huge size here.
    bytes.reserve(size_t(std::min<int64_t>(needed, int64_t{1} << 20)));
    ReadChain(
        sessionID, synchronizeAllowed, [&](const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); },
        needed, decompressedSize, count, storedSize);
    return bytes;
}

// The result holds at least `count` bytes but may hold more, so callers copy or trim to what they
// need.
std::vector<uint8_t> TNEVInternalDBTransactedAccessFile::ReadDecompressed(int32_t sessionID, bool synchronizeAllowed,
                                                                          uint8_t algorithm, int32_t storedSize,
                                                                          int32_t decompressedSize, int32_t count) {
    // The stored bytes are collected as the chain yields them; the
    // decompressed ones grow only as the data really expands.
    if (storedSize <= 0)
        NEVRaise(30766, "Cannot read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", int64_t(0),
                 decompressedSize, count, storedSize);
    const std::vector<uint8_t> stored =
        ReadGrowing(sessionID, synchronizeAllowed, storedSize, decompressedSize, count, storedSize);
    std::vector<uint8_t> content;
    // A decompression that succeeds but yields fewer than `count` bytes is treated as corruption
    // as well, which lets callers copy `count` bytes without another check.
    if (!NEVDecompressBuffer(algorithm, stored.data(), stored.size(), size_t(decompressedSize), content) ||
        content.size() < size_t(count))
        NEVRaise(20189, "Table file decompression error. Possible table corruption (%s)", NEVLastCompressionError());
    return content;
}

void TNEVInternalDBTransactedAccessFile::ReadFile(int32_t sessionID, void* buffer, bool synchronizeAllowed,
                                                  int32_t count) {
    CheckOpened("ReadFile");
    int32_t storedSize = 0, decompressedSize = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    GetFileSize(sessionID, synchronizeAllowed, storedSize, changed, algorithm, decompressedSize);
    // Compared with the content size, not the stored size, since `count` refers to decompressed
    // bytes.
    if (decompressedSize < count)
        NEVRaise(30387, "Cannot read internal file. FileSize=%d. ReadSize=%d", decompressedSize, count);
    // The head has been read by now, but the buffer stays untouched.
    if (count <= 0) return;
    if (algorithm != acaNone) {
        // Even a short prefix needs the whole stored stream read and decompressed, so many small
        // reads of a compressed file are costly.
        const std::vector<uint8_t> content =
            ReadDecompressed(sessionID, synchronizeAllowed, algorithm, storedSize, decompressedSize, count);
        std::memcpy(buffer, content.data(), size_t(count));
        return;
    }
    // The caller's buffer holds `count` bytes: the chain fills it in place.
    auto* target = static_cast<uint8_t*>(buffer);
    // Carries the write position from one page to the next, as the callback receives only the
    // current piece.
    size_t at = 0;
    ReadChain(
        sessionID, synchronizeAllowed,
        [&](const uint8_t* p, size_t n) {
            std::memcpy(target + at, p, n);
            at += n;
        },
        count, decompressedSize, count, storedSize);
}

// Unlike ReadFile, this sizes the result from the head, so the caller needs no prior GetSize call.
// An empty file returns an empty vector without looking at the algorithm.
std::vector<uint8_t> TNEVInternalDBTransactedAccessFile::ReadAll(int32_t sessionID, bool synchronizeAllowed) {
    CheckOpened("ReadFile");
    int32_t storedSize = 0, decompressedSize = 0;
    bool changed = false;
    uint8_t algorithm = 0;
    GetFileSize(sessionID, synchronizeAllowed, storedSize, changed, algorithm, decompressedSize);
    if (decompressedSize < 0)
        NEVRaise(30767, "Cannot read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d", int64_t(0),
                 decompressedSize, decompressedSize, storedSize);
    if (decompressedSize == 0) return {};
    if (algorithm != acaNone) {
        std::vector<uint8_t> content =
            ReadDecompressed(sessionID, synchronizeAllowed, algorithm, storedSize, decompressedSize, decompressedSize);
        // ReadDecompressed has already ensured at least this many bytes, so this can cut a surplus
        // but does not pad with zeros.
        content.resize(size_t(decompressedSize));
        return content;
    }
    // An uncompressed file is read by its content size; WriteFile records the same value in both
    // size fields in that case.
    return ReadGrowing(sessionID, synchronizeAllowed, decompressedSize, decompressedSize, decompressedSize,
                       storedSize);
}

bool TNEVInternalDBTransactedAccessFile::LockFile() {
    CheckOpened("LockFile");
    return LPageManager->LockPageByte(FStartPageNo, 0);
}

bool TNEVInternalDBTransactedAccessFile::UnlockFile() {
    CheckOpened("UnlockFile");
    return LPageManager->UnlockPageByte(FStartPageNo, 0);
}

void TNEVInternalDBTransactedAccessFile::InitFileHeader(int32_t sessionID) {
    if (FStartPageNo == -1) NEVRaise(20301, "Invalid page number");
    // Must be in force before the page is got, since the damaged page would otherwise be refused;
    // it lasts until the method returns.
    IgnoreCRCErrorsScope ignore(*LPageManager);
    TNEVPageGuard page = LPageManager->GetPageGuarded(sessionID, FStartPageNo, true, FPageTypeID);
    // The State is kept so that other processes still see the page change.
    const int32_t state = page->PageHeader()->State;
    page->InitHeader();
    // Set again after the header reset, so that later gets, which pass this type, accept the page.
    page->PageHeader()->PageType = FPageTypeID;
    page->PageHeader()->State = state;
    // The old content is given up: with a stored size of 0 the file counts as one page, and the
    // next larger write links new pages behind this one.
    WriteHead(*page, 0, 0, 0);
    page.MarkDirty();
}
