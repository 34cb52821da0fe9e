#pragma once
// TNEVActiveSessionsFile: the direct-access internal file of page type 5
// with one byte per possible session (MaxSessionCount bytes). The bytes'
// content is never used: a connected session holds its byte locked, and the
// byte's number is its SessionID.
//
//   multi-user   each session locks the first free byte; at most
//                MaxSessionCount sessions over all processes
//   single-user  the first process to connect locks every byte, all its
//                sessions use SessionID 0; another process then gets the
//                file read-only (single-user) or is refused (multi-user)
//
// Each operation runs under the file-wide lock (byte 0 of the start page),
// taken with the page manager's lock retries.

#include <cstdint>

#include "engine/storage/DirectAccessFile.h"

class TNEVActiveSessionsFile {
public:
    explicit TNEVActiveSessionsFile(TNEVDiskPageManager* pageManager);

    // Creates the file (closed again) and returns its start page.
    int32_t CreateFile(int32_t maxSessionCount);
    void OpenFile(int32_t startPageNo);
    void CloseFile();
    // The new session's id (0 in single-user mode); 20094 when every byte is taken.
    int32_t MultiUserConnect();
    void MultiUserDisconnect(int32_t sessionID);
    // True when nobody holds a byte; the process then holds them all.
    bool SingleUserConnect();
    void SingleUserDisconnect();
    // Connected sessions of all processes (this one included).
    int32_t GetDBFileConnectionsCount();
    int32_t GetStartPageNo() const { return FFile.StartPageNo(); }
    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    bool IsOpened() const { return FFile.IsOpened(); }

private:
    // Takes the file-wide lock with retries (30481 when it is not obtained).
    void LockFileRetried();
    void UnlockFileOrRaise(int32_t errorCode);

    TNEVDiskPageManager* LPageManager;
    TNEVInternalDBDirectAccessFile FFile;
    int32_t FMaxSessionCount = 0;
};
