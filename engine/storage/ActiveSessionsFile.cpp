/*
 * Tracks the sessions of a database through byte locks: a connected session holds the lock on the
 * byte whose index is its session ID. Connecting, disconnecting and counting all take the file
 * lock first and release it before reporting their result, so that they do not interleave.
 * Single-user mode takes all the bytes, which leaves none for anybody else. OpenFile must come
 * first, as it sets how many bytes are in use.
 */
#include "engine/storage/ActiveSessionsFile.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/DiskPageManager.h"

TNEVActiveSessionsFile::TNEVActiveSessionsFile(TNEVDiskPageManager* pageManager)
    : LPageManager(pageManager), FFile(pageManager, ptActiveSessionList) {}

int32_t TNEVActiveSessionsFile::CreateFile(int32_t maxSessionCount) {
    FFile.CreateFile(maxSessionCount);
    const int32_t start = FFile.StartPageNo();
    // The file is closed again, so the caller has to pass the returned page to OpenFile before
    // connecting.
    FFile.CloseFile();
    return start;
}

void TNEVActiveSessionsFile::OpenFile(int32_t startPageNo) {
    FFile.OpenFile(startPageNo);
    // The smaller of the two sizes bounds the session IDs, and a negative size counts as 0.
    FMaxSessionCount = std::max(0, std::min(FFile.GetSize(), FFile.FileSize()));
}

void TNEVActiveSessionsFile::CloseFile() {
    FFile.CloseFile();
    FMaxSessionCount = 0;
}

void TNEVActiveSessionsFile::LockFileRetried() {
    if (!TryRepeatedly(LPageManager->LockTryCount(), LPageManager->LockDelayMS(), [this] { return FFile.LockFile(); }))
        NEVRaise(30481, "Cannot lock sessions file of database '%s'", LPageManager->DatabaseFile().FileName());
}

void TNEVActiveSessionsFile::UnlockFileOrRaise(int32_t errorCode) {
    if (!FFile.UnlockFile()) NEVRaise(errorCode, "Cannot unlock sessions file");
}

int32_t TNEVActiveSessionsFile::MultiUserConnect() {
    if (!LPageManager->MultiUser()) return 0;
    LockFileRetried();
    int32_t sessionID = -1;
    // Takes the first byte that can be locked: with 0 and 1 held by others, the session ID is 2.
    for (int32_t i = 0; i < FMaxSessionCount && sessionID < 0; ++i)
        if (FFile.LockByte(i)) sessionID = i;
    // The file lock is released before a failure is raised, or it would keep other sessions from
    // connecting.
    UnlockFileOrRaise(20093);
    if (sessionID < 0)
        NEVRaise(20094,
                 "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user "
                 "mode");
    return sessionID;
}

void TNEVActiveSessionsFile::MultiUserDisconnect(int32_t sessionID) {
    if (!LPageManager->MultiUser()) return;
    LockFileRetried();
    const bool unlocked = FFile.UnlockByte(sessionID);
    UnlockFileOrRaise(20096);
    if (!unlocked) NEVRaise(20095, "Cannot disconnect session");
}

bool TNEVActiveSessionsFile::SingleUserConnect() {
    LockFileRetried();
    bool connected = false;
    if (!FFile.IsRegionLocked(0, FMaxSessionCount)) {
        // If byte 3 of 5 cannot be locked, locked is 3 and bytes 0 to 2 are released again.
        int32_t locked = 0;
        while (locked < FMaxSessionCount && FFile.LockByte(locked)) ++locked;
        connected = locked == FMaxSessionCount;
        if (!connected)  // somebody took a byte meanwhile: give the others back
            for (int32_t i = 0; i < locked; ++i) FFile.UnlockByte(i);
    }
    UnlockFileOrRaise(20240);
    return connected;
}

void TNEVActiveSessionsFile::SingleUserDisconnect() {
    LockFileRetried();
    for (int32_t i = 0; i < FMaxSessionCount; ++i) FFile.UnlockByte(i);
    UnlockFileOrRaise(20241);
}

int32_t TNEVActiveSessionsFile::GetDBFileConnectionsCount() {
    LockFileRetried();
    int32_t count = 0;
    for (int32_t i = 0; i < FMaxSessionCount; ++i)
        if (FFile.IsByteLocked(i)) ++count;
    UnlockFileOrRaise(30484);
    return count;
}
