#pragma once
// Writing the empty database of the mobile edition.

#include <stdexcept>
#include <string>

namespace schema {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
