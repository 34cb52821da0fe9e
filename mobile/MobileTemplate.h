#pragma once
// Writing the empty database of the mobile edition.

#include <string>

#include "platform/ErrorKind.h"

namespace schema {

// The failure's kind and operating-system error are SQLite's (a full disk
// is an IO error with its no-room error number), so a caller can tell it.
class TemplateError : public platform::KindedError {
public:
    using platform::KindedError::KindedError;
};

// Writes an empty mobile-edition database into `path`: the empty file a
// job holds there (platform/HeldFile.h), or a new file when nothing is
// there: page size 4096 and UTF-8 set before any table exists, the four
// tables and twelve indexes, then the connection is closed so that no
// journal remains. Nothing is removed first: a file that already holds a
// database fails (its tables exist).
// Raises TemplateError naming the file and SQLite's message on failure.
void WriteEmptyMobileFile(const std::string& path);

}  // namespace schema
