#pragma once
// Writing the empty database of the mobile edition.

#include <string>
#include <vector>

#include "platform/ErrorKind.h"

namespace schema {

// The failure's kind and operating-system error are SQLite's (a full disk
// is an IO error with its no-room error number), so a caller can tell it.
class TemplateError : public platform::KindedError {
public:
    using platform::KindedError::KindedError;
};

// Whether the empty database gets its twelve indexes now, or is a fast
// conversion's destination, whose rows go in first and which then gets the
// same indexes from MobileTemplateIndexStatements (DeferredIndexes.h).
enum class TemplateIndexes { Created, Deferred };

// Writes an empty mobile-edition database into `path`: the empty file a
// job holds there (platform/HeldFile.h), or a new file when nothing is
// there: page size 4096 and UTF-8 set before any table exists, the four
// tables and twelve indexes (the tables alone with Deferred), then the
// connection is closed so that no journal remains. Nothing is removed
// first: a file that already holds a database fails (its tables exist).
// Raises TemplateError naming the file and SQLite's message on failure.
void WriteEmptyMobileFile(const std::string& path, TemplateIndexes indexes);
inline void WriteEmptyMobileFile(const std::string& path) { WriteEmptyMobileFile(path, TemplateIndexes::Created); }

// The template's CREATE INDEX statements, in the order and the text in which
// it creates them: a file whose indexes come later gets the template's
// schema exactly (every sqlite_schema row but the root page numbers).
std::vector<std::string> MobileTemplateIndexStatements();

}  // namespace schema
