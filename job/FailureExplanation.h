#pragma once
// A failure of the engine or of SQLite told in the user's words, by its kind
// and place: a damaged file (and, for a desktop file, that baselift-cli
// repair can mend it), a file another program holds locked, a refused
// password. The layer's own text and code follow in parentheses, for
// reports. A failure that has no native code is one of this program's own
// messages, already worded for the user, and is passed on as it is; so is
// a kind that has no sentence of its own.

#include <cstdint>
#include <exception>
#include <string>

namespace baselift {

// The message for a failure `e` while the file `path` was opened or read;
// `desktop` tells the file's edition.
std::string ExplainedFileFailure(bool desktop, const std::string& path, const std::exception& e);

// The message for a failure `e` met while the job copied record `record`
// (counted from 1) of the source table `table`: a damaged source is told
// with that place; any other failure as ExplainedFileFailure would not
// (it may be the destination's).
std::string ExplainedCopyFailure(bool desktopSource, const std::string& source, const std::string& table,
                                 int64_t record, const std::exception& e);

// The message for the mobile destination's refusal `e` of record
// `refused` of the desktop source table `table` when an earlier record of
// that table, `earlier`, has the same code or name: the table's unique
// indexes cannot hold both, so the source is damaged (its index pages give
// a record twice), and baselift-cli repair can mend it.
std::string ExplainedKeyTwice(const std::string& source, const std::string& table, const std::string& refused,
                              const std::string& earlier, const std::exception& e);

// The same for a failure while a desktop and a mobile file were read side
// by side (verify): the engine's failures are the desktop file's, SQLite's
// the mobile file's.
std::string ExplainedPairFailure(const std::string& desktopPath, const std::string& mobilePath,
                                 const std::exception& e);

}  // namespace baselift
