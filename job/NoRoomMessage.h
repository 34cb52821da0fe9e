#pragma once
// The message of a job whose destination could not grow: the disk filled
// up, the quota ran out or the file reached its size limit.

#include <exception>
#include <string>

namespace baselift {

// "\"F\" cannot be written: the disk is full (No space left on device); Native error: 10469."
// for a failure of kind IO whose operating-system error is a lack of room
// (platform/DiskFull.h), where F is the file the job was writing: the
// store's own text (a position, a byte count, the system's text once more)
// is left out, its native code kept. Empty for any other failure, whose
// own message stands.
std::string NoRoomMessage(const std::exception& e, const std::string& file);

}  // namespace baselift
