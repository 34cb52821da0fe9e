#pragma once
// The share-mode rules of platform/File.h, one case a line: a first handle
// open with an access and a share mode, and whether a second open is
// admitted. The same on every platform (FileTest.cpp on Linux, where the
// modes are emulated; FileWindows.cpp on Windows, where they are the
// system's).

#include "platform/File.h"

namespace testing_support {

struct ShareModeCase {
    platform::FileAccess firstAccess;
    unsigned firstShare;
    platform::FileAccess secondAccess;
    unsigned secondShare;
    bool admitted;
};

inline constexpr ShareModeCase kShareModeCases[] = {
    {platform::FileAccess::ReadWrite, platform::kShareReadWrite, platform::FileAccess::ReadWrite,
     platform::kShareReadWrite, true},
    {platform::FileAccess::ReadWrite, platform::kShareRead, platform::FileAccess::ReadOnly, platform::kShareReadWrite,
     true},
    {platform::FileAccess::ReadWrite, platform::kShareRead, platform::FileAccess::ReadWrite,
     platform::kShareReadWrite, false},
    // The second may not deny writing while the first writes.
    {platform::FileAccess::ReadWrite, platform::kShareReadWrite, platform::FileAccess::ReadOnly, platform::kShareRead,
     false},
    {platform::FileAccess::ReadOnly, platform::kShareReadWrite, platform::FileAccess::ReadOnly, platform::kShareRead,
     true},
    {platform::FileAccess::ReadOnly, platform::kShareRead, platform::FileAccess::ReadWrite, platform::kShareReadWrite,
     false},
    {platform::FileAccess::ReadOnly, platform::kShareWrite, platform::FileAccess::ReadOnly, platform::kShareReadWrite,
     false},
    {platform::FileAccess::ReadOnly, platform::kShareNone, platform::FileAccess::ReadOnly, platform::kShareReadWrite,
     false},
};

}  // namespace testing_support
