#pragma once
// Which way a file given to the window (on the command line or dropped on
// it) is converted, judged by its first bytes: a file that begins with
// SQLite's header is a mobile-edition database and goes to the desktop
// edition; anything else is taken for a desktop-edition database, and the
// job reports a file that is neither.

#include <QString>

#include "job/ConversionJob.h"

namespace baselift {

ConversionDirection DirectionForSource(const QString& path);

// True for a name the window accepts when it is dropped: .bbp or .bbpn, in any case.
bool IsDatabaseFileName(const QString& path);

}  // namespace baselift
