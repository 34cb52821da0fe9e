#pragma once
// TNEVDiskTablePagesCacheManager: per session, the tables it works in and
// the table locks and table states it knows, so that in multi-user mode a
// cached page can be trusted without re-reading its State while the session
// holds a lock on the table it works in and the table's state has not
// changed since the page was last validated.

#include <cstdint>
#include <memory>
#include <vector>

struct TNEVDTPCTableInfo {
    int32_t TableID = 0;
    int32_t TableSLockCount = 0;
    int32_t TableRWLockCount = 0;
    bool IsMostUpdatedLoaded = false;
    int32_t TableState = -1;  // -1 when unknown
};

struct TNEVDTPCSessionInfo {
    std::vector<int32_t> FWorkTableIDs;     // stack: the table worked in last is on top
    std::vector<TNEVDTPCTableInfo> FTableInfo;

    TNEVDTPCTableInfo& Table(int32_t tableID);
};

class TNEVDiskTablePagesCacheManager {
public:
    void TableIsSLocked(int32_t sessionID, int32_t tableID);
    void TableIsSUnlocked(int32_t sessionID, int32_t tableID);
    void TableIsRWLocked(int32_t sessionID, int32_t tableID);
    void TableIsRWUnlocked(int32_t sessionID, int32_t tableID);
    bool GetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID);
    void SetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID, int32_t tableState);
    void BeginWorkWithTable(int32_t sessionID, int32_t tableID);
    void EndWorkWithTable(int32_t sessionID, int32_t tableID);
    // For the table on top of the session's work stack: true when it is
    // locked (S or RW) and its most-updated file is loaded.
    bool GetWorkTableState(int32_t sessionID, int32_t& workTableState);

private:
    TNEVDTPCSessionInfo& Session(int32_t sessionID);  // index SessionID + 2
    static void Reset(TNEVDTPCTableInfo& table);

    std::vector<std::unique_ptr<TNEVDTPCSessionInfo>> FSessions;
};
