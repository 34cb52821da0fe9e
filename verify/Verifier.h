#pragma once
// Proof that a desktop file and a mobile file hold the same games, players,
// events and sites: each of the four tables walked in key order on both
// sides at once (the desktop through its index on the key, the mobile file
// through ORDER BY), records paired by key and compared field by field by
// the conversion's value rules. Neither table is ever held whole, and
// neither file is written.
//
// A mobile player that the desktop table refuses (its code or its name is
// already held there, or its code is out of the desktop field's range) is
// reported as rejected, with the reason, rather than as missing: a
// conversion to the desktop edition skips exactly those.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/components/NEVDatabaseDialogs.h"
#include "verify/VerifyTexts.h"
#include "verify/VerifyReport.h"

namespace baselift::verify {

enum class DesktopSide { A, B };

// Raised when the caller asked the comparison to stop before its end.
class VerificationStopped : public std::runtime_error {
public:
    VerificationStopped() : std::runtime_error(texts::kVerificationStopped) {}
};

// Polled after every record compared; true ends the comparison.
using StopPoll = std::function<bool()>;

// Compares the two files and reports to `sink` (Begin, every difference
// as found, Finish with the counts); returns the counts. A file that cannot
// be read, or whose records are not in key order, raises with the store's
// error naming the file; a `stopRequested` that says yes raises
// VerificationStopped (the sink gets no Finish).
std::vector<TableSummary> VerifyFiles(const std::string& desktopPath, const std::string& mobilePath,
                                      DesktopSide desktopSide, ReportSink& sink,
                                      TNEVDatabaseDialogs* dialogs = nullptr, const StopPoll& stopRequested = {});

}  // namespace baselift::verify
