#pragma once
// CSV as RFC 4180 writes it: fields separated by commas, records ended by
// "\n", a field quoted when it holds a comma, a quote, CR or LF (quotes
// doubled inside). A field given as no value is written as the null text
// unquoted; an empty text is written as "" so that a reader can tell the
// two apart, and so is a text equal to the null text.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace baselift::cli {

class CsvWriter {
public:
    CsvWriter(std::FILE* out, std::string nullText) : out_(out), nullText_(std::move(nullText)) {}

    // One record; std::nullopt is a field without a value.
    void WriteRecord(const std::vector<std::optional<std::string>>& fields);

    // One field as it stands in a record.
    std::string Field(const std::optional<std::string>& value) const;

private:
    std::FILE* out_;
    std::string nullText_;
    std::string line_;  // reused between records
};

}  // namespace baselift::cli
