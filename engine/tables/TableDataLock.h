#pragma once
// Holds the database lock of a database data object for a scope: every
// table data and database data operation runs under it.

#include "engine/storage/DiskDatabaseData.h"

class TNEVDatabaseLockGuard {
public:
    explicit TNEVDatabaseLockGuard(TNEVDiskDatabaseData& data) : FData(data) { FData.Lock(); }
    ~TNEVDatabaseLockGuard() { FData.Unlock(); }
    TNEVDatabaseLockGuard(const TNEVDatabaseLockGuard&) = delete;
    TNEVDatabaseLockGuard& operator=(const TNEVDatabaseLockGuard&) = delete;

private:
    TNEVDiskDatabaseData& FData;
};
