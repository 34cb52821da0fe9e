#pragma once
#include <memory>

#include "job/DesktopStore.h"

class TNEVDatabaseDialogs;

namespace baselift {

// The desktop store the window and the command line use. `dialogs` is where
// the database component asks its questions (password, repair, wait
// window); null makes it silent: no question is asked and every one is
// answered no.
std::unique_ptr<DesktopStore> MakeDesktopStore(TNEVDatabaseDialogs* dialogs = nullptr);

}  // namespace baselift
