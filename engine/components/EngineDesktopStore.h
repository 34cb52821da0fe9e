#pragma once
// The engine's desktop store: the conversion job's access to a
// desktop-edition file through the engine's database and table components.
//
// One database component, named NEV_basa as in the job's form: database
// name "basa_data" in the session "Default", not exclusive, single-user,
// at most one connection, not read-only; its file is set at run time. Each
// opened table is a table component on it, offered as a RecordCursor.
// Closing the store disconnects the database, which closes every table.
//
// The empty desktop file is written through the same components: a
// database component creates the file with the template's settings and a
// table component creates each of its eight tables.

#include <memory>
#include <string>
#include <vector>

#include "app/DesktopStore.h"
#include "engine/components/NEVDatabase.h"
#include "engine/components/NEVDatabaseDialogs.h"
#include "engine/components/NEVTable.h"

namespace baselift {

class EngineDesktopStore : public DesktopStore {
public:
    static constexpr const char* kDatabaseName = "basa_data";
    static constexpr const char* kSessionName = "Default";

    // `dialogs` answers the database component's questions; nullptr makes
    // it silent (every question answered no).
    explicit EngineDesktopStore(TNEVDatabaseDialogs* dialogs = nullptr);
    ~EngineDesktopStore() override;

    void WriteEmptyFile(const std::string& path) override;
    void SetFileName(const std::string& path) override;
    void Open() override;
    void Close() override;
    RecordCursor& OpenTable(std::string_view tableName, std::string_view indexName) override;

    TNEVDatabase& Database() { return *NEV_basa; }

private:
    // The eight tables of the desktop schema, created through table components.
    static void CreateTemplateTables(const std::string& databaseName);

    std::unique_ptr<TNEVDatabase> NEV_basa;
    std::vector<std::unique_ptr<TNEVTable>> FTables;
    std::vector<std::unique_ptr<RecordCursor>> FCursors;
};

// The RecordCursor of one table component.
class EngineTableCursor : public RecordCursor {
public:
    explicit EngineTableCursor(TNEVTable& table) : FTable(&table) {}

    void First() override { FTable->First(); }
    void Next() override { FTable->Next(); }
    bool Eof() const override { return FTable->Eof(); }
    void Last() override { FTable->Last(); }
    int64_t RecNo() const override { return FTable->RecNo(); }
    int64_t RecordCount() override { return FTable->RecordCount(); }

    void Append() override { FTable->Append(); }
    void Post() override { FTable->Post(); }
    void Cancel() override { FTable->Cancel(); }

    // Integer fields give integers, text and memo fields texts (memos
    // decoded from the ANSI code page), BLOB fields their bytes.
    FieldValue GetValue(std::string_view field) override;
    // Integers into integer fields (refused when out of the field's range)
    // or as decimal text; texts into text fields (cut to the field's size),
    // memos (in the ANSI code page) or, as decimal numbers, integer fields.
    void SetValue(std::string_view field, const FieldValue& value) override;
    // A null source clears the field; otherwise a write stream receives the
    // source's bytes (the engine keeps a zero-length value as null).
    void CopyBlob(std::string_view field, RecordCursor& source) override;

    void SuspendNotifications() override { ++FSuspended; }
    void ResumeNotifications() override {
        if (FSuspended > 0) --FSuspended;
    }

private:
    TNEVField& Field(std::string_view name) const { return FTable->FieldByName(std::string(name)); }

    TNEVTable* FTable;
    int FSuspended = 0;
};

}  // namespace baselift
