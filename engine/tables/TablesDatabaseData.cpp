/*
 * Keeps the list of open table data objects that cursors share, and ties their lifetime to the
 * database's sessions. Lookups go by table name, and a table missing from the list gets a new
 * entry on demand. The list owns its objects, so the pointers and references handed out are valid
 * only until the entry is erased. Finding, creating and freeing hold the database lock.
 */
#include "engine/tables/TablesDatabaseData.h"

#include <algorithm>

#include "engine/tables/DiskTableData.h"
#include "engine/tables/MetaNames.h"
#include "engine/tables/TableDataLock.h"

TNEVTablesDatabaseData::TNEVTablesDatabaseData(std::string databaseName, platform::FileSystem& fileSystem)
    : TNEVTransactedDatabaseData(std::move(databaseName), fileSystem) {}

TNEVTablesDatabaseData::~TNEVTablesDatabaseData() = default;

TNEVDiskTableData* TNEVTablesDatabaseData::FindTableData(const std::string& tableName) const {
    // The guard needs a non-const object, hence the cast; the list itself isn't changed.
    TNEVDatabaseLockGuard lock(const_cast<TNEVTablesDatabaseData&>(*this));
    for (const auto& tableData : FTableDataList)
        if (NEVSameName(tableData->TableName(), tableName)) return tableData.get();
    return nullptr;
}

TNEVDiskTableData* TNEVTablesDatabaseData::FindTableData(const TNEVTableDataCursor& cursor) const {
    return FindTableData(cursor.TableName());
}

TNEVDiskTableData& TNEVTablesDatabaseData::CreateTableData(const TNEVTableDataCursor& cursor) {
    TNEVDatabaseLockGuard lock(*this);
    // Adds an entry without looking for one of the same name; FindOrCreateTableData makes that
    // check first.
    FTableDataList.push_back(std::make_unique<TNEVDiskTableData>(*this, cursor.TableName()));
    return *FTableDataList.back();
}

TNEVDiskTableData& TNEVTablesDatabaseData::FindOrCreateTableData(const TNEVTableDataCursor& cursor) {
    // Held across both the search and the creation, so two threads can't each add the same table.
    // Both calls lock again, so the lock must allow nesting within a thread.
    TNEVDatabaseLockGuard lock(*this);
    if (TNEVDiskTableData* found = FindTableData(cursor)) return *found;
    return CreateTableData(cursor);
}

void TNEVTablesDatabaseData::FreeTableData(TNEVDiskTableData& tableData) {
    TNEVDatabaseLockGuard lock(*this);
    if (tableData.CursorCount() != 0) return;
    // Matches by address, not name, so a renamed table is still found. Erasing destroys the object
    // and leaves the caller's reference dangling.
    const auto it = std::find_if(FTableDataList.begin(), FTableDataList.end(),
                                 [&](const auto& item) { return item.get() == &tableData; });
    if (it != FTableDataList.end()) FTableDataList.erase(it);
}

bool TNEVTablesDatabaseData::TableExists(const std::string& tableName) {
    std::vector<std::string> names;
    // Asks for the database's table list rather than searching FTableDataList, which covers only
    // open tables.
    GetTablesList(names);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return NEVSameName(name, tableName); });
}

void TNEVTablesDatabaseData::DisconnectSession(TNEVDatabaseSession& session) {
    TNEVDatabaseLockGuard lock(*this);
    // The managers go while the page manager they work on still exists.
    if (SessionCount() == 1 && session.FSessionID != kNEVInvalidSessionID)
        for (const auto& tableData : FTableDataList) tableData->CloseAllCursors();
    TNEVTransactedDatabaseData::DisconnectSession(session);
}

void TNEVTablesDatabaseData::RollbackTables(int32_t sessionID) {
    for (const auto& tableData : FTableDataList) tableData->Rollback(sessionID);
}
