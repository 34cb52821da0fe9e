// A conversion on a small disk that fills up (a tmpfs mounted for the test
// where it can mount one; a `ulimit -f` always): what the failed job says
// is true (what its partial file takes, what is free), and the retry it
// advises, followed to the letter, succeeds on that same disk. Under the
// C, a Russian and a Turkish locale.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "job/JobTexts.h"
#include "job/NoRoomMessage.h"
#include "tests/system/SharedFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildRun;
using testing_support::TempDir;

// 8388608 bytes. The first test subtracts half a result's size from this as unsigned numbers, and
// its retry must fit a whole result here, so the sources have to convert to files smaller than
// this.
constexpr uint64_t kDiskBytes = 8 << 20;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Allocated space, not length: st_blocks counts units of 512 bytes whatever the file system's own
// block size. A path that cannot be read counts as 0.
uint64_t SpaceUsed(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

uint64_t FreeSpace(const std::string& folder) {
    struct statvfs fs {};
    ::statvfs(folder.c_str(), &fs);
    // Root may also use the blocks reserved for it, so the figure depends on the user running the
    // test; the child runs as the same one. Both counts are in units of f_frsize.
    return uint64_t(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * fs.f_frsize;
}

// The bytes a size in the message stands for, at most ("1,3 МБ": 1.3 MiB).
uint64_t BytesOf(const std::string& size) {
    std::smatch m;
    if (std::regex_match(size, m, std::regex("(\\d+) КБ"))) return std::stoull(m[1]) << 10;
    // The units are spelled as alternatives because a Cyrillic letter is two bytes in UTF-8 and
    // this regex works on single chars; a bracket class would match only half a letter.
    if (std::regex_match(size, m, std::regex("(\\d+),(\\d) (М|Г)Б"))) {
        const uint64_t unit = m[3] == "М" ? (1 << 20) : (uint64_t(1) << 30);
        // Multiplies before dividing so the tenth survives integer arithmetic: "1,3 МБ" gives 13 *
        // 1048576 / 10 = 1363148.
        return (std::stoull(m[1]) * 10 + std::stoull(m[2])) * unit / 10;
    }
    // Marks the test failed but does not stop it; with 0 the caller frees nothing.
    ADD_FAILURE() << "not a size: " << size;
    return 0;
}

// A tmpfs of kDiskBytes at `folder`, unmounted when it goes.
class SmallDisk {
public:
    // Mounting needs privileges the test may lack. A refusal is no failure here: the reason is
    // kept and the test decides whether to skip.
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        fs::create_directory(folder);
        const std::string options = "size=" + std::to_string(kDiskBytes) + ",mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) mounted_ = true;
        else reason_ = std::strerror(errno);
    }
    ~SmallDisk() {
        // Only a mount that succeeded is undone. MNT_DETACH takes the folder out of the tree even
        // if something still holds a file open on it.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string reason_;
};

// One set of games in both formats, so either direction has a source, and the other file's size
// tells how big the result will be. `dir` must stay the first member: the two paths are
// initialised from it.
struct Sources {
    TempDir dir;
    std::string mobile = dir.File("games.bbpn");
    std::string desktop = dir.File("games.bbp");
    Sources() {
        testing_support::WriteMobileGames(mobile, 3000);
        // The result lands beside the source as games.bbp, which is `desktop`. EXPECT, since
        // gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(testing_support::RunCli({"to-desktop", mobile, "--yes", "-q"}).status, 0);
    }
};

TEST(FullDiskRetry, TheMessageOfAFullDiskIsTrueAndTheRetryItAdvisesSucceedsThere) {
    Sources s;
    const std::string disk = s.dir.File("small");
    // Declared after `s`, so destroyed before it: the tmpfs is unmounted before the temporary
    // folder that holds its mount point goes.
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << small.Reason() << "); the ulimit -f test stands in";
    for (const std::string& locale : testing_support::UserLocales())
        for (const bool toMobile : {false, true}) {
            SCOPED_TRACE(locale + (toMobile ? " to-mobile" : " to-desktop"));
            // The previous round left its result and its filler here; each round needs the whole
            // disk to itself.
            for (const auto& e : fs::directory_iterator(disk)) fs::remove(e.path());
            const std::string destination = disk + (toMobile ? "/games.bbpn" : "/games.bbp");
            const std::string partial = destination + ".partial", filler = disk + "/the user's other files";
            const std::vector<std::string> args{toMobile ? "to-mobile" : "to-desktop", toMobile ? s.desktop : s.mobile,
                                                "-o", destination};
            // Room for about half of the result.
            const uint64_t result = fs::file_size(toMobile ? s.mobile : s.desktop);
            // With a result of 2 MiB the filler takes 7 MiB and leaves 1 MiB, so the job gets
            // going and then runs out.
            testing_support::WriteAll(filler, std::string(kDiskBytes - result / 2, 'x'));
            const std::vector<std::string> environment{"LC_ALL=" + locale, "LANG=" + locale};
            const ChildRun failed = testing_support::RunCli(args, {.environment = environment});
            ASSERT_EQ(failed.status, 1) << failed.err;
            const std::string& said = failed.err;
            EXPECT_NE(said.find(Quoted(partial) + baselift::texts::kCannotGrow + "диск заполнен ("), std::string::npos)
                << said;
            // True: what the partial file takes, and what is free beside it.
            EXPECT_NE(said.find(Quoted(partial) + baselift::texts::kPartialTakes + baselift::SizeText(SpaceUsed(partial)) +
                                baselift::texts::kPartialTakesAfter),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find(baselift::texts::kRetryFree + baselift::SizeText(FreeSpace(disk)) +
                                baselift::texts::kRetryAndIn),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("repair"), std::string::npos) << said;  // a repair needs twice the room
            // Followed: free what it asks for, and run the same command again.
            std::smatch more;
            const std::string freeMore = baselift::texts::kRetryFreeMore;
            // The advice goes into the pattern unescaped, so its text must hold no characters
            // special to a regex. more[1] is the number with its unit, and `more` points into
            // `said`, which has to outlive it.
            ASSERT_TRUE(std::regex_search(said, more, std::regex(freeMore + "([0-9,]+ (К|М|Г)Б)"))) << said;
            // Frees just what was asked and leaves the partial file lying there, so the advised
            // amount has to be enough in that state.
            fs::resize_file(filler, fs::file_size(filler) - BytesOf(more[1]));
            const ChildRun retried = testing_support::RunCli(args, {.environment = environment});
            EXPECT_EQ(retried.status, 0) << retried.err;
            // The second run must report the leftover it found; after it succeeds, no partial file
            // remains.
            EXPECT_NE(retried.err.find(baselift::texts::kLeftoverBefore + Quoted(partial)), std::string::npos)
                << retried.err;
            EXPECT_FALSE(fs::exists(partial));
            EXPECT_EQ(testing_support::RunCli({"check", destination}).status, 0);
        }
}

// A disk already full when the job starts: nothing is copied, the partial
// file goes again (the message says so), and freeing what the message asks
// for lets the same command succeed.
TEST(FullDiskRetry, ADiskFullBeforeTheFirstRecordIsToldAndTheRetryItAdvisesSucceeds) {
    Sources s;
    const std::string disk = s.dir.File("small");
    SmallDisk small(disk);
    if (!small.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << small.Reason() << ")";
    for (const bool toMobile : {false, true}) {
        SCOPED_TRACE(toMobile ? "to-mobile" : "to-desktop");
        for (const auto& e : fs::directory_iterator(disk)) fs::remove(e.path());
        const std::string destination = disk + (toMobile ? "/games.bbpn" : "/games.bbp");
        const std::string partial = destination + ".partial", filler = disk + "/the user's other files";
        const std::vector<std::string> args{toMobile ? "to-mobile" : "to-desktop", toMobile ? s.desktop : s.mobile,
                                            "-o", destination};
        testing_support::WriteAll(filler, std::string(kDiskBytes, 'x'));  // as much as fits
        const std::vector<std::string> environment{"LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8"};
        const ChildRun failed = testing_support::RunCli(args, {.environment = environment});
        ASSERT_EQ(failed.status, 1) << failed.err;
        EXPECT_NE(failed.err.find(baselift::texts::kNothingCopiedBefore + Quoted(partial) +
                                  baselift::texts::kNothingCopiedAfter),
                  std::string::npos)
            << failed.err;
        EXPECT_FALSE(fs::exists(partial));
        std::smatch more;
        const std::string freeMore = baselift::texts::kRetryFreeMore;
        ASSERT_TRUE(std::regex_search(failed.err, more, std::regex(freeMore + "([0-9,]+ (К|М|Г)Б)"))) << failed.err;
        // The request may exceed the filler, and an unsigned subtraction would then wrap. If
        // 9437184 bytes are asked of an 8388608-byte filler, the minimum cuts it to 0.
        fs::resize_file(filler, fs::file_size(filler) - std::min(fs::file_size(filler), BytesOf(more[1])));
        const ChildRun retried = testing_support::RunCli(args, {.environment = environment});
        EXPECT_EQ(retried.status, 0) << retried.err;
        EXPECT_EQ(testing_support::RunCli({"check", destination}).status, 0);
    }
}

// Needs no mount, so it also runs where the tmpfs tests are skipped.
TEST(FullDiskRetry, AFileSizeLimitIsToldAsOneAndTheRetryWithoutItSucceeds) {
    Sources s;
    for (const std::string& locale : testing_support::UserLocales()) {
        SCOPED_TRACE(locale);
        const std::string destination = s.dir.File("limited.bbp"), partial = destination + ".partial";
        const std::vector<std::string> args{"to-desktop", s.mobile, "-o", destination};
        const std::vector<std::string> environment{"LC_ALL=" + locale, "LANG=" + locale};
        // The limit holds for this child alone and must be below the result's size, or the job
        // would not fail.
        const ChildRun failed =
            testing_support::RunCli(args, {.environment = environment, .fileSizeLimit = 600000});
        ASSERT_EQ(failed.status, 1) << failed.err;
        EXPECT_NE(failed.err.find(Quoted(partial) + baselift::texts::kPartialTakes), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find(baselift::texts::kRetrySizeAfter), std::string::npos) << failed.err;
        // Same arguments and locale, only the limit is gone.
        const ChildRun retried = testing_support::RunCli(args, {.environment = environment});
        EXPECT_EQ(retried.status, 0) << retried.err;
        EXPECT_EQ(testing_support::RunCli({"check", destination}).status, 0);
        // Lets the next locale start without an existing result.
        fs::remove(destination);
    }
}

}  // namespace
