// A fast load killed before its indexes are built leaves a file that says
// it needs repair, never one that checks clean with indexes missing their
// entries; repair then gives every record its index entries.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "desktop/DesktopInspection.h"
#include "desktop/EngineDesktopStore.h"
#include "engine/components/NEVDatabaseRepair.h"
#include "tests/engine/components/ComponentsTestSupport.h"

using baselift::EngineDesktopStore;
using baselift::FieldValue;
using testing_support::TemplateFile;

namespace {

TEST(BulkLoadKillTest, AFastLoadKilledBeforeItsIndexesAsksForRepair) {
    TemplateFile file;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Several batches committed (their records in the file), then the
        // process ends as a kill ends it: no close, no index built.
        EngineDesktopStore store;
        store.SetFileName(file.Path());
        store.SetCommitEvery(100);
        store.Open();
        auto& games = store.OpenTable("BParty", "IndexNomer");
        for (int i = 0; i < 1000; ++i) {
            games.Append();
            games.SetValue("nomer", FieldValue::Integer(i));
            games.SetValue("w_name", FieldValue::Integer(i % 30));
            games.Post();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::vector<std::string> errors = baselift::cli::CheckDesktopFile(file.Path());
    ASSERT_FALSE(errors.empty()) << "a file without its index entries checked clean";
    EXPECT_NE(errors.front().find("needs repair"), std::string::npos) << errors.front();

    NEVRepairDatabaseFile(file.Path(), "");
    EXPECT_EQ(baselift::cli::CheckDesktopFile(file.Path()), std::vector<std::string>{});
    EngineDesktopStore store;
    store.SetFileName(file.Path());
    store.OpenForReading();
    auto& games = store.OpenTable("BParty", "IndexWName");
    int64_t walked = 0;
    for (games.First(); !games.Eof(); games.Next()) ++walked;
    EXPECT_EQ(walked, games.RecordCount());
    EXPECT_GE(walked, 900);  // the batches committed before the kill
    store.Close();
}

}  // namespace
