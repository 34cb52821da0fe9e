#pragma once
// The empty desktop-edition database: a new engine database file with the
// shipped template's settings (page size 4056, 8 pages per extent, one
// connection, no password) and the eight tables of the desktop schema,
// each created through the table data operations with its fields, its
// indexes and the unique constraints its unique indexes bring.
//
// Object ids come out in creation order: per table the table, its fields,
// its indexes, its constraints (BParty 1, its fields 2-13, its indexes
// 14-19, Dubl 20, ..., Site 74, the last constraint 80).

#include <string>

#include "platform/File.h"

class TNEVTablesDatabaseData;
class TNEVDatabaseSession;
class TNEVFieldDefs;
class TNEVIndexDefs;
class TNEVConstraintDefs;

// Writes the empty desktop database at `path`, replacing any file there. On
// failure nothing is left at the path and the error passes on. The one
// writer of the empty desktop file: `new-desktop` and the conversion to the
// desktop edition (EngineDesktopStore::WriteEmptyFile) both call it.
void NEVCreateDesktopTemplate(const std::string& path,
                              platform::FileSystem& fileSystem = platform::FileSystem::Default());

// Creates the eight tables of the desktop schema in a database the session
// is connected to (for databases with other settings than the template's).
void NEVCreateDesktopSchemaTables(TNEVTablesDatabaseData& database, TNEVDatabaseSession& session);

// The definitions the desktop schema gives the table named `tableName`
// (its name in the file, compared ignoring case), as the empty file has
// them; false for a table the schema does not have. A repair rebuilds a
// table whose stored definition cannot be read from them.
bool NEVDesktopSchemaTableDefinitions(const std::string& tableName, TNEVFieldDefs& fields, TNEVIndexDefs& indexes,
                                      TNEVConstraintDefs& constraints);
