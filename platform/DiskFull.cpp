#include "platform/DiskFull.h"

#include <cerrno>
#include <cstring>

namespace platform {

bool IsNoRoomError(int osError) { return osError == ENOSPC || osError == EDQUOT || osError == EFBIG; }

std::string NoRoomText(int osError) {
    const std::string reason = std::strerror(osError);
    switch (osError) {
        case ENOSPC:
            return "the disk is full (" + reason + ")";
        case EDQUOT:
            return "the disk quota is used up (" + reason + ")";
        case EFBIG:
            return "the file has reached the largest size allowed (" + reason + ")";
        default:
            return reason;
    }
}

}  // namespace platform
