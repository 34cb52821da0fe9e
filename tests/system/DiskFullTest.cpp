// The disk filling up under the real program, as a user meets it: a
// conversion in either direction and a repair, under a Russian and the C
// locale. The disk is full for the file being written only (a preloaded
// library fails its writes past a budget with ENOSPC), or the file reaches
// the size limit of `ulimit -f` (EFBIG). The message names that file, says
// why with the system's text, keeps the native code and says what was
// kept, once, without the store's own account of the write.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/SystemText.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "job/JobTexts.h"
#include "mobile/MobileTemplate.h"
#include "platform/DiskFull.h"

namespace {

using testing_support::ChildRun;
using testing_support::ReadAll;
using testing_support::TempDir;

const char* const kLocales[] = {"C", "ru_RU.UTF-8"};

// baselift-cli under `locale` with a disk that has room for `bytes` more
// bytes of the files whose name ends in `suffix`.
ChildRun WithDiskFullAfter(long bytes, const std::string& suffix, const std::string& locale,
                           const std::vector<std::string>& args) {
    testing_support::ChildSetup setup;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitized program wants its runtime first in the library list; the
    // preloaded library comes before it and does not use it.
    setup.environment = {"LD_PRELOAD=" + std::string(BASELIFT_NO_ROOM_WRITES),
                         "NO_ROOM_BYTES=" + std::to_string(bytes), "NO_ROOM_SUFFIX=" + suffix,
                         "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0",
                         "LC_ALL=" + locale, "LANG=" + locale};
    return testing_support::RunCli(args, setup);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// What every message of a destination that found no room says, and what
// none says: the file, the reason with the system's text once, the native
// code, the records kept; neither the write's offsets and sizes nor a
// completion.
void ExpectNoRoomMessage(const ChildRun& r, const std::string& file, int osError, const std::string& code,
                         const std::string& locale = "C") {
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string reason = testing_support::SystemTextIn(locale, osError);
    EXPECT_NE(r.err.find("\"" + file + "\"" + baselift::texts::kCannotGrow +
                         baselift::texts::NoRoomReason(osError, reason) + "; " + code),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Occurrences(r.err, reason), 1u) << r.err;
    for (const char* internal : {"ErrorCode:", "ErrorMessage:", "Position =", "disk I/O error"})
        EXPECT_EQ(r.err.find(internal), std::string::npos) << internal << " in " << r.err;
    EXPECT_EQ(r.err.find(baselift::texts::kDoneText), std::string::npos) << r.err;
}

// What the message says of the partial `file` a full disk cut short agrees
// with `check` of it: kept when it checks clean, else damaged, never kept;
// and it says what the file takes on the disk, with no advice that needs
// more room than a new conversion (a repair needs twice the file). Returns
// whether it checked clean.
bool ExpectPartialToldAsItIs(const ChildRun& r, const std::string& file) {
    const bool clean = testing_support::RunCli({"check", file}).status == 0;
    const std::string quoted = "\"" + file + "\"";
    const bool kept = r.err.find(baselift::texts::kPartialKeptBefore + quoted) != std::string::npos;
    EXPECT_EQ(kept, clean) << r.err;
    if (!clean) {
        EXPECT_NE(r.err.find(quoted + baselift::texts::kPartialDamaged), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(quoted + baselift::texts::kPartialTakes), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(baselift::texts::kPartialRepairBefore), std::string::npos) << r.err;
    return clean;
}

// A mobile source of 3000 games with BLOBs (about 1.7 MB) and its desktop copy.
struct Sources {
    TempDir dir;
    std::string mobile = dir.File("games.bbpn");
    std::string desktop = dir.File("games.bbp");
    Sources() {
        schema::WriteEmptyMobileFile(mobile);
        testing_support::MobileSql(
            mobile,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
            "INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) "
            "SELECT i, i % 100, 'Партия ' || i, randomblob(300 + i % 700) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO P_name SELECT i, 'Игрок ' || i FROM n;");
        EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes"}).status, 0);
    }
};

TEST(DiskFull, AConversionNamesItsPartialFileAndTheReasonInEitherDirectionAndLocale) {
    Sources sources;
    const std::string toDesktop = sources.dir.File("out.bbp"), toMobile = sources.dir.File("out.bbpn");
    for (const std::string& d : {toDesktop, toMobile}) testing_support::WriteAll(d, "the user's own file");
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const ChildRun desktop =
            WithDiskFullAfter(600000, ".partial", locale, {"to-desktop", sources.mobile, "-o", toDesktop, "--yes"});
        ExpectNoRoomMessage(desktop, toDesktop + ".partial", ENOSPC, "Native error: ", locale);
        ExpectPartialToldAsItIs(desktop, toDesktop + ".partial");
        const ChildRun mobile =
            WithDiskFullAfter(600000, ".partial", locale, {"to-mobile", sources.desktop, "-o", toMobile, "--yes"});
        ExpectNoRoomMessage(mobile, toMobile + ".partial", ENOSPC, "SQLite result code 13.", locale);
        ExpectPartialToldAsItIs(mobile, toMobile + ".partial");
        EXPECT_FALSE(std::filesystem::exists(toMobile + ".partial-journal"));
        for (const std::string& d : {toDesktop, toMobile}) {
            EXPECT_EQ(ReadAll(d), "the user's own file");
            std::filesystem::remove(d + ".partial");
        }
    }
    // A file-size limit (`ulimit -f`) is told as one.
    const ChildRun limited = testing_support::RunCli({"to-desktop", sources.mobile, "-o", toDesktop, "--yes"},
                                                     {.environment = {"LC_ALL=C"}, .fileSizeLimit = 600000});
    ExpectNoRoomMessage(limited, toDesktop + ".partial", EFBIG, "Native error: ");
    ExpectPartialToldAsItIs(limited, toDesktop + ".partial");
    // SQLite keeps the reason of a failed write with the file, not with the connection.
    const ChildRun limitedMobile = testing_support::RunCli(
        {"to-mobile", sources.desktop, "-o", toMobile, "--yes"}, {.environment = {"LC_ALL=C"}, .fileSizeLimit = 600000});
    ExpectNoRoomMessage(limitedMobile, toMobile + ".partial", EFBIG, "SQLite result code ");
    ExpectPartialToldAsItIs(limitedMobile, toMobile + ".partial");
    EXPECT_EQ(ReadAll(toMobile), "the user's own file");
}

// A full disk at every point of a to-desktop job, in the per-record and the
// batched (--fast) commit mode, with no old destination: the partial is
// told as it is, and no old destination is said to be unchanged.
TEST(DiskFull, APartialCutShortIsNeverSaidToKeepTheRecords) {
    Sources sources;
    const std::string toDesktop = sources.dir.File("new.bbp"), toMobile = sources.dir.File("new.bbpn");
    int damaged = 0;
    for (const bool fast : {false, true})
        for (const long budget : {300000L, 600000L, 1200000L}) {
            SCOPED_TRACE(std::string(fast ? "--fast " : "") + std::to_string(budget));
            std::vector<std::string> args{"to-desktop", sources.mobile, "-o", toDesktop};
            if (fast) args.push_back("--fast");
            const ChildRun r = WithDiskFullAfter(budget, ".partial", "ru_RU.UTF-8", args);
            EXPECT_EQ(r.status, 1) << r.err;
            damaged += ExpectPartialToldAsItIs(r, toDesktop + ".partial") ? 0 : 1;
            for (const char* unchanged : {baselift::texts::kPartialKeptAfter, baselift::texts::kDestinationUnchangedAfter})
                EXPECT_EQ(r.err.find(unchanged), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(toDesktop));
            std::filesystem::remove(toDesktop + ".partial");

            args = {"to-mobile", sources.desktop, "-o", toMobile};
            if (fast) args.push_back("--fast");
            const ChildRun m = WithDiskFullAfter(budget, ".partial", "ru_RU.UTF-8", args);
            EXPECT_EQ(m.status, 1) << m.err;
            ExpectPartialToldAsItIs(m, toMobile + ".partial");
            EXPECT_EQ(m.err.find(baselift::texts::kPartialKeptAfter), std::string::npos) << m.err;
            std::filesystem::remove(toMobile + ".partial");
        }
    // The case this guards: a commit cut short leaves the desktop file damaged.
    EXPECT_GT(damaged, 0);
}

TEST(DiskFull, ARepairStopsAtTheFirstWriteThatFindsNoRoomAndKeepsTheBackup) {
    Sources sources;
    std::string damaged = ReadAll(sources.desktop);
    damaged[42] = 1;  // the crash marker of a commit that never finished
    testing_support::WriteAll(sources.desktop, damaged);
    for (const char* locale : kLocales) {
        SCOPED_TRACE(locale);
        const ChildRun r = WithDiskFullAfter(500000, ".tmp", locale, {"repair", sources.desktop});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("its repaired copy '" + sources.desktop + ".tmp' cannot be written: " +
                             platform::NoRoomText(ENOSPC) + "; Native error: "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("kept unchanged as '" + sources.desktop + ".bak'"), std::string::npos) << r.err;
        EXPECT_EQ(Occurrences(r.err, std::strerror(ENOSPC)), 1u) << r.err;
        // Not a record's fault: no record is reported lost for it.
        EXPECT_EQ(r.out.find("was not imported"), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_FALSE(std::filesystem::exists(sources.desktop + ".tmp"));
        EXPECT_EQ(ReadAll(sources.desktop + ".bak"), damaged);
        std::filesystem::remove(sources.desktop + ".bak");
    }
    // No room for the backup itself: nothing is touched, the reason is given.
    const ChildRun noBackup =
        testing_support::RunCli({"repair", sources.desktop}, {.fileSizeLimit = off_t(damaged.size() / 2)});
    EXPECT_EQ(noBackup.status, 1);
    EXPECT_NE(noBackup.err.find("as '" + sources.desktop + ".bak': " + platform::NoRoomText(EFBIG)),
              std::string::npos)
        << noBackup.err;
    EXPECT_EQ(ReadAll(sources.desktop), damaged);
    EXPECT_FALSE(std::filesystem::exists(sources.desktop + ".bak"));
}

}  // namespace
