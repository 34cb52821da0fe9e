#pragma once
// Read-only looks at a desktop-edition file for the command line: every
// table with its record count and definitions, and the records of one table.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordWriter.h"

namespace baselift::cli {

// `info` of a desktop file: the header facts, then per table its id, the
// start pages of its internal files, record count, fields, indexes and
// constraints. Indented JSON, or text.
void PrintDesktopInfo(const std::string& path, bool json, std::FILE* out);

// `dump` of one table of a desktop file, in the leaf order of `index` or,
// when it is empty, in physical order; BLOB values read and decompressed.
// Raises std::runtime_error for an unknown table or index, ENEVException
// for a damaged file.
void DumpDesktopTable(const std::string& path, const std::string& table, const std::string& index,
                      RecordWriter& writer);

// Every table of a desktop file with the names of its indexes, in stored order.
std::vector<std::pair<std::string, std::vector<std::string>>> DesktopTablesAndIndexes(const std::string& path);

// `check` of a desktop file: the header's repair marker, then every table's
// structural check (index trees, page indexes against the record count, one
// index entry per record, BLOB references). One finding a line; empty when
// the file is consistent. ENEVException when the file cannot be opened.
std::vector<std::string> CheckDesktopFile(const std::string& path);

}  // namespace baselift::cli
