#pragma once
// Minimal JSON text building for the command line's output.

#include <string>
#include <string_view>

namespace baselift::cli {

// A JSON string literal of UTF-8 text; invalid UTF-8 becomes U+FFFD, so the
// output is valid JSON whatever a file holds.
std::string JsonString(std::string_view utf8);

// Lowercase hex of bytes.
std::string Hex(std::string_view bytes);

// A double as JSON accepts it (non-finite values become null).
std::string JsonNumber(double v);

}  // namespace baselift::cli
