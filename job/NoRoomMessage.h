#pragma once
// The message of a job whose destination could not grow: the disk filled
// up, the quota ran out or the file reached its size limit; and what the
// user can do about it on that disk.

#include <cstdint>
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

// What is known when a job's partial file found no room.
struct NoRoomFacts {
    int osError = 0;             // ENOSPC, EDQUOT or EFBIG
    std::string partial;         // the partial file, kept
    std::string destination;     // the file the job was to make
    uint64_t partialBytes = 0;   // the disk the partial file takes
    uint64_t freeBytes = 0;      // the disk still free to this user beside it
    uint64_t neededBytes = 0;    // what the finished result is estimated to take
};

// How much the partial holds and that removing it frees that much, then
// advice that can work on that disk: a new job replaces the partial itself
// (so its space counts as free), and needs about `neededBytes`: free the
// rest, or choose a destination on another disk; for a size limit, lift it.
std::string NoRoomAdvice(const NoRoomFacts& facts);

// The same for a job that found no room before it copied a record, whose
// partial file is removed again (`partialBytes` is then free as well):
// that nothing was copied, then what can work on that disk.
std::string NoRoomBeforeCopyAdvice(const NoRoomFacts& facts);

// "512 КБ", "1,3 МБ", "2,1 ГБ": rounded up when `up` (an amount needed),
// else to the nearest tenth.
std::string SizeText(uint64_t bytes, bool up = false);

}  // namespace baselift
