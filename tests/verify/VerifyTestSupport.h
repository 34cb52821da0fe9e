#pragma once
// Pairs of files for the verification tests: a mobile file written row by
// row with SQL (not through the stores, so the stores' own rules are not
// assumed), and its conversions through the real job.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "tests/job/RecordingJobUi.h"
#include "job/ConversionJob.h"
#include "desktop/DesktopStoreFactory.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"

namespace testing_support {

// An empty mobile file with `sql` run on it.
inline void WriteMobileFile(const std::string& path, const std::string& sql) {
    schema::WriteEmptyMobileFile(path);
    MobileSql(path, sql);
}

// Converts `source` with the real job and returns the destination's path.
inline std::string Convert(baselift::ConversionDirection direction, const std::string& source,
                           RecordingJobUi* uiOut = nullptr) {
    baselift::MobileStore mobile;
    auto desktop = baselift::MakeDesktopStore();
    RecordingJobUi ui;
    baselift::ConversionJob job(mobile, *desktop, ui);
    if (job.Run(direction, source) != baselift::ConversionJob::Outcome::Completed)
        throw std::runtime_error("conversion of " + source + " did not complete");
    if (uiOut) *uiOut = ui;
    return baselift::DestinationPath(direction, source);
}

}  // namespace testing_support
