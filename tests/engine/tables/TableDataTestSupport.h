#pragma once
// Helpers of the table data tests: expecting an engine error by code and
// text, and a database made from the empty desktop file with one table open
// through a plain cursor, with typed access to its record buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/NEVErrorExpect.h"
#include "engine/foundation/NEVExcept.h"
#include "desktop/DesktopTemplate.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/RecordBuffer.h"
#include "engine/tables/RecordNotStored.h"
#include "engine/tables/TableDataPlainCursor.h"
#include "tests/TempDir.h"

namespace tabledata_test {

// One connected session on a database file and one table open through a
// plain cursor.
class OpenTable {
public:
    OpenTable(const std::string& path, const std::string& tableName, bool multiUser = false,
              platform::FileSystem& fileSystem = platform::FileSystem::Default())
        : Database(path, fileSystem) {
        Database.SetLockRetry(2, 1);
        Session.FMultiUser = multiUser;
        Database.ConnectSession(Session);
        Cursor = std::make_unique<TNEVPlainTableCursor>(Session, nullptr, tableName);
        Table = &Database.FindOrCreateTableData(*Cursor);
        Table->OpenTable(*Cursor);
        Cursor->AllocateBuffers(Table->FieldDefs().GetMemoryRecordBufferSize());
    }
    ~OpenTable() {
        if (Table) Table->CloseTable(*Cursor);
        Database.DisconnectSession(Session);
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    uint8_t* Buffer() { return Cursor->CurrentRecordBuffer(); }
    const TNEVFieldDef& Field(const std::string& name) const { return *Table->FieldDefs().GetFieldDefByName(name); }
    int32_t FieldNo(const std::string& name) const { return Table->FieldDefs().GetDefNumberByName(name); }

    void NewRecord() { Table->FieldManager()->InitRecordBuffer(Buffer()); }
    template <typename T>
    void Set(const std::string& name, T value) {
        std::memcpy(Buffer() + Field(name).MemoryOffset(), &value, sizeof value);
        NEVSetFieldNull(Buffer(), FieldNo(name), false);
    }
    template <typename T>
    T Get(const std::string& name) {
        T value{};
        std::memcpy(&value, Buffer() + Field(name).MemoryOffset(), sizeof value);
        return value;
    }
    // A wide-character field: the characters, then a terminating 0.
    void SetText(const std::string& name, const std::u16string& text) {
        uint8_t* at = Buffer() + Field(name).MemoryOffset();
        std::memset(at, 0, size_t(Field(name).MemoryDataSize()));
        std::memcpy(at, text.data(), text.size() * 2);
        NEVSetFieldNull(Buffer(), FieldNo(name), false);
    }
    std::u16string GetText(const std::string& name) {
        const uint8_t* at = Buffer() + Field(name).MemoryOffset();
        std::u16string text;
        for (int32_t i = 0; i + 1 < Field(name).MemoryDataSize(); i += 2) {
            char16_t c = 0;
            std::memcpy(&c, at + i, 2);  // records are packed: no alignment
            if (c == 0) break;
            text.push_back(c);
        }
        return text;
    }

    // The cursor's insert: prepare (autoincrements, constraints), then
    // insert; false when the table could not store the record.
    bool Insert() {
        Table->PrepareInsert(*Cursor);
        try {
            Table->InsertRecord(*Cursor);
        } catch (const ENEVRecordNotStored&) {
            return false;
        }
        return true;
    }
    // A name-table record (code, name).
    bool InsertName(uint16_t code, const std::u16string& name) {
        NewRecord();
        Set<uint16_t>("code", code);
        SetText("name", name);
        return Insert();
    }

    // The record count the most-updated file holds (its last 4 bytes), as
    // committed.
    int32_t StoredRecordCount() {
        const std::vector<uint8_t> content = Table->MostUpdatedFile()->ReadAll(kNEVSystemSessionID, true);
        int32_t count = -1;
        if (content.size() >= 4) std::memcpy(&count, content.data() + content.size() - 4, 4);
        return count;
    }

    TNEVTablesDatabaseData Database;
    TNEVDatabaseSession Session;
    std::unique_ptr<TNEVPlainTableCursor> Cursor;
    TNEVDiskTableData* Table = nullptr;
};

}  // namespace tabledata_test
