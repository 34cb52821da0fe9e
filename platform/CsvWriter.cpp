#include "platform/CsvWriter.h"

#include "platform/OutputWrite.h"

namespace baselift::cli {

std::string CsvWriter::Field(const std::optional<std::string>& value) const {
    if (!value) return nullText_;
    const std::string& s = *value;
    if (!s.empty() && s != nullText_ && s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

void CsvWriter::WriteRecord(const std::vector<std::optional<std::string>>& fields) {
    line_.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line_ += ',';
        line_ += Field(fields[i]);
    }
    line_ += '\n';
    platform::WriteAll(out_, line_);
}

}  // namespace baselift::cli
