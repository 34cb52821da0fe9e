/*
 * Builds the engine-backed desktop store and hands the caller sole ownership through unique_ptr.
 */
#include "app/DesktopStoreFactory.h"

#include "engine/components/EngineDesktopStore.h"

namespace baselift {

std::unique_ptr<DesktopStore> MakeDesktopStore(TNEVDatabaseDialogs* dialogs) {
    return std::make_unique<EngineDesktopStore>(dialogs);
}

}  // namespace baselift
