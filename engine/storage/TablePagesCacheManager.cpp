/*
 * Tracks, for each session, how many S and RW locks it holds on a table and which table state it
 * recorded while holding them. A recorded state lives within one unbroken span of locks: the first
 * lock taken and the last lock released both reset it to unknown. GetWorkTableState joins this
 * with the session's stack of work tables, so callers bracket their work with BeginWorkWithTable
 * and EndWorkWithTable.
 */
#include "engine/storage/TablePagesCacheManager.h"

#include <algorithm>

#include "engine/foundation/NEVExcept.h"
#include "engine/storage/PageManager.h"

// Finds the entry by linear search or appends an unlocked one with unknown state. The reference
// points into a vector, so a later call that appends another table can invalidate it.
TNEVDTPCTableInfo& TNEVDTPCSessionInfo::Table(int32_t tableID) {
    for (auto& table : FTableInfo)
        if (table.TableID == tableID) return table;
    FTableInfo.push_back(TNEVDTPCTableInfo{tableID, 0, 0, false, -1});
    return FTableInfo.back();
}

TNEVDTPCSessionInfo& TNEVDiskTablePagesCacheManager::Session(int32_t sessionID) {
    if (sessionID < kNEVSystemSessionID) NEVRaise(30744, "Invalid Session ID");
    // Widening before the addition keeps the largest session IDs from overflowing; session 0 lands
    // in slot 2.
    const size_t index = size_t(int64_t(sessionID) + 2);
    if (index >= FSessions.size()) FSessions.resize(index + 1);
    // Slots hold pointers, so growing the vector leaves earlier session references valid.
    if (!FSessions[index]) FSessions[index] = std::make_unique<TNEVDTPCSessionInfo>();
    return *FSessions[index];
}

void TNEVDiskTablePagesCacheManager::Reset(TNEVDTPCTableInfo& table) {
    table.IsMostUpdatedLoaded = false;
    table.TableState = -1;
}

void TNEVDiskTablePagesCacheManager::TableIsSLocked(int32_t sessionID, int32_t tableID) {
    TNEVDTPCTableInfo& table = Session(sessionID).Table(tableID);
    // Only the first lock of either kind resets: taking RW while S is held keeps the recorded
    // state.
    if (table.TableSLockCount == 0 && table.TableRWLockCount == 0) Reset(table);
    ++table.TableSLockCount;
}

void TNEVDiskTablePagesCacheManager::TableIsRWLocked(int32_t sessionID, int32_t tableID) {
    TNEVDTPCTableInfo& table = Session(sessionID).Table(tableID);
    if (table.TableSLockCount == 0 && table.TableRWLockCount == 0) Reset(table);
    ++table.TableRWLockCount;
}

void TNEVDiskTablePagesCacheManager::TableIsSUnlocked(int32_t sessionID, int32_t tableID) {
    TNEVDTPCTableInfo& table = Session(sessionID).Table(tableID);
    // An unlock without a matching lock stays at 0; a negative count would make the next lock look
    // like none.
    table.TableSLockCount = std::max(0, table.TableSLockCount - 1);
    if (table.TableSLockCount == 0 && table.TableRWLockCount == 0) Reset(table);
}

void TNEVDiskTablePagesCacheManager::TableIsRWUnlocked(int32_t sessionID, int32_t tableID) {
    TNEVDTPCTableInfo& table = Session(sessionID).Table(tableID);
    table.TableRWLockCount = std::max(0, table.TableRWLockCount - 1);
    if (table.TableSLockCount == 0 && table.TableRWLockCount == 0) Reset(table);
}

bool TNEVDiskTablePagesCacheManager::GetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID) {
    return Session(sessionID).Table(tableID).IsMostUpdatedLoaded;
}

void TNEVDiskTablePagesCacheManager::SetIsMostUpdatedLoaded(int32_t sessionID, int32_t tableID, int32_t tableState) {
    TNEVDTPCTableInfo& table = Session(sessionID).Table(tableID);
    // The first state recorded in a locked span wins; later calls are ignored until a reset.
    if (table.IsMostUpdatedLoaded) return;
    table.IsMostUpdatedLoaded = true;
    table.TableState = tableState;
}

void TNEVDiskTablePagesCacheManager::BeginWorkWithTable(int32_t sessionID, int32_t tableID) {
    Session(sessionID).FWorkTableIDs.push_back(tableID);
}

void TNEVDiskTablePagesCacheManager::EndWorkWithTable(int32_t sessionID, int32_t tableID) {
    auto& stack = Session(sessionID).FWorkTableIDs;
    // The most recent entry of that table leaves the stack.
    const auto it = std::find(stack.rbegin(), stack.rend(), tableID);
    // The erase needs a forward iterator to the same element. For stack 5, 7, 5, 8 and table 5,
    // the entry at index 2 goes, leaving 5, 7, 8.
    if (it != stack.rend()) stack.erase(std::next(it).base());
}

bool TNEVDiskTablePagesCacheManager::GetWorkTableState(int32_t sessionID, int32_t& workTableState) {
    TNEVDTPCSessionInfo& session = Session(sessionID);
    if (session.FWorkTableIDs.empty()) return false;
    const TNEVDTPCTableInfo& table = session.Table(session.FWorkTableIDs.back());
    // The state is written even when the result is false, but stays untouched when the stack is
    // empty.
    workTableState = table.TableState;
    return table.TableSLockCount + table.TableRWLockCount > 0 && table.IsMostUpdatedLoaded;
}
