#pragma once
// The window's repair of a damaged desktop source: what `baselift-cli
// repair` does (a new file in place of the damaged one, which is kept under
// a backup name), with the password of an encrypted file asked through the
// database dialogs.

#include <string>

#include "engine/components/NEVDatabaseDialogs.h"

namespace baselift {

struct DesktopRepairOutcome {
    std::string backup;  // where the damaged file was kept
    std::string lost;    // what the repair could not keep ("" when it kept everything)
};

// Raises the engine's error when the repair cannot run (a cancelled
// password question among them).
DesktopRepairOutcome RepairDesktopSource(const std::string& path, TNEVDatabaseDialogs* dialogs);

}  // namespace baselift
