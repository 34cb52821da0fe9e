#pragma once
// CSV fields as RFC 4180 writes them (RecordWriter joins them with commas
// and ends each record with "\n"): a field is quoted when it holds a
// comma, a quote, CR or LF (quotes doubled inside). A field given as no value is written as the null text
// unquoted; an empty text is written as "" so that a reader can tell the
// two apart, and so is a text equal to the null text.

#include <optional>
#include <string>

namespace baselift::cli {

class CsvWriter {
public:
    explicit CsvWriter(std::string nullText) : nullText_(std::move(nullText)) {}

    // One field as it stands in a record.
    std::string Field(const std::optional<std::string>& value) const;

private:
    std::string nullText_;
};

}  // namespace baselift::cli
