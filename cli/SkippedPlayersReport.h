#pragma once
// The skipped players on the command line: one list on stderr once the job
// has ended (a heading, then a line per player), also with -q, and the same
// list as CSV in the file --skipped names.

#include <cstdio>
#include <string>
#include <vector>

#include "job/SkippedPlayers.h"

namespace baselift::cli {

// Nothing when no player was skipped. Names from the file are shown with
// their control characters escaped.
void PrintSkippedPlayers(std::FILE* err, const std::vector<SkippedPlayer>& players);

// Refuses (before the job, which writes the list at its end) a --skipped
// FILE that is the conversion's source or destination: the list would
// overwrite a database. Empty: no list asked for.
void RequireSkippedFileApart(const std::string& skippedFile, const std::string& source, const std::string& destination);

}  // namespace baselift::cli
