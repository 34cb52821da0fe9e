#pragma once
// The name a result is written under beside the file it will replace.

#include <string>

namespace baselift {

// "D.partial", else "D.partial-2", "D.partial-3" ...: the first name at
// which neither a file nor an SQLite journal, log or shared-memory file of
// it lies, reserved by creating it empty (so it replaces no file). A
// failure to create it raises ConversionError naming it.
std::string FreePartialName(const std::string& destination);

}  // namespace baselift
