#pragma once
// JSON output of the command line, built with nlohmann::json. Objects keep
// their keys in insertion order, so that output follows the files' own order.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace baselift::cli {

using Json = nlohmann::ordered_json;

// The JSON text of `value`: one line when `indent` is negative, else
// indented. Invalid UTF-8 in a string becomes U+FFFD, so the output is valid
// JSON whatever a file holds; non-finite numbers become null.
std::string JsonText(const Json& value, int indent = -1);

// Lowercase hex of bytes.
std::string Hex(std::string_view bytes);

// Standard base64 (RFC 4648, with padding, no line breaks).
std::string Base64(std::string_view bytes);

}  // namespace baselift::cli
