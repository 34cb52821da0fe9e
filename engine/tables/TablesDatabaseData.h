#pragma once
// TNEVTablesDatabaseData: the database data object of a database file with
// the list of its open tables. One table data object exists per open table
// and file, shared by every cursor on it; it stays in the list until the
// database data object goes. Rolling back a session rolls back every open
// table too.
//
// Table names are compared after upper-casing both with the locale's rules.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/TransactedDatabaseData.h"

class TNEVDiskTableData;
class TNEVTableDataCursor;

class TNEVTablesDatabaseData : public TNEVTransactedDatabaseData {
public:
    // Tries and delay of the database's own lock waits.
    static constexpr int kTryCount = 20;
    static constexpr uint32_t kDelayMS = 50;

    explicit TNEVTablesDatabaseData(std::string databaseName,
                                    platform::FileSystem& fileSystem = platform::FileSystem::Default());
    ~TNEVTablesDatabaseData() override;

    // Disconnecting the last session closes the database: the open tables
    // let their cursors go first.
    void DisconnectSession(TNEVDatabaseSession& session) override;

    // The open table data object named like the cursor's table, or nullptr.
    TNEVDiskTableData* FindTableData(const TNEVTableDataCursor& cursor) const;
    TNEVDiskTableData* FindTableData(const std::string& tableName) const;
    // A new disk table data object named after the cursor's table, listed.
    TNEVDiskTableData& CreateTableData(const TNEVTableDataCursor& cursor);
    TNEVDiskTableData& FindOrCreateTableData(const TNEVTableDataCursor& cursor);
    // Forgets a table data object no cursor has open (after its table was
    // deleted or renamed).
    // Kept without a caller: deleting or renaming a table does not yet free its table data object.
    void FreeTableData(TNEVDiskTableData& tableData);
    bool TableExists(const std::string& tableName);

protected:
    void RollbackTables(int32_t sessionID) override;

private:
    std::vector<std::unique_ptr<TNEVDiskTableData>> FTableDataList;
};
