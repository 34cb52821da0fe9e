#pragma once
#include <string>

namespace baselift {

enum class Edition { Mobile, Desktop, Unknown };

// Which edition a file holds, by its magic: "SQLite format 3" at offset 0 is
// the mobile edition; the desktop header's "NEV0RATEDATABASE" may stand
// anywhere in the file. Raises std::runtime_error naming the file when it
// cannot be read.
Edition DetectEdition(const std::string& path);

// Makes sure `path` names a file to read, before its first bytes are: a
// missing path raises ConversionError of kind IO (ENOENT), a folder or a
// device ConversionError; both messages name the path, in the words a
// conversion's source check uses. A link counts as what it points to.
void RequireFile(const std::string& path);

// RequireFile for a command that only reads `path` (info, dump, check,
// verify): a missing path is told without "nothing was written".
void RequireFileToRead(const std::string& path);

}  // namespace baselift
