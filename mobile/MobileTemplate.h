#pragma once
// Writing the empty database of the mobile edition.

#include <stdexcept>
#include <string>

namespace schema {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces whatever is at `path` with an empty mobile-edition database:
// page size 4096 and UTF-8 set before any table exists, the four tables and
// twelve indexes, then the connection is closed so that no journal remains.
// Raises TemplateError naming the file and SQLite's message on failure.
void WriteEmptyMobileFile(const std::string& path);

}  // namespace schema
