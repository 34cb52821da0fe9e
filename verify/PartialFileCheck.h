#pragma once
// The structural check of a partial result a failed job left behind: the
// check `check` makes, for the edition the direction writes.

#include "job/ConversionJob.h"

namespace baselift::verify {

// True when the desktop partial (to-desktop) has no structural error, or
// the mobile partial (to-mobile) passes SQLite's integrity check and holds
// the edition's tables; raises when the file cannot be opened.
ConversionJob::PartialCheck PartialFileCheck();

}  // namespace baselift::verify
