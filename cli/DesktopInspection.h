#pragma once
// Read-only looks at a desktop-edition file for the command line: every
// table with its record count and definitions, and the records of one table.

#include <cstdio>
#include <string>

namespace baselift::cli {

// `info` of a desktop file: the header facts, then per table its id, the
// start pages of its internal files, record count, fields, indexes and
// constraints. JSON in the conventions' shape, or text.
void PrintDesktopInfo(const std::string& path, bool json, std::FILE* out);

// `dump` of one table of a desktop file, in physical order (`index` must be
// empty: index order comes with the record index). Raises
// std::runtime_error for what it cannot show, ENEVException for a damaged file.
void DumpDesktopTable(const std::string& path, const std::string& table, const std::string& index, bool csv,
                      std::FILE* out);

}  // namespace baselift::cli
