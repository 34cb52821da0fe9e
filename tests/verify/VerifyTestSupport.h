#pragma once
// Pairs of files for the verification tests: a mobile file written row by
// row with SQL (not through the stores, so the stores' own rules are not
// assumed), and its conversions through the real job.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/TempDir.h"
#include "tests/job/RecordingJobUi.h"
#include "job/ConversionJob.h"
#include "desktop/DesktopStoreFactory.h"
#include "mobile/MobileStore.h"
#include "mobile/MobileTemplate.h"

namespace testing_support {

// Runs SQL on a mobile file; raises with SQLite's message.
inline void MobileSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(message);
}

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
