#include "job/NoRoomMessage.h"

#include "job/JobTexts.h"
#include "platform/DiskFull.h"
#include "platform/ErrorKind.h"

namespace baselift {

std::string NoRoomMessage(const std::exception& e, const std::string& file) {
    if (platform::KindOf(e) != platform::ErrorKind::IO || !platform::IsNoRoomError(platform::OSErrorOf(e)))
        return {};
    std::string message = "\"" + file + "\"" + texts::kCannotGrow + texts::NoRoomReason(platform::OSErrorOf(e));
    const auto* kinded = dynamic_cast<const platform::KindedError*>(&e);
    const std::string code = kinded ? kinded->NativeCodeText() : std::string();
    if (!code.empty()) message += "; " + code;
    return message + ".";
}

}  // namespace baselift
