#pragma once
#include <memory>

#include "app/DesktopStore.h"

namespace baselift {

// The desktop store the window and the command line use.
std::unique_ptr<DesktopStore> MakeDesktopStore();

}  // namespace baselift
