#pragma once
#include <string>

namespace baselift {

enum class Edition { Mobile, Desktop, Unknown };

// Which edition a file holds, by its magic: "SQLite format 3" at offset 0 is
// the mobile edition; the desktop header's "NEV0RATEDATABASE" may stand
// anywhere in the file. Raises std::runtime_error naming the file when it
// cannot be read.
Edition DetectEdition(const std::string& path);

}  // namespace baselift
