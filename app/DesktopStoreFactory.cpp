#include "app/DesktopStoreFactory.h"

#include "app/UnavailableDesktopStore.h"

namespace baselift {

std::unique_ptr<DesktopStore> MakeDesktopStore(TNEVDatabaseDialogs*) {
    return std::make_unique<UnavailableDesktopStore>();
}

}  // namespace baselift
