#include "desktop/DesktopSourceRepair.h"

#include "engine/components/NEVDatabaseRepair.h"
#include "engine/foundation/NEVExcept.h"
#include "platform/SecretMemory.h"

namespace baselift {
namespace {

// The engine's refusal of an encrypted file's password (a wrong one, or none).
constexpr int32_t kWrongPasswordCode = 30445;

}  // namespace

DesktopRepairOutcome RepairDesktopSource(const std::string& path, TNEVDatabaseDialogs* dialogs) {
    DesktopRepairOutcome outcome;
    // The repair keeps the damaged file under the first backup name that is free.
    outcome.backup = NEVRepairBackupFileName(path);
    TNEVRepairLosses losses;
    std::string password;
    struct Wipe {
        std::string& secret;
        ~Wipe() { platform::WipeSecret(secret); }
    } wipe{password};
    try {
        NEVRepairDatabaseFile(path, password, losses);
    } catch (const ENEVException& e) {
        // An encrypted file: its password is asked once, as the conversion asks it.
        if (e.NativeError() != kWrongPasswordCode || !dialogs || !dialogs->AskPassword(password)) throw;
        losses = {};
        NEVRepairDatabaseFile(path, password, losses);
    }
    if (!losses.None()) outcome.lost = losses.Summary();
    return outcome;
}

}  // namespace baselift
