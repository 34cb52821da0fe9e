/*
 * Supplies a check that chooses its inspection by conversion direction; a partial file passes when
 * the inspection returns an empty list of problems.
 */
#include "verify/PartialFileCheck.h"

#include "desktop/DesktopInspection.h"
#include "mobile/MobileInspection.h"

namespace baselift::verify {

ConversionJob::PartialCheck PartialFileCheck() {
    return [](ConversionDirection direction, const std::string& partial) {
        if (direction == ConversionDirection::AndroidToWindows) return cli::CheckDesktopFile(partial).empty();
        ReadOnlyMobileFile file(partial);
        return CheckMobileFile(file.db()).empty();
    };
}

}  // namespace baselift::verify
