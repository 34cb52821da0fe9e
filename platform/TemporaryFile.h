#pragma once
// A temporary file that nothing outlives: made in the system's temporary
// folder for this user alone, and gone once its handle is closed, however
// the process ends (a kill included).
//
// Where the platforms differ:
//   Linux    mkstemp in $TMPDIR (else /tmp), mode 0600, and its name removed
//            at once: the open descriptor keeps the file, which no other
//            process can see or open.
//   Windows  GetTempFileNameW in the temporary folder (TMP, TEMP, …), opened
//            with FILE_FLAG_DELETE_ON_CLOSE, FILE_ATTRIBUTE_TEMPORARY and no
//            sharing: the name stays visible while the file is open (a
//            Windows file cannot lose its name while open), but nobody else
//            can open it, and the system deletes it when the last handle
//            closes, also when the process is killed.
//
// Implemented with the files of each platform (FilePosix.cpp, FileWindows.cpp).

#include <memory>
#include <string>

#include "platform/File.h"

namespace platform {

// `*name` is the name the file was given (on Linux already removed).
FileStatus CreateTemporaryFile(const std::string& prefix, std::unique_ptr<RandomAccessFile>* file, std::string* name);

}  // namespace platform
