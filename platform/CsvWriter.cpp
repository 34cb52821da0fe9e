/*
 * Chooses between the null text, bare text and quoted text for one CSV field.
 */
#include "platform/CsvWriter.h"

namespace baselift::cli {

std::string CsvWriter::Field(const std::optional<std::string>& value) const {
    if (!value) return nullText_;
    const std::string& s = *value;
    if (!s.empty() && s != nullText_ && s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string quoted = "\"";
    for (char c : s) {
        // Doubling the quote turns a"b into "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace baselift::cli
