#pragma once
// TNEVDiskPageManager: the page manager of a database file. It owns the file
// (TNEVDatabaseFile), the in-memory copies of the header records, the
// free-space map and the table pages cache manager, and implements the
// file-level operations: create and open, the database header record, whole
// pages with the State rule and optional encryption (TNEVPageEncryption),
// page regions, file growth and truncation. The crypto header and
// locked-bytes records are TNEVHeaderAreaRecords', the header-area byte
// locks TNEVHeaderAreaLocks', the object id counter TNEVObjectIdCounter's; the manager forwards to them for its
// callers.
//
// Header lock discipline: an operation that reads the header, changes it and
// writes it back takes the header lock (LockDBHeader, re-entrant) and
// re-reads the header after taking it, since other processes may have
// changed it.
//
// A file held alone (created by this manager, opened exclusively, or opened
// by the one single-user writer, which turns every other process into a
// reader) has no other writer: its in-memory header is the file's, so the
// header lock is counted without a byte lock and RefreshDBHeader reads
// nothing.
//
// The commit protocol (ApplyChanges), the one way a session's changes reach
// the file. There is no journal; the header's WriteChangesState byte
// (offset 42) is the crash marker: 2 consistent, 1 a commit under way.
//  1. A session with nothing added, removed or dirty commits nothing.
//  2. A page the session still has pinned refuses the commit (20152) before
//     anything is written, so a caller's mistake never sets the marker.
//  3. Under the header lock (20213 after the retries), re-read the header
//     unless the file is held alone, set the marker to 1 and write the
//     header: from here until step 6 the file says "repair needed".
//     A file held alone then writes the free-space map pages changed since
//     the last commit (see TNEVDatabaseFreeSpaceManager).
//  4. Each removed page: its State in the file becomes 0x7FFFFFFF, then the
//     free-space map frees it (the map page is written at once, or held
//     alone, before step 5).
//  5. Each dirty page, in page-number order, is written in place with
//     State + 1 (and encrypted), so other processes see that it changed.
//  6. Header State + 1, the marker back to 2, the header written; the lock
//     is released. When this write fails, every page is in the file: the
//     next commit finishes it, even one with nothing to write. Only a commit asked with DoFlushBuffers (or FlushBuffers)
//     then flushes the file to the device; nothing is flushed in between.
// What an interruption leaves behind:
//  - A process crash, or an error, during steps 3-6: every write issued so
//    far is in the file (the operating system keeps it), the marker stays at
//    1, and the next open reports RepairNeeded; repair rebuilds from what
//    the pages hold. A crash before step 3 leaves the last commit's state,
//    except that pages taken from the free-space map since then stay marked
//    used when the file is not held alone (AddPage then updates the map in
//    the file at once): space is lost, no data. Held alone, the map in the
//    file is the last commit's, and the file may be longer than its header
//    says (the pages beyond are free).
//  - A power loss: the device may keep the writes of the last unflushed
//    commits in any order, so the marker can read 2 while some of their
//    pages hold older or torn contents. The marker does not protect against
//    this; the structural check may find such damage, and only commits flushed
//    with DoFlushBuffers are durable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DatabaseFile.h"
#include "engine/storage/DiskFormat.h"
#include "engine/storage/FreeSpaceMap.h"
#include "engine/storage/HeaderAreaLayout.h"
#include "engine/storage/HeaderAreaRecords.h"
#include "engine/storage/HeaderAreaLocks.h"
#include "engine/storage/ObjectIdCounter.h"
#include "engine/storage/PageCipher.h"
#include "engine/storage/PageEncryption.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/TablePagesCacheManager.h"
#include "engine/storage/TryRepeatedly.h"

// How OpenDatabase opens a file, and what it found. ReadOnly and MultiUser
// go in as asked and come out as the file allows (a file that cannot be
// written opens read-only, and a read-only file not multi-user);
// RepairNeeded comes out set when the file's last commit did not finish or
// its format is older than the current one.
struct TNEVOpenMode {
    bool ReadOnly = false;
    bool Exclusive = false;
    bool MultiUser = false;
    bool RepairNeeded = false;
};

class TNEVDiskPageManager : public TNEVPageManager {
public:
    explicit TNEVDiskPageManager(platform::FileSystem& fileSystem = platform::FileSystem::Default());
    ~TNEVDiskPageManager() override;

    // File level.
    void CreateAndOpenDatabase(const std::string& databaseFileName, const TNEVPassword& password, uint16_t pageSize,
                               uint16_t extentPageCount);
    void OpenDatabase(const std::string& databaseFileName, const TNEVPassword& password, TNEVOpenMode& mode);
    void CloseDatabase();
    void InitDBHeader();
    void LoadDBHeader();
    // LoadDBHeader, unless the file is held alone (see above).
    void RefreshDBHeader();
    // Whether no other process can change the file (see above); the
    // database data sets it once it holds the file as the single-user writer.
    bool HeldAlone() const { return FHeldAlone; }
    // A change writes what was deferred (WriteDeferredChanges), then forgets
    // the free-space map's copies of its pages.
    void SetHeldAlone(bool heldAlone);
    void SaveDBHeader();
    // The header's free-space counters changed: written at once, or, while
    // the file is held alone, with the next header write (at the latest by
    // WriteDeferredChanges).
    void SaveDBHeaderOrDefer();
    // Writes the free-space map pages and the header that a file held alone
    // keeps changed in memory only (see TNEVDatabaseFreeSpaceManager).
    void WriteDeferredChanges();
    int64_t GetPageOffset(int32_t pageNo) const;
    int32_t InternalReadPageState(int32_t pageNo);
    void InternalWritePageState(int32_t pageNo, int32_t pageState);
    void ReadPageRegion(void* buffer, int32_t pageNo, uint16_t offset, uint16_t count);
    void WritePageRegion(const void* buffer, int32_t pageNo, uint16_t offset, uint16_t count);
    void ExtendFile(int32_t pageCount);
    void TruncateFile(int32_t pageCount);
    void TruncateDatabase();
    // The object id counter (TNEVObjectIdCounter).
    int32_t GetNextObjectID();
    int32_t ReadLastObjectID();

    // Byte locks of the header area (TNEVHeaderAreaLocks) and of pages;
    // true when obtained.
    bool LockDBHeader();
    bool UnlockDBHeader();
    bool LockTables();
    bool UnlockTables();
    bool LockPageByte(int32_t pageNo, uint16_t offset);
    bool UnlockPageByte(int32_t pageNo, uint16_t offset);
    bool IsPageByteLocked(int32_t pageNo, uint16_t offset);
    bool IsPageRegionLocked(int32_t pageNo, uint16_t offset, uint16_t count);
    // The header lock with the file layer's retries; `errorCode` "Database
    // is locked" when it is not obtained.
    void LockDBHeaderRetried(int32_t errorCode);

    // Page manager overrides.
    int32_t GetPageCount() override;
    bool PageIsCurrent(int32_t sessionID, TNEVPage* page) override;
    void NotePageCurrent(int32_t sessionID, TNEVPage* page) override;
    void InternalAddPage(TNEVPage* page) override;
    void InternalRemovePage(int32_t pageNo) override;
    bool InternalReadPage(TNEVPage* page) override;
    void InternalWritePage(TNEVPage* page) override;
    // One write of the run's bytes, each page prepared as InternalWritePage
    // prepares it (State + 1, encrypted in the written copy).
    void InternalWritePages(TNEVPage* const* pages, size_t count) override;
    void RemovePage(int32_t sessionID, int32_t pageNo) override;
    TNEVPage* GetPage(int32_t sessionID, int32_t pageNo, bool synchronizeAllowed, uint16_t pageType) override;
    void ApplyChanges(int32_t sessionID) override;
    // Commit step 6: the header's State + 1 and the marker back to 2 (kept
    // at 1 while HoldRepairMarker is set).
    void FinishCommit();
    // While set, every commit leaves the crash marker at 1: the file says
    // it needs repair until a commit after the hold is released. A bulk
    // load holds it while its records are in the file and its indexes not
    // yet: a load that ends before its indexes are built (a kill, a power
    // cut, a failed build) leaves a file that asks for repair, which
    // rebuilds the indexes from the records. Releasing it takes a commit
    // (one with nothing to write then only writes the header).
    void SetHoldRepairMarker(bool hold) { FHoldRepairMarker = hold; }
    bool HoldRepairMarker() const { return FHoldRepairMarker; }
    void SynchronizePage(TNEVPage* page) override;

    // Retries of every lock this layer waits for (4500 tries 20 ms apart by
    // default; tests shorten them).
    void SetLockRetry(int tryCount, uint32_t delayMS) { FLocks.SetLockRetry(tryCount, delayMS); }
    int LockTryCount() const { return FLocks.LockTryCount(); }
    uint32_t LockDelayMS() const { return FLocks.LockDelayMS(); }

    TNEVDatabaseFile& DatabaseFile() { return *FDatabaseFile; }
    TNEVDBHeader* DBHeader() { return &FDBHeader; }
    // Kept without a caller: the locked-bytes header record, beside DBHeader().
    const TNEVLockedBytes& LockedBytes() const { return FRecords.LockedBytes(); }
    const TNEVPassword& Password() const { return FEncryption.Password(); }
    bool IsOpened() const { return FDatabaseFile->IsOpened(); }
    bool Encrypted() const { return FDBHeader.Encrypted != 0; }
    bool Exclusive() const { return FExclusive; }
    int64_t OffsetToDBHeader() const { return FLayout.OffsetToDBHeader; }
    int64_t OffsetToFirstPage() const { return FLayout.OffsetToFirstPage; }
    int64_t OffsetToLockedBytes() const { return FLayout.OffsetToLockedBytes; }
    TNEVDatabaseFreeSpaceManager* FreeSpaceManager() const { return FDatabaseFreeSpaceManager.get(); }
    TNEVDiskTablePagesCacheManager& TablePagesCacheManager() { return *FTablePagesCacheManager; }

private:
    bool ProbeWritable(const std::string& fileName, bool& multiUser);
    void CheckDatabaseOpened(int32_t errorCode) const;
    bool IsMapPage(int32_t pageNo) const;
    void CheckHeaderGeometry();

    // Advances the page's State; for an encrypted file sets the CRC of its
    // plain data and the cipher, and returns the cipher to encrypt with.
    TNEVPageCipher* PrepareWrittenPage(TNEVPage* page);

    std::unique_ptr<TNEVDatabaseFile> FDatabaseFile;
    // The bytes of a run of pages written with one call (reused).
    std::vector<uint8_t> FWriteRun;
    TNEVDBHeader FDBHeader{};
    TNEVPageEncryption FEncryption;
    bool FExclusive = false;
    bool FHeldAlone = false;
    bool FDBHeaderUnwritten = false;  // FDBHeader has changes the file's header lacks
    bool FCommitUnfinished = false;   // a commit set the marker and has not cleared it
    bool FHoldRepairMarker = false;
    TNEVHeaderAreaLayout FLayout;
    TNEVHeaderAreaRecords FRecords;
    TNEVHeaderAreaLocks FLocks;
    TNEVObjectIdCounter FObjectIdCounter;
    std::unique_ptr<TNEVDatabaseFreeSpaceManager> FDatabaseFreeSpaceManager;
    std::unique_ptr<TNEVDiskTablePagesCacheManager> FTablePagesCacheManager;
};

// Holds the database header lock (taken with retries) for a scope.
class TNEVDBHeaderLockGuard {
public:
    TNEVDBHeaderLockGuard(TNEVDiskPageManager& pageManager, int32_t errorCode) : FPageManager(pageManager) {
        FPageManager.LockDBHeaderRetried(errorCode);
    }
    ~TNEVDBHeaderLockGuard() { FPageManager.UnlockDBHeader(); }
    TNEVDBHeaderLockGuard(const TNEVDBHeaderLockGuard&) = delete;
    TNEVDBHeaderLockGuard& operator=(const TNEVDBHeaderLockGuard&) = delete;

private:
    TNEVDiskPageManager& FPageManager;
};
