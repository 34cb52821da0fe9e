#pragma once
// Read-only looks at a desktop-edition file for the command line: every
// table with its record count and definitions, and the records of one table.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/RecordWriter.h"

namespace baselift::cli {

// Every function here takes the password of an encrypted file (UTF-8; empty
// for none). An encrypted file opened without one raises ENEVException 30445
// saying that the file is encrypted.
//
// `info` of a desktop file: the header facts, then per table its id, the
// start pages of its internal files, record count, fields, indexes and
// constraints. Indented JSON, or text.
void PrintDesktopInfo(const std::string& path, bool json, std::FILE* out, const std::string& password = "");

// `dump` of one table of a desktop file, in the leaf order of `index` or,
// when it is empty, in physical order; BLOB values read and decompressed.
// Raises platform::UnknownNameError for an unknown table or index, ENEVException
// for a damaged file.
void DumpDesktopTable(const std::string& path, const std::string& table, const std::string& index,
                      RecordWriter& writer, const std::string& password = "");

// Every table of a desktop file with the names of its indexes, in stored order.
std::vector<std::pair<std::string, std::vector<std::string>>> DesktopTablesAndIndexes(const std::string& path,
                                                                                const std::string& password = "");

// `check` of a desktop file: the header's repair marker, then every table's
// structural check (index trees, page indexes against the record count, one
// index entry per record, BLOB references), then the page accounting: every
// page a structure reaches (system directory and internal files, record,
// BLOB, page-list and index pages) is marked used in the free-space map and
// reached by one structure only, and the header's page counters agree with
// the file's size. Errors lose or endanger data; warnings (a page marked
// used that nothing reaches) only lose space. One finding a line.
// ENEVException when the file cannot be opened.
struct DesktopCheckReport {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};
DesktopCheckReport CheckDesktopFileReport(const std::string& path, const std::string& password = "");

// The errors of CheckDesktopFileReport; empty when the file is consistent.
std::vector<std::string> CheckDesktopFile(const std::string& path, const std::string& password = "");

}  // namespace baselift::cli
