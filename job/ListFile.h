#pragma once
// A list the user saves (skipped players, changed values) as a CSV file a
// spreadsheet on Windows reads right: UTF-8 with a byte-order mark, records
// ended by CR LF, fields quoted as RFC 4180 has it.

#include <optional>
#include <string>
#include <vector>

namespace baselift {

using CsvRecord = std::vector<std::optional<std::string>>;

// The file's bytes: the header record, then one record each. A field given
// as no value is empty; an empty text is "".
std::string CsvList(const CsvRecord& header, const std::vector<CsvRecord>& records);

// Writes `bytes` as a new file at `path` (replacing one), nothing left
// behind when it fails. Raises a kinded error: `cannotWrite`, the quoted
// path and the system's reason.
void WriteListFile(const std::string& path, const std::string& bytes, const std::string& cannotWrite);

}  // namespace baselift
