#pragma once
// Whether two names lead to one file.
//
// Implemented with the files of each platform: on Linux the device and
// inode numbers (stat), on Windows the volume serial number and file index
// (GetFileInformationByHandle).

#include <string>

namespace platform {

// True when both paths name one existing file (hard links and other
// spellings included).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace platform
