#pragma once
// TNEVTableLocksFile: a table's locks file, a direct-access internal file of
// page type 7 with 12 x M bytes (M = MaxSessionCount = size div 12):
//
//   bytes                                 use
//   LockType * M + SessionID, kinds 0-4   held locked while the session holds
//                                         that table lock
//   5 * M + SessionID                     the session's record lock
//   6 * M + 6 * SessionID, 6 bytes        TNEVPageItemID of the record the
//                                         session has locked
//
// ltU and ltX have no byte of their own: a record lock counts as a held
// ltU, and ltX is the file-wide lock itself (byte 0 of the start page), so
// other sessions cannot even inspect the file meanwhile. These are the
// primitives; the lock policy sits above them.

#include <cstdint>

#include "engine/storage/DirectAccessFile.h"
#include "engine/storage/DiskFormat.h"

enum TNEVLockType : uint8_t { ltIS = 0, ltS = 1, ltSIRW = 2, ltXIRW = 3, ltRW = 4, ltU = 5, ltX = 6 };

// 1 when a lock of kind `requested` may be granted while another session
// holds kind `held` on the same table.
bool NEVLocksCompatible(TNEVLockType held, TNEVLockType requested);

class TNEVTableLocksFile {
public:
    explicit TNEVTableLocksFile(TNEVDiskPageManager* pageManager);

    // Creates the file (closed again) and returns its start page.
    int32_t CreateFile(int32_t maxSessionCount);
    void OpenFile(int32_t startPageNo);
    void CloseFile();
    void DeleteFile();
    int32_t GetStartPageNo() const;
    bool LockFile();
    bool UnlockFile();
    bool LockTable(int32_t sessionID, TNEVLockType lockType);
    bool UnlockTable(int32_t sessionID, TNEVLockType lockType);
    bool IsTableLockedByAnyOtherSession(int32_t sessionID, TNEVLockType lockType);
    bool IsTableLockAllowed(int32_t sessionID, TNEVLockType lockType, bool allowXIRWAfterSIRW);
    bool LockRecord(int32_t sessionID, const TNEVPageItemID& recordID);
    bool UnlockRecord(int32_t sessionID, const TNEVPageItemID& recordID);
    bool IsRecordLockedByAnyOtherSession(int32_t sessionID, const TNEVPageItemID& recordID);
    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    bool IsOpened() const { return FFile.IsOpened(); }

private:
    void CheckFile(int32_t errorCode) const;
    void CheckSession(int32_t sessionID) const;
    bool OtherRecordLockBytesLocked(int32_t sessionID);

    TNEVInternalDBDirectAccessFile FFile;
    int32_t FMaxSessionCount = 0;
};
