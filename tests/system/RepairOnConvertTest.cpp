// A conversion whose desktop source needs repair, on a terminal: the
// question is answered in Russian or English, and a repair that lost data
// fails the conversion as `repair` itself fails, though the copy is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "mobile/MobileTemplate.h"

namespace {

using testing_support::ChildRun;
using testing_support::ReadAll;
using testing_support::TempDir;

// A desktop file of 2000 games marked as left open by a crash; `damaged`:
// the last third of it overwritten as well, so its repair loses records.
std::string DesktopNeedingRepair(const TempDir& dir, bool damaged) {
    const std::string mobile = dir.File("games.bbpn"), desktop = dir.File("games.bbp");
    schema::WriteEmptyMobileFile(mobile);
    testing_support::MobileSql(
        mobile,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) SELECT i, i % 100, 'Партия ' || i, "
        "randomblob(300) FROM n;");
    EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    std::filesystem::remove(mobile);
    std::string bytes = ReadAll(desktop);
    if (damaged)
        for (size_t at = bytes.size() * 2 / 3; at < bytes.size(); ++at) bytes[at] = char(0xA5);
    bytes[42] = 1;  // the crash marker
    testing_support::WriteAll(desktop, bytes);
    return desktop;
}

TEST(RepairOnConvert, TheAnswerIsReadInEitherLanguageAndALossFailsTheJob) {
    struct Case {
        const char* typed;
        bool damaged;
        int status;
        bool repaired;
    } cases[] = {
        {"да\n", false, 0, true}, {"д\n", false, 0, true}, {"y\n", true, 1, true},
        {"да\n", true, 1, true},  {"нет\n", false, 1, false}, {"\n", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.damaged ? " damaged" : " marked"));
        TempDir dir;
        const std::string desktop = DesktopNeedingRepair(dir, c.damaged);
        testing_support::ChildSetup setup;
        setup.output = testing_support::ChildOutput::Terminal;
        setup.typed = c.typed;
        const ChildRun r = testing_support::RunCli({"to-mobile", desktop}, setup);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find("[д/Н]"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("[y/N]"), std::string::npos) << r.out;
        EXPECT_EQ(std::filesystem::exists(desktop + "n"), c.repaired) << r.out;
        if (c.repaired && c.status == 1) {
            EXPECT_NE(r.out.find("потеряны данные"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("записан из восстановленного источника"), std::string::npos) << r.out;
        }
        if (!c.repaired) {
            EXPECT_NE(r.out.find("требует восстановления"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
