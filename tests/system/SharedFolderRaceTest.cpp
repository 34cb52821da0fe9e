// Another user races a job in a shared sticky folder: while the real
// program runs (as root where the tests can, the racer then being nobody
// through setpriv; else as this user), the racer keeps putting a symbolic
// link to a file no job may touch at every name the job creates there,
// and taking it away again. The file is left byte for byte, and each job
// either writes the real destination or fails with a message naming the
// name it could not take; piped and on a terminal, in every locale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "job/JobTexts.h"
#include "tests/system/SharedFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::ReadAll;
using testing_support::SharedFolder;

constexpr int kRacedRuns = 8;

struct Job {
    std::string what;
    std::vector<std::string> args;
    std::string destination;
    std::vector<std::string> created;  // the names it creates in the shared folder
    bool repair = false;
};

mode_t BitsOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The run's words to the user (stderr piped, the screen on a terminal).
std::string Said(const ChildRun& r) { return r.err + r.out; }

// One raced run: the victim is left as it was, and the job wrote the real
// destination or failed saying which name another program kept.
// Returns whether the job succeeded.
bool ExpectSafeOutcome(const SharedFolder& shared, const Job& job, const ChildRun& r) {
    EXPECT_EQ(ReadAll(shared.victim), shared.victimBytes) << job.what;
    EXPECT_EQ(BitsOf(shared.victim), 0600u) << job.what;
    const std::string said = Said(r);
    if (r.status == 0) {
        EXPECT_TRUE(IsRegularFile(job.destination)) << job.what;
        EXPECT_EQ(testing_support::RunCli({"check", job.destination}).status, 0) << job.what;
        return true;
    }
    EXPECT_EQ(r.status, 1) << job.what << ": " << said;
    EXPECT_EQ(said.find(baselift::texts::kDoneText), std::string::npos) << said;
    bool named = false;
    for (const std::string& name : job.created) named = named || said.find(name) != std::string::npos;
    EXPECT_TRUE(named) << job.what << ": the message names no name the job wanted: " << said;
    for (const char* reason : {baselift::texts::kPartialIsLink, baselift::texts::kPartialKeepsBeingTaken,
                               baselift::texts::kPartialNameChanged, baselift::texts::kCompanionTaken,
                               "a symbolic link is in its place",
                               "keeps being taken"})
        if (said.find(reason) != std::string::npos) return false;
    ADD_FAILURE() << job.what << ": no clear reason in: " << said;
    return false;
}

// A desktop file whose last commit never finished, for repair.
void WriteDamaged(const std::string& from, const std::string& to) {
    std::string bytes = ReadAll(from);
    bytes[42] = 1;  // the crash marker of a commit cut short
    testing_support::WriteAll(to, bytes);
}

void RaceJob(const SharedFolder& shared, const Job& job, const std::string& damagedFrom) {
    SCOPED_TRACE(job.what);
    const auto prepare = [&] {
        if (job.repair) {
            for (const auto& name : testing_support::Entries(shared.folder))
                if (name.find(".bak") != std::string::npos) fs::remove(shared.File(name));
            WriteDamaged(damagedFrom, job.destination);
        }
    };
    // A link that is there before the job starts refuses it, and stays as it was.
    prepare();
    fs::create_symlink(shared.victim, job.created.front());
    const ChildRun planted = testing_support::RunCli(job.args, {.environment = {"LC_ALL=C"}});
    EXPECT_FALSE(ExpectSafeOutcome(shared, job, planted));
    EXPECT_EQ(fs::read_symlink(job.created.front()), shared.victim);
    fs::remove(job.created.front());

    int succeeded = 0;
    long links = 0;
    for (int run = 0; run < kRacedRuns; ++run) {
        prepare();
        const std::string locale = testing_support::UserLocales()[size_t(run) % 3];
        const std::vector<std::string> environment{"LC_ALL=" + locale, "LANG=" + locale};
        testing_support::LinkSwapper racer(shared.victim, job.created);
        const ChildRun r = run % 2 == 0 ? testing_support::RunCli(job.args, {.environment = environment})
                                        : testing_support::RunCliOnScript(job.args, environment);
        links += racer.Stop();
        succeeded += ExpectSafeOutcome(shared, job, r) ? 1 : 0;
        // The racer takes its links away; what is left under a name the job
        // wanted is the job's own (a partial file a failed job keeps, a backup).
        for (const std::string& name : job.created)
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(name))) << name;
    }
    EXPECT_GT(links, 0) << "the racer never got a link in";
    std::cout << "[ raced    ] " << job.what << ": " << succeeded << " of " << kRacedRuns
              << " runs succeeded, the others refused; the racer put " << links << " links in place\n";
}

struct Sources {
    SharedFolder shared;
    std::string mobile = shared.dir.File("games.bbpn");
    std::string desktop = shared.dir.File("games.bbp");
    Sources() {
        testing_support::WriteMobileGames(mobile, 1500);
        EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    }
};

TEST(SharedFolderRace, ConversionsAndNewFilesNeverWriteThroughAnotherUsersLink) {
    Sources s;
    const SharedFolder& shared = s.shared;
    const std::string toDesktop = shared.File("out.bbp"), toMobile = shared.File("out.bbpn");
    const std::string fast = shared.File("fast.bbpn"), newDesktop = shared.File("new.bbp"),
                      newMobile = shared.File("new.bbpn");
    const std::vector<Job> jobs{
        {"to-desktop", {"to-desktop", s.mobile, "-o", toDesktop, "--yes"}, toDesktop, {toDesktop + ".partial"}},
        {"to-mobile", {"to-mobile", s.desktop, "-o", toMobile, "--yes"}, toMobile, {toMobile + ".partial"}},
        {"to-mobile --fast (its journal on the disk)",
         {"to-mobile", s.desktop, "-o", fast, "--yes", "--fast"},
         fast,
         {fast + ".partial", fast + ".partial-journal"}},
        {"new-desktop", {"new-desktop", newDesktop, "--yes"}, newDesktop, {newDesktop + ".partial"}},
        {"new-mobile", {"new-mobile", newMobile, "--yes"}, newMobile, {newMobile + ".partial"}},
    };
    for (const Job& job : jobs) RaceJob(shared, job, "");
}

TEST(SharedFolderRace, ARepairNeverWritesThroughAnotherUsersLink) {
    Sources s;
    const std::string damaged = s.shared.File("damaged.bbp");
    RaceJob(s.shared,
            {"repair", {"repair", damaged}, damaged, {damaged + ".tmp", damaged + ".bak"}, true},
            s.desktop);
    // What the last run left: the repaired file, and its backup the damaged bytes.
    std::string backup;
    for (const auto& name : testing_support::Entries(s.shared.folder))
        if (name.find(".bak") != std::string::npos) backup = s.shared.File(name);
    if (!backup.empty()) {
        std::string expected = ReadAll(s.desktop);
        expected[42] = 1;
        EXPECT_EQ(ReadAll(backup), expected);
    }
}

}  // namespace
