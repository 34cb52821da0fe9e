#pragma once
// What the tests of jobs among other users and other jobs share: game
// databases big enough for a job to take a while, a sticky folder that
// every user may write (as /tmp is), another user who races the job there,
// and the program run under `script` on a pseudo-terminal.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ChildProcess.h"
#include "tests/MobileSql.h"
#include "tests/TempDir.h"
#include "mobile/MobileTemplate.h"

namespace testing_support {

// The locales a user may run under: the C one and the two the texts are tried in.
inline const std::vector<std::string>& UserLocales() {
    static const std::vector<std::string> locales{"C", "ru_RU.UTF-8", "tr_TR.UTF-8"};
    return locales;
}

// A mobile file of `games` games (with BLOBs of 300 to 1000 bytes) and 200 players.
inline void WriteMobileGames(const std::string& path, int games) {
    schema::WriteEmptyMobileFile(path);
    MobileSql(path,
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(games) +
                  ") INSERT INTO BParty (nomer, w_name, Kom_name, Pos_mas) "
                  "SELECT i, i % 100, 'Партия ' || i, randomblob(300 + i % 700) FROM n;"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                  "INSERT INTO P_name SELECT i, 'Игрок ' || i FROM n;");
}

// Whether the tests run as the superuser, who can act as a second user.
inline bool IsRoot() { return ::geteuid() == 0; }

// `path` quoted for sh.
inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// baselift-cli on a pseudo-terminal made by `script -qec '…' /dev/null`, as
// a user's shell runs it; `out` is what the terminal showed (stdout and
// stderr together), `status` the program's own exit status.
inline ChildRun RunCliOnScript(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    std::string command = "exec " + ShellQuoted(BASELIFT_CLI);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    ChildSetup setup;
    setup.environment = environment;  // script and the shell pass it on
    return RunChild("/usr/bin/script", {"-qec", command, "/dev/null"}, setup);
}

// Everything in a folder, by name.
inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder like /tmp: sticky, and every user may write it; beside it (out
// of every other user's reach) a file that no job may touch.
struct SharedFolder {
    TempDir dir;
    std::string folder = dir.File("shared");
    std::string victim = dir.File("victim");
    std::string victimBytes = "the administrator's file: no job writes here\n";

    SharedFolder() {
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 01777);
        ::chmod(dir.Path().c_str(), 0711);  // others may pass through, not look
        WriteAll(victim, victimBytes);
        ::chmod(victim.c_str(), 0600);
    }
    std::string File(const std::string& name) const { return folder + "/" + name; }
};

// Another user racing in the shared folder (nobody, through setpriv, when
// the tests run as root; else this user): link-swapper at `names`, leading
// to `victim`, from construction until Stop().
class LinkSwapper {
public:
    LinkSwapper(const std::string& victim, const std::vector<std::string>& names) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            std::vector<std::string> args;
            if (IsRoot()) args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
            args.push_back(BASELIFT_LINK_SWAPPER);
            args.push_back(victim);
            args.insert(args.end(), names.begin(), names.end());
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~LinkSwapper() { Stop(); }

    // Stops it; the number of links it put in place (-1 when it did not run).
    long Stop() {
        if (pid_ <= 0) return placed_;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        char buffer[64] = {};
        const ssize_t n = ::read(out_, buffer, sizeof buffer - 1);
        ::close(out_);
        placed_ = n > 0 ? std::stol(buffer) : -1;
        return placed_;
    }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    long placed_ = -1;
};

}  // namespace testing_support
