/*
 * Creates the engine-backed desktop store behind the DesktopStore interface, passing the dialogs
 * on.
 */
#include "desktop/DesktopStoreFactory.h"

#include "desktop/EngineDesktopStore.h"

namespace baselift {

std::unique_ptr<DesktopStore> MakeDesktopStore(TNEVDatabaseDialogs* dialogs) {
    return std::make_unique<EngineDesktopStore>(dialogs);
}

}  // namespace baselift
