/*
 * Turns the desktop schema's tables into engine field, index and constraint definitions, and
 * either hands them out for one table or creates real tables from them. Both routes run the same
 * three builders in the same order, fields, indexes, then constraints, because the constraints are
 * derived from the other two lists. Writing a whole file wraps this in creating the database,
 * connecting one session and removing the file if any step throws.
 */
#include "desktop/DesktopTemplate.h"

#include "engine/foundation/NEVExcept.h"
#include "engine/tables/TablesDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableDataPlainCursor.h"
#include "platform/NameFolding.h"
#include "schema/DesktopSchema.h"

namespace {

void BuildFieldDefs(const schema::DesktopTable& table, TNEVFieldDefs& fields) {
    using Defaults = schema::DesktopDefaults;
    for (const schema::DesktopField& source : table.fields) {
        const TSQLFieldType* type = FindSQLFieldType(source.sqlType);
        // A type the engine's table lacks stops the build before its field is added; while a new
        // file is being written, this error also gets that file deleted.
        if (!type)
            NEVRaise(30624, "Unsupported data type '%s'", std::string(source.sqlType));
        TNEVFieldDef& field = fields.AddCreated();
        field.SetName(std::string(source.name));
        field.SetFieldDefDataType(type->AdvancedFieldType, int32_t(source.size));
        if (field.IsBlob()) field.SetBLOBCompression(acaNone, 0, int32_t(Defaults::kBlobBlockSize));
        // Set on every field whatever its type, not just on autoincrement ones.
        field.SetAutoinc(Defaults::kAutoincIncrement, Defaults::kAutoincInitial, Defaults::kAutoincMin,
                         Defaults::kAutoincMax, false);
    }
}

void BuildIndexDefs(const schema::DesktopTable& table, TNEVIndexDefs& indexes) {
    using Defaults = schema::DesktopDefaults;
    for (const schema::DesktopIndex& source : table.indexes) {
        TNEVIndexDef& index = indexes.AddCreated();
        index.SetName(std::string(source.name));
        index.SetIndexType(itBTree);
        index.SetUnique(source.unique);
        // The schema says whether case counts, while this argument has the opposite sense, hence
        // the negation: a false constant is passed as true.
        index.AddColumn(std::string(source.field), false, !Defaults::kIndexCaseSensitive,
                        int32_t(Defaults::kIndexMaxIndexedSize));
    }
}

// The constraints a new table's unique indexes bring ("C_Unique$<field>"),
// as the table component derives them; their ids are given at creation.
void BuildConstraintDefs(const TNEVFieldDefs& fields, const TNEVIndexDefs& indexes,
                         TNEVConstraintDefs& constraints) {
    TNEVBaseConstraintManager derived(nullptr, fields, indexes);
    // Every id asked for here is -1, so deriving the constraints needs no database to number them.
    derived.SetObjectIDSource([] { return -1; });
    for (int32_t i = 0; i < indexes.GetCount(); ++i) derived.AddConstraintFromIndex(indexes.GetIndexDef(i));
    constraints.Assign(derived.ConstraintDefs());
}

}  // namespace

bool NEVDesktopSchemaTableDefinitions(const std::string& tableName, TNEVFieldDefs& fields, TNEVIndexDefs& indexes,
                                      TNEVConstraintDefs& constraints) {
    for (const schema::DesktopTable& table : schema::DesktopTables()) {
        if (!platform::SameAnsiName(tableName, table.name)) continue;
        BuildFieldDefs(table, fields);
        BuildIndexDefs(table, indexes);
        BuildConstraintDefs(fields, indexes, constraints);
        return true;
    }
    // No name matched, so the three lists are as the caller passed them.
    return false;
}

void NEVCreateDesktopSchemaTables(TNEVTablesDatabaseData& database, TNEVDatabaseSession& session) {
    for (const schema::DesktopTable& table : schema::DesktopTables()) {
        // Fresh lists for each table, so no definition carries over into the next.
        TNEVFieldDefs fields;
        TNEVIndexDefs indexes;
        TNEVConstraintDefs constraints;
        BuildFieldDefs(table, fields);
        BuildIndexDefs(table, indexes);
        BuildConstraintDefs(fields, indexes, constraints);
        TNEVPlainTableCursor cursor(session, nullptr, std::string(table.name));
        database.FindOrCreateTableData(cursor).CreateTable(cursor, fields, constraints, indexes);
    }
}

void NEVCreateDesktopTemplate(const std::string& path, platform::FileSystem& fileSystem) {
    using Settings = schema::DesktopFileSettings;
    try {
        TNEVTablesDatabaseData database(path, fileSystem);
        // The settings go in before CreateDatabase, which lays out the file by them.
        database.SetPageSize(uint16_t(Settings::kPageSize));
        database.SetPageCountInExtent(uint16_t(Settings::kPagesPerExtent));
        database.SetMaxSessionCount(int32_t(Settings::kMaxConnections));
        database.CreateDatabase();

        TNEVDatabaseSession session;
        session.FExclusive = true;
        database.ConnectSession(session);
        // The session is disconnected on failure too, while the database object still exists. That
        // object is destroyed before the outer handler runs, so the delete comes after it is gone.
        try {
            NEVCreateDesktopSchemaTables(database, session);
        } catch (...) {
            database.DisconnectSession(session);
            throw;
        }
        database.DisconnectSession(session);
    } catch (...) {
        // A half-made database is no empty database: leave nothing behind.
        if (fileSystem.Exists(path)) (void)fileSystem.Delete(path);
        // The original error reaches the caller; the result of the delete is dropped.
        throw;
    }
}
