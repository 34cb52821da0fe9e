/*
 * Puts a cause in plain words before the system's error text, leaving the classification to
 * NoRoomCauseOf so that no platform's error numbers appear here.
 */
#include "platform/DiskFull.h"

#include "platform/OsError.h"

namespace platform {

std::string NoRoomText(int osError) {
    // Fetched before the switch because every outcome uses it, None included.
    const std::string reason = EnglishOsErrorText(osError);
    switch (NoRoomCauseOf(osError)) {
        case NoRoomCause::DiskFull:
            return "the disk is full (" + reason + ")";
        case NoRoomCause::QuotaUsedUp:
            return "the disk quota is used up (" + reason + ")";
        case NoRoomCause::FileTooLarge:
            return "the file has reached the largest size allowed (" + reason + ")";
        case NoRoomCause::None:
            break;
    }
    return reason;
}

}  // namespace platform
