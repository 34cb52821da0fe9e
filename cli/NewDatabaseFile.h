#pragma once
// new-mobile and new-desktop: an empty database put in place the way a
// conversion puts its result in place.

#include <string>

namespace baselift::cli {

// Writes an empty database with `write` under a partial name beside the
// file `path` names (a link's target, so the link stays), makes it durable
// and renames it over that file with the old file's permission bits. Until
// the rename the old file is untouched: a failure (a full disk, say)
// removes the partial file and raises an error naming `path`, the reason,
// and that the old file is kept.
void WriteNewDatabaseFile(const std::string& path, void (*write)(const std::string&));

}  // namespace baselift::cli
