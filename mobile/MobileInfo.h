#pragma once
// `info` of a mobile file: SQLite's header facts, then per table its
// columns, indexes and record count, in the shape the desktop edition's
// `info --json` has (tables with "name", "records", "fields" of "name",
// "type", "size", and "indexes" of "name", "columns", "unique").

#include <sqlite3.h>

#include <cstdio>

#include "platform/Json.h"

namespace baselift::cli {

Json MobileInfoJson(sqlite3* db);

// The same facts as text.
void PrintMobileInfo(sqlite3* db, std::FILE* out);

}  // namespace baselift::cli
