#include "desktop/DesktopSourceRepair.h"

#include "desktop/DesktopTemplate.h"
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
        NEVRepairDatabaseFile(path, password, losses, NEVDesktopSchemaTableDefinitions);
    } catch (const ENEVException& e) {
        // An encrypted file: its password is asked as the conversion asks
        // it, up to three times.
        if (e.NativeError() != kWrongPasswordCode || !dialogs) throw;
        for (int attempt = 0;; ++attempt) {
            if (!dialogs->AskPassword(path, attempt > 0, password)) throw;
            losses = {};
            try {
                NEVRepairDatabaseFile(path, password, losses, NEVDesktopSchemaTableDefinitions);
                break;
            } catch (const ENEVException& again) {
                if (again.NativeError() != kWrongPasswordCode || attempt == 2) throw;
            }
        }
    }
    if (!losses.None()) outcome.lost = losses.Summary();
    return outcome;
}

}  // namespace baselift
