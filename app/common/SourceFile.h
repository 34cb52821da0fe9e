#pragma once
// Which way a file given to the window (on the command line or dropped on
// it) is converted, judged by its first bytes: a file that begins with
// SQLite's header is a mobile-edition database and goes to the desktop
// edition; anything else is taken for a desktop-edition database, and the
// job reports a file that is neither. Paths are UTF-8.

#include <string>
#include <vector>

#include "job/ConversionJob.h"

namespace baselift {

ConversionDirection DirectionForSource(const std::string& path);

// True for a name the window accepts when it is dropped: .bbp or .bbpn, in any case.
bool IsDatabaseFileName(const std::string& path);

// The one file of a drop the window takes: exactly one path, of a database
// file name; else empty.
std::string DroppedDatabaseFile(const std::vector<std::string>& paths);

// `path` made absolute against the working folder and cleaned of "." and
// ".." steps (UTF-8 in and out).
std::string AbsolutePath(const std::string& path);

}  // namespace baselift
