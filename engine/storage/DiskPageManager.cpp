/*
 * Turns page numbers into byte ranges of one database file and moves header records, page states
 * and whole pages between that file and memory. Creating or opening a database fills the header
 * copy, the offset layout and the page geometry, and then builds the free-space manager, which the
 * page calls rely on. Reads and writes find their place through GetPageOffset; whole-page writes
 * first advance the page's State, which other processes compare to notice a change. ApplyChanges
 * ties these together under the header lock, bracketing a session's writes with a marker in the
 * header. Whether the file is held alone decides if the header is reread and if header changes may
 * wait in memory.
 */
#include "engine/storage/DiskPageManager.h"

#include <cstring>
#include <vector>

#include "engine/foundation/NEVCompression.h"
#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageCipher.h"
#include "platform/AnsiCodePage.h"
#include "platform/SystemInfo.h"

namespace {

// Smallest page the layers above can live with: the 40-byte header and room
// for an internal file's 10-byte head and the free-space map's bytes.
constexpr uint16_t kMinPageSize = 64;

}  // namespace

// Members are built in declaration order, not in the order listed here. FDatabaseFile, FLayout and
// FHeldAlone are declared ahead of the helpers that receive them; moving them below would hand the
// helpers objects that do not exist yet.
TNEVDiskPageManager::TNEVDiskPageManager(platform::FileSystem& fileSystem)
    : FDatabaseFile(std::make_unique<TNEVDatabaseFile>(fileSystem)),
      FRecords(*FDatabaseFile, FLayout),
      FLocks(*FDatabaseFile, FLayout, FHeldAlone),
      FObjectIdCounter(*FDatabaseFile, FLayout, FLocks),
      FTablePagesCacheManager(std::make_unique<TNEVDiskTablePagesCacheManager>()) {
    InitDBHeader();
}

// The free-space manager was given a pointer to this object, so it is released here, while every
// member is still alive, rather than left to member destruction.
TNEVDiskPageManager::~TNEVDiskPageManager() {
    ClearCache();
    FDatabaseFreeSpaceManager.reset();
}

// Describes an empty database with no page size yet: CreateAndOpenDatabase calls this again after
// creating the file and then fills in encryption, page size and extent. The memset comes first so
// that fields not set below hold zero instead of values from an earlier file.
void TNEVDiskPageManager::InitDBHeader() {
    std::memset(&FDBHeader, 0, sizeof FDBHeader);
    std::memcpy(FDBHeader.Signature, kNEVDatabaseSignature, sizeof FDBHeader.Signature);
    FDBHeader.HeaderSize = kNEVDBHeaderSize;
    FDBHeader.Version = kNEVCurrentFormatVersion;
    FDBHeader.TotalPageCount = 0;
    // -1 means no page is used. TruncateDatabase counts on it: with no pages, 0 - 1 - (-1) gives 0
    // pages to cut.
    FDBHeader.LastUsedPageNo = -1;
    FDBHeader.WriteChangesState = kNEVWriteChangesDone;
    FRecords.Init();
}

// ---- header records ------------------------------------------------------

void TNEVDiskPageManager::CheckDatabaseOpened(int32_t errorCode) const {
    if (!FDatabaseFile->IsOpened()) NEVRaise(errorCode, "Error - database file is not opened.");
}

void TNEVDiskPageManager::LoadDBHeader() {
    CheckDatabaseOpened(10459);
    FDatabaseFile->ReadBuffer(&FDBHeader, sizeof FDBHeader, FLayout.OffsetToDBHeader, 10464);
}

// The deferred changes are written before the flag changes, because once the file is shared other
// processes read the header and map from the file. If that write throws, the flag keeps its old
// value. Map copies are forgotten since they may go stale as soon as others can write.
void TNEVDiskPageManager::SetHeldAlone(bool heldAlone) {
    if (heldAlone != FHeldAlone && FDatabaseFreeSpaceManager) {
        WriteDeferredChanges();
        FDatabaseFreeSpaceManager->ForgetMapPages();
    }
    FHeldAlone = heldAlone;
}

// Any later SaveDBHeader writes the whole record and clears the flag, so several counter changes
// made while the file is held alone cost one write.
void TNEVDiskPageManager::SaveDBHeaderOrDefer() {
    if (FHeldAlone)
        FDBHeaderUnwritten = true;
    else
        SaveDBHeader();
}

void TNEVDiskPageManager::WriteDeferredChanges() {
    // The map before the header, as when they are written at once.
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->WriteDeferredMapPages();
    if (FDBHeaderUnwritten) SaveDBHeader();
}

// Skipping the read is required, not just faster: while the file is held alone, FDBHeader may
// carry deferred counters, and loading the file's older copy would overwrite them.
void TNEVDiskPageManager::RefreshDBHeader() {
    if (!FHeldAlone) LoadDBHeader();
}

// The flag is cleared after the write returns, so a deferred header whose write throws still
// counts as unwritten and is tried again by WriteDeferredChanges.
void TNEVDiskPageManager::SaveDBHeader() {
    CheckDatabaseOpened(10460);
    FDatabaseFile->WriteBuffer(&FDBHeader, sizeof FDBHeader, FLayout.OffsetToDBHeader, 10462);
    FDBHeaderUnwritten = false;
}

void TNEVDiskPageManager::CheckHeaderGeometry() {
    // Copied out of the packed record before use.
    const int32_t pageSize = FDBHeader.PageSize;
    const int32_t extent = FDBHeader.PageCountInExtent;
    const int32_t total = FDBHeader.TotalPageCount;
    const int32_t lastUsed = FDBHeader.LastUsedPageNo;
    // With 10 pages, LastUsedPageNo may be -1 to 9. With 0 pages the max makes the limit 1, so
    // both -1 and 0 are accepted.
    if (pageSize < kMinPageSize || extent < 1 || total < 0 || lastUsed < -1 || lastUsed >= std::max(total, 1))
        NEVRaise(30475,
                 "Invalid database header in file '%s': PageSize=%d, PageCountInExtent=%d, TotalPageCount=%d, "
                 "LastUsedPageNo=%d",
                 FDatabaseFile->FileName(), pageSize, extent, total, lastUsed);
}


// ---- create and open -----------------------------------------------------

void TNEVDiskPageManager::CreateAndOpenDatabase(const std::string& databaseFileName, const TNEVPassword& password,
                                                uint16_t pageSize, uint16_t extentPageCount) {
    if (FDatabaseFile->IsOpened()) NEVRaise(10461, "Error - database file %s is in use.", databaseFileName);
    // Refused before the file is created, so bad arguments leave nothing on disk.
    if (pageSize < kMinPageSize || extentPageCount < 1)
        NEVRaise(30477, "Cannot create database with PageSize=%d and PageCountInExtent=%d", int(pageSize),
                 int(extentPageCount));
    const bool encrypted = !password.Password.empty();
    // The cipher is looked for before anything is written.
    if (encrypted) (void)FEncryption.CipherFor(password.CryptoAlgorithm, FDatabaseFile->FileName());
    SetPageGeometry(pageSize);
    FEncryption.SetPassword(password);
    FDatabaseFile->CreateAndOpenFile(databaseFileName);
    FMultiUser = false;
    FExclusive = true;
    FHeldAlone = true;
    FLocks.ForgetDBHeaderLocks();
    // Clears whatever an earlier database left in the header copy and the other records. It has to
    // precede the field assignments and the sealing of the control block below, which it would
    // otherwise wipe out.
    InitDBHeader();
    // Encrypted() tests for any nonzero value, so readers do not depend on 0xFF itself.
    FDBHeader.Encrypted = encrypted ? 0xFF : 0;
    FDBHeader.PageSize = pageSize;
    FDBHeader.PageCountInExtent = extentPageCount;
    // The records lie back to back: header, crypto header, locked bytes, last object id, then page
    // 0. Each offset is the previous one plus that record's size, so the assignments must stay in
    // this order.
    FLayout.OffsetToDBHeader = 0;
    FLayout.OffsetToCryptoHeader = kNEVDBHeaderSize;
    FLayout.OffsetToLockedBytes = kNEVDBHeaderSize + kNEVCryptoHeaderSize;
    FLayout.OffsetToLastObjectID = FLayout.OffsetToLockedBytes + kNEVLockedBytesSize;
    FLayout.OffsetToFirstPage = FLayout.OffsetToLastObjectID + kNEVLastObjectIDSize;
    // Sealing works on the crypto header in memory, so it must come before SaveCryptoHeader writes
    // that record.
    if (encrypted) FEncryption.SealControlBlock(FRecords.CryptoHeader(), FDatabaseFile->FileName());
    SaveDBHeader();
    FRecords.SaveCryptoHeader();
    FRecords.SaveLockedBytes();
    const int32_t zero = 0;
    FDatabaseFile->WriteBuffer(&zero, sizeof zero, FLayout.OffsetToLastObjectID, 30406);
    // Built last because it works through this manager, whose layout, geometry and header are
    // complete only now.
    FDatabaseFreeSpaceManager = std::make_unique<TNEVDatabaseFreeSpaceManager>(this);
}

// Tests writing for real by putting the first byte back unchanged. An empty file yields no byte to
// write, so it is reported as not writable. multiUser is cleared only for a file marked read-only;
// the other failures leave it as asked.
bool TNEVDiskPageManager::ProbeWritable(const std::string& fileName, bool& multiUser) {
    platform::FileSystem& fs = FDatabaseFile->FileSystem();
    if (fs.IsReadOnly(fileName)) {
        multiUser = false;
        return false;
    }
    // Others may read and write in multi-user mode; in single-user mode they
    // may write but not read, so a file another process reads is refused.
    const unsigned share = multiUser ? platform::kShareReadWrite : platform::kShareWrite;
    // Owned by this function, so the probe's handle is closed on return and is out of the way when
    // OpenDatabase opens the file with its own share mode.
    std::unique_ptr<platform::RandomAccessFile> probe;
    if (!fs.Open(fileName, platform::FileAccess::ReadWrite, share, &probe).ok()) return false;
    uint8_t first = 0;
    size_t n = 0;
    if (!probe->ReadAt(0, &first, 1, &n).ok()) return false;
    size_t written = 0;
    return probe->WriteAt(0, &first, n, &written).ok() && written == 1;
}

void TNEVDiskPageManager::OpenDatabase(const std::string& databaseFileName, const TNEVPassword& password,
                                       TNEVOpenMode& mode) {
    if (FDatabaseFile->IsOpened()) NEVRaise(10462, "Error - database file %s is in use.", databaseFileName);
    FEncryption.SetPassword(password);
    // A missing file is not probed: ReadOnly stays as asked and the outcome is left to OpenFile.
    if (!mode.ReadOnly && FDatabaseFile->FileSystem().Exists(databaseFileName))
        mode.ReadOnly = !ProbeWritable(databaseFileName, mode.MultiUser);
    FMultiUser = mode.MultiUser;
    FExclusive = mode.Exclusive;
    TNEVAccessMode access = amReadOnly;
    TNEVShareMode share = smShareDenyNone;
    if (!mode.ReadOnly) {
        access = amReadWrite;
        if (mode.Exclusive) {
            share = smExclusive;
            FMultiUser = false;
        }
    }
    FDatabaseFile->OpenFile(databaseFileName, access, share);
    // Only a writable open with Exclusive set reaches smExclusive. A read-only open that asks for
    // Exclusive shares the file, is not held alone, and so rereads the header in RefreshDBHeader.
    FHeldAlone = share == smExclusive;
    FLocks.ForgetDBHeaderLocks();
    // From here the file is open, so any failure must close it again; otherwise the next attempt
    // would be refused as already in use.
    try {
        FLayout.OffsetToDBHeader = 0;
        // Provisional, for a header at offset 0: the header lock is taken before the header has
        // been found. The real offset is computed from the loaded header further down.
        FLayout.OffsetToLockedBytes = kNEVDBHeaderSize + kNEVCryptoHeaderSize;
        bool found = false;
        {
            // The inner scope releases the lock before OffsetToLockedBytes is recomputed below, so
            // locking and unlocking both see the same value.
            TNEVDBHeaderLockGuard lock(*this, 20230);
            int64_t headerAt = 0;
            found = FDatabaseFile->FindSignature(headerAt);
            if (found) {
                FLayout.OffsetToDBHeader = headerAt;
                LoadDBHeader();
                // Any marker other than kNEVWriteChangesDone asks for repair, including values
                // this code does not know.
                mode.RepairNeeded = FDBHeader.WriteChangesState != kNEVWriteChangesDone ||
                               FDBHeader.Version < kNEVFirstCurrentFormatVersion;
            }
        }
        if (!found) {
            // No header anywhere: the message shows what the file starts with.
            char first[16] = {};
            int64_t n = 0;
            FDatabaseFile->ReadBuffer(first, sizeof first, 0, &n);
            // The text ends at the first zero byte or after n bytes, and a negative n counts as 0.
            // A 3-byte file therefore shows at most 3 characters.
            const std::string seen(first, strnlen(first, size_t(std::max<int64_t>(n, 0))));
            NEVRaiseKind(platform::ErrorKind::Damaged, 10470,
                         "Invalid file format. Found signature: '%s', expected: '%s'",
                         platform::Utf16ToUtf8(platform::AnsiToUtf16(seen)),
                         std::string(kNEVDatabaseSignature, sizeof kNEVDatabaseSignature));
        }
        if (std::memcmp(FDBHeader.Signature, kNEVDatabaseSignature, sizeof kNEVDatabaseSignature) != 0)
            NEVRaiseKind(platform::ErrorKind::Damaged, 10470,
                         "Invalid file format. Found signature: '%s', expected: '%s'",
                         std::string(FDBHeader.Signature, sizeof FDBHeader.Signature),
                         std::string(kNEVDatabaseSignature, sizeof kNEVDatabaseSignature));
        // Must precede SetPageGeometry and the free-space manager, so that a damaged page size or
        // extent never reaches them.
        CheckHeaderGeometry();
        SetPageGeometry(FDBHeader.PageSize);
        // The step past the header uses the size stored in the file, not kNEVDBHeaderSize, so the
        // records after it are found where that header says it ends.
        FLayout.OffsetToCryptoHeader = FLayout.OffsetToDBHeader + FDBHeader.HeaderSize;
        FLayout.OffsetToLockedBytes = FLayout.OffsetToCryptoHeader + kNEVCryptoHeaderSize;
        FRecords.LoadCryptoHeader();
        if (FDBHeader.Encrypted != 0)
            FEncryption.CheckControlBlock(FRecords.CryptoHeader(), FDatabaseFile->FileName());
        // OffsetToLockedBytes was computed from the constant, so this amounts to requiring that
        // the stored CryptoHeaderSize equal kNEVCryptoHeaderSize.
        if (FLayout.OffsetToCryptoHeader + FRecords.CryptoHeader().CryptoHeaderSize != FLayout.OffsetToLockedBytes)
            NEVRaise(20237, "Invalid database format");
        FRecords.LoadLockedBytes();
        // The area must at least hold its size and the three lock targets.
        if (FRecords.LockedBytes().LockedByteSize < int16_t(kNEVDBHeaderByteOffset + 1))
            NEVRaise(30747, "Invalid database format");
        // The locked-bytes area has its size in the file, so a larger area moves the object id and
        // every page further back.
        FLayout.OffsetToLastObjectID = FLayout.OffsetToLockedBytes + FRecords.LockedBytes().LockedByteSize;
        FLayout.OffsetToFirstPage = FLayout.OffsetToLastObjectID + kNEVLastObjectIDSize;
        FDatabaseFreeSpaceManager = std::make_unique<TNEVDatabaseFreeSpaceManager>(this);
    } catch (...) {
        FDatabaseFile->CloseFile();
        throw;
    }
}

// Does not call ApplyChanges, so a caller that wants a session's changes kept must commit first.
// Errors are swallowed so that closing always reaches the resets below, and a second call finds
// the file closed and just repeats them. Deferred changes are written before the free-space
// manager is reset, as it holds the changed map pages.
void TNEVDiskPageManager::CloseDatabase() {
    if (FDatabaseFile->IsOpened()) {
        try {
            // Only what no commit needed is still deferred here: the map's
            // record of pages taken or given back since the last commit.
            // Unwritten, the file's map keeps the last commit's.
            if (FDatabaseFile->IsWritable()) WriteDeferredChanges();
        } catch (...) {
        }
        FDBHeaderUnwritten = false;
        FCommitUnfinished = false;
        try {
            FDatabaseFile->CloseFile();
        } catch (...) {
            // Closing only marks the file closed.
        }
    }
    FDatabaseFreeSpaceManager.reset();
    ClearCache();
    FLocks.ForgetDBHeaderLocks();
    FHeldAlone = false;
}

// ---- pages ---------------------------------------------------------------

int32_t TNEVDiskPageManager::GetPageCount() {
    if (!LockDBHeader()) NEVRaiseKind(platform::ErrorKind::Locked, 20236, "Database is locked");
    // Releases the lock on every way out, including an exception from RefreshDBHeader. It is
    // declared after the lock was obtained, so a refused lock is not unlocked.
    struct Unlock {
        TNEVDiskPageManager* pm;
        ~Unlock() { pm->UnlockDBHeader(); }
    } unlock{this};
    RefreshDBHeader();
    return FDBHeader.TotalPageCount;
}

int64_t TNEVDiskPageManager::GetPageOffset(int32_t pageNo) const {
    if (pageNo < 0) NEVRaise(10471, "Invalid PageNo = %d", pageNo);  // -1 is "none"; no page is below 0
    // Widened before multiplying: page 600000 of 4096 bytes starts 2457600000 bytes after the
    // first page, beyond the 32-bit range. There is no upper check, so a page past the end of the
    // file also gets an offset.
    return FLayout.OffsetToFirstPage + int64_t(pageNo) * int64_t(FPageSize);
}

// Map pages are stored plain even in an encrypted file. Reading and writing must both ask this, or
// one side would apply a cipher the other did not.
bool TNEVDiskPageManager::IsMapPage(int32_t pageNo) const {
    return FDatabaseFreeSpaceManager && FDatabaseFreeSpaceManager->IsSystemPage(pageNo);
}

bool TNEVDiskPageManager::InternalReadPage(TNEVPage* page) {
    if (!page->PageBuffer()) page->AllocPageBuffer();
    int64_t n = 0;
    // A page the file ends inside of is unreadable, not a page of stale bytes.
    if (!FDatabaseFile->ReadBuffer(page->PageBuffer(), FPageSize, GetPageOffset(page->PageNo()), &n) ||
        n != FPageSize) {
        // The buffer may hold part of a page or older bytes, so its State is made invalid to keep
        // it from passing for a good copy.
        page->PageHeader()->State = kNEVInvalidPageState;
        return false;
    }
    if (Encrypted() && !IsMapPage(page->PageNo()))
        FEncryption.DecryptReadPage(page, FPageDataSize, FIgnoreCRCErrors, FDatabaseFile->FileName());
    page->SetReloaded(true);
    return true;
}

TNEVPageCipher* TNEVDiskPageManager::PrepareWrittenPage(TNEVPage* page) {
    TNEVDiskPageHeader* header = page->PageHeader();
    // Computed in 64 bits so that adding 1 to the largest int32_t cannot overflow. State 7 becomes
    // 8; reaching kNEVPageStateWrap, or a negative result such as -4 from a stored -5, restarts at
    // 0.
    const int64_t next = int64_t(header->State) + 1;
    header->State = next >= kNEVPageStateWrap || next < 0 ? 0 : int32_t(next);
    const bool encrypt = Encrypted() && !IsMapPage(page->PageNo()) && page->EncryptionEnabled();
    if (!encrypt) return nullptr;
    return &FEncryption.SealWrittenPage(page, FPageDataSize, FDatabaseFile->FileName());
}

// Encrypts the cached page in place for the write and decrypts it afterwards. Only the data after
// the page header is encrypted, which lets InternalReadPageState read State from the file without
// a cipher.
void TNEVDiskPageManager::InternalWritePage(TNEVPage* page) {
    TNEVPageCipher* cipher = PrepareWrittenPage(page);
    if (cipher) FEncryption.EncryptPageData(*cipher, page->PageNo(), page->PageData(), FPageDataSize);
    try {
        FDatabaseFile->WriteBuffer(page->PageBuffer(), FPageSize, GetPageOffset(page->PageNo()), 10469);
    } catch (...) {
        // The plain data must be restored on failure too; the cached page would otherwise keep
        // encrypted bytes, and a retry would encrypt them a second time.
        if (cipher) FEncryption.DecryptPageData(*cipher, page->PageNo(), page->PageData(), FPageDataSize);
        throw;
    }
    if (cipher) FEncryption.DecryptPageData(*cipher, page->PageNo(), page->PageData(), FPageDataSize);
}

// Needs at least one page, and the page numbers must be consecutive and ascending, because only
// the first page's offset is used. Pages 5, 6 and 7 of 4096 bytes go out as 12288 bytes at page
// 5's offset, with page 7 at 8192 in the buffer.
void TNEVDiskPageManager::InternalWritePages(TNEVPage* const* pages, size_t count) {
    if (count == 1) return InternalWritePage(pages[0]);
    // The pages are copied side by side, as they lie in the file, and
    // encrypted in the copy: the cached pages stay plain.
    FWriteRun.resize(count * FPageSize);
    for (size_t i = 0; i < count; ++i) {
        TNEVPage* page = pages[i];
        // Has to run before the copy is taken, so that the new State is in the bytes written.
        TNEVPageCipher* cipher = PrepareWrittenPage(page);
        uint8_t* copy = FWriteRun.data() + i * FPageSize;
        std::memcpy(copy, page->PageBuffer(), FPageSize);
        if (cipher) FEncryption.EncryptPageData(*cipher, page->PageNo(), copy + kNEVPageHeaderSize, FPageDataSize);
    }
    FDatabaseFile->WriteBuffer(FWriteRun.data(), int64_t(count) * FPageSize, GetPageOffset(pages[0]->PageNo()), 10469);
}

// A failed read, a short read and an ENEVException all give kNEVInvalidPageState, the same value
// InternalRemovePage stores, so callers cannot tell a removed page from an unreadable one.
int32_t TNEVDiskPageManager::InternalReadPageState(int32_t pageNo) {
    int32_t state = kNEVInvalidPageState;
    int64_t n = 0;
    try {
        if (!FDatabaseFile->ReadBuffer(&state, sizeof state, GetPageOffset(pageNo) + kNEVPageStateOffset, &n) ||
            n != int64_t(sizeof state))
            return kNEVInvalidPageState;
    } catch (const ENEVException&) {
        return kNEVInvalidPageState;
    }
    return state;
}

void TNEVDiskPageManager::InternalWritePageState(int32_t pageNo, int32_t pageState) {
    FDatabaseFile->WriteBuffer(&pageState, sizeof pageState, GetPageOffset(pageNo) + kNEVPageStateOffset, 20198);
}

// Moves file bytes as they are: nothing is decrypted and no cached page is consulted. The region
// must end within the page: offset 4000 with count 200 ends at 4200 and is refused for 4096-byte
// pages. The message reports that end, not the offset alone.
void TNEVDiskPageManager::ReadPageRegion(void* buffer, int32_t pageNo, uint16_t offset, uint16_t count) {
    if (int32_t(offset) + count > FPageSize)
        NEVRaise(10476, "Error - invalid page offset = %d, page size = %d", int32_t(offset) + count, int(FPageSize));
    FDatabaseFile->ReadBuffer(buffer, count, GetPageOffset(pageNo) + offset, 10474);
}

void TNEVDiskPageManager::WritePageRegion(const void* buffer, int32_t pageNo, uint16_t offset, uint16_t count) {
    if (int32_t(offset) + count > FPageSize)
        NEVRaise(10477, "Error - invalid page offset = %d, page size = %d", int32_t(offset) + count, int(FPageSize));
    WriteDeferredChanges();  // the page is marked used in the file before its bytes land
    FDatabaseFile->WriteBuffer(buffer, count, GetPageOffset(pageNo) + offset, 10475);
}

// Changes the count in memory after the file has grown, so a failed SetSize leaves it as it was.
// The header is not written here; the caller has to save or defer it.
void TNEVDiskPageManager::ExtendFile(int32_t pageCount) {
    if (pageCount < 1) return;
    // The file ends right after its last page.
    const int32_t total = FDBHeader.TotalPageCount + pageCount;
    FDatabaseFile->SetSize(FLayout.OffsetToFirstPage + int64_t(total) * FPageSize);
    FDBHeader.TotalPageCount = total;
}

// Cuts pages off the end without checking that they are unused and takes no lock; TruncateDatabase
// does both. A count below 1 or above the total is silently ignored.
void TNEVDiskPageManager::TruncateFile(int32_t pageCount) {
    if (pageCount < 1 || pageCount > FDBHeader.TotalPageCount) return;
    if (FDatabaseFreeSpaceManager) FDatabaseFreeSpaceManager->WriteDeferredMapPages();  // while they are in the file
    FDBHeader.TotalPageCount -= pageCount;
    FDatabaseFile->SetSize(FLayout.OffsetToFirstPage + int64_t(FDBHeader.TotalPageCount) * FPageSize);
    SaveDBHeader();
}

void TNEVDiskPageManager::TruncateDatabase() {
    TNEVDBHeaderLockGuard lock(*this, 30478);
    RefreshDBHeader();
    // With 20 pages and page 14 the last one used, 20 - 1 - 14 gives 5, so pages 15 to 19 are cut.
    // Free pages below the last used one stay in the file.
    const int32_t unused = FDBHeader.TotalPageCount - 1 - FDBHeader.LastUsedPageNo;
    if (unused > 0) TruncateFile(unused);
}

// ---- object ids and header-area locks (TNEVObjectIdCounter, TNEVHeaderAreaLocks)

int32_t TNEVDiskPageManager::GetNextObjectID() { return FObjectIdCounter.GetNextObjectID(); }
int32_t TNEVDiskPageManager::ReadLastObjectID() { return FObjectIdCounter.ReadLastObjectID(); }

bool TNEVDiskPageManager::LockDBHeader() { return FLocks.LockDBHeader(); }
bool TNEVDiskPageManager::UnlockDBHeader() { return FLocks.UnlockDBHeader(); }
void TNEVDiskPageManager::LockDBHeaderRetried(int32_t errorCode) { FLocks.LockDBHeaderRetried(errorCode); }
bool TNEVDiskPageManager::LockTables() { return FLocks.LockTables(); }
bool TNEVDiskPageManager::UnlockTables() { return FLocks.UnlockTables(); }

// ---- page byte locks -----------------------------------------------------

bool TNEVDiskPageManager::LockPageByte(int32_t pageNo, uint16_t offset) {
    // The offset is not checked against the page size, so it must be below it; a larger one would
    // name a byte of a later page.
    return FDatabaseFile->LockByte(GetPageOffset(pageNo) + offset);
}
bool TNEVDiskPageManager::UnlockPageByte(int32_t pageNo, uint16_t offset) {
    return FDatabaseFile->UnlockByte(GetPageOffset(pageNo) + offset);
}
bool TNEVDiskPageManager::IsPageByteLocked(int32_t pageNo, uint16_t offset) {
    return FDatabaseFile->IsByteLocked(GetPageOffset(pageNo) + offset);
}
bool TNEVDiskPageManager::IsPageRegionLocked(int32_t pageNo, uint16_t offset, uint16_t count) {
    return FDatabaseFile->IsRegionLocked(GetPageOffset(pageNo) + offset, count);
}

// ---- cache overrides -----------------------------------------------------

bool TNEVDiskPageManager::PageIsCurrent(int32_t sessionID, TNEVPage* page) {
    if (!FMultiUser) return true;
    int32_t workState = 0;
    // In multi-user mode a page counts as current only if the session has a work state and the
    // page carries the same one, as recorded by NotePageCurrent. Without a work state the answer
    // is false.
    if (!FTablePagesCacheManager->GetWorkTableState(sessionID, workState)) return false;
    int32_t pageState = 0;
    return page->GetTableState(sessionID, pageState) && pageState == workState;
}

void TNEVDiskPageManager::NotePageCurrent(int32_t sessionID, TNEVPage* page) {
    if (!FMultiUser) return;
    int32_t workState = 0;
    if (FTablePagesCacheManager->GetWorkTableState(sessionID, workState)) page->SetTableState(sessionID, workState);
}

void TNEVDiskPageManager::SynchronizePage(TNEVPage* page) {
    if (!FMultiUser) return;
    const int32_t state = InternalReadPageState(page->PageNo());
    // Compares for difference, not for greater, since State wraps to 0. A cached 7 against 8 in
    // the file rereads the whole page; equal states cost just the small read above.
    if (state != kNEVInvalidPageState && state != page->PageHeader()->State) {
        if (!InternalReadPage(page))
            NEVRaise(30756, "Error reading database file page. Page No: %d, type %d", page->PageNo(),
                     int(page->PageHeader()->PageType));
    } else {
        // Reached with equal states, where this changes nothing, or with an invalid state from the
        // file, which is then passed on to the cached page while its data stays as it was.
        page->PageHeader()->State = state;
    }
}

void TNEVDiskPageManager::InternalAddPage(TNEVPage* page) {
    page->SetPageNo(FDatabaseFreeSpaceManager->GetPage());
    page->AllocPageBuffer();
}

void TNEVDiskPageManager::InternalRemovePage(int32_t pageNo) {
    // The State is made invalid before the page is freed, so that a process still caching the page
    // can see it is gone before the number can be given out again.
    InternalWritePageState(pageNo, kNEVInvalidPageState);
    FDatabaseFreeSpaceManager->FreePage(pageNo);
}

void TNEVDiskPageManager::RemovePage(int32_t sessionID, int32_t pageNo) {
    FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(pageNo);
    TNEVPageManager::RemovePage(sessionID, pageNo);
}

TNEVPage* TNEVDiskPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed,
                                       uint16_t pageType) {
    // Checked before the base class looks at its cache, so a refused page number never gets that
    // far. It goes through the free-space manager, so a database must be open.
    FDatabaseFreeSpaceManager->CheckPageNoForSystemPages(pageNo);
    return TNEVPageManager::GetPage(sessionID, pageNo, synchronizeAllowed, pageType);
}

void TNEVDiskPageManager::ApplyChanges(int32_t sessionID) {
    TNEVSessionPageInfo* info = FindSession(sessionID);
    if (!info || !HasChanges(*info)) {
        // A commit of this manager failed after it had written every page
        // (at its last header write): nothing is left to write but the
        // marker, and leaving it would call a complete file damaged.
        if (FCommitUnfinished) {
            TNEVDBHeaderLockGuard lock(*this, 20213);
            RefreshDBHeader();
            FinishCommit();
        }
        return;
    }
    // Refused before the crash marker is set: a caller's pinned page is not
    // a reason to leave the file asking for repair.
    CheckNoPinnedPages(*info);
    // Held until after FinishCommit, so another process that takes the header lock does not find
    // this commit half done. If a write throws, the guard still unlocks, but FinishCommit is
    // skipped and the marker stays in progress.
    TNEVDBHeaderLockGuard lock(*this, 20213);
    RefreshDBHeader();
    FDBHeader.WriteChangesState = kNEVWriteChangesInProgress;
    // Set before the header write, so that even a failure in that write is remembered as an
    // unfinished commit.
    FCommitUnfinished = true;
    SaveDBHeader();  // with the free-space counters, also those deferred
    // The map marks every page this commit writes as used before any is
    // written: the pages taken since the last commit, then those given back.
    FDatabaseFreeSpaceManager->WriteDeferredMapPages();
    ReleaseRemovedPages(*info);
    FDatabaseFreeSpaceManager->WriteDeferredMapPages();
    WriteDirtyPages(*info);
    FinishCommit();
}

void TNEVDiskPageManager::FinishCommit() {
    // Added as unsigned because signed overflow is undefined. Unlike a page's State, this counter
    // is not reset to 0 at a limit. Callers hold the header lock and have refreshed the header, so
    // the increment builds on the latest value.
    FDBHeader.State = int32_t(uint32_t(FDBHeader.State) + 1);
    FDBHeader.WriteChangesState = FHoldRepairMarker ? kNEVWriteChangesInProgress : kNEVWriteChangesDone;
    // If this throws, FCommitUnfinished stays true, and that is what makes a later ApplyChanges
    // with nothing to write come back here.
    SaveDBHeader();
    // Held, the marker still waits for a commit to clear it.
    FCommitUnfinished = FHoldRepairMarker;
}
