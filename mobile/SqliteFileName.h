#pragma once
// The name handed to sqlite3_open_v2 for a path the user gave.
//
// SQLite reads a name that begins with "file:" as a URI whenever URI names
// are enabled at build time (as in the system library), so a file called
// "file:g.bbpn?mode=memory" would open an empty database in memory instead
// of the file. A path is always a file name here: such a relative name is
// opened as "./file:…", which SQLite never parses as a URI.

#include <string>

namespace baselift {

std::string SqliteFileName(const std::string& path);

}  // namespace baselift
