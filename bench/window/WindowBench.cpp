// window_bench [N...]: one conversion of the same generated file in each
// direction, run by the window (offscreen, every dialog answered at once)
// and by the command line's job view, each in its own child process.
// Prints the job's seconds (from Start to the end of the job: the window's
// and Qt's start-up are not the job's) and the window's time over the
// command line's, and each child's whole wall time; asserts nothing. The
// window processes events once a frame, so the two should be close (the
// goal is at most 1.2x). "--once" runs one job (see Once).
#include <QApplication>
#include <QPushButton>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/AuricStyle.h"
#include "app/qt/Unit_main.h"
#include "app/qt/WindowDialogs.h"
#include "bench/common/BenchFolder.h"
#include "bench/common/GameGenerator.h"
#include "bench/common/MeasuredChild.h"
#include "cli/CliJobUi.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/FileEdition.h"
#include "job/ConversionJob.h"
#include "mobile/MobileStore.h"

namespace fs = std::filesystem;
using namespace baselift;

namespace {

// Every question answered yes, every box closed at once, no file manager,
// and no settings read or kept (the user's own stay untouched).
class AnsweringDialogs : public WindowDialogs {
public:
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
    void Information(QWidget*, const QString&, const QString&) override {}
    void Message(QWidget*, const QString&) override {}
    void Error(QWidget*, const QString& text) override { failure = text.toStdString(); }
    std::optional<QString> ChooseFile(QFileDialog&) override { return std::nullopt; }
    void Run(QDialog&) override {}
    QString Setting(const QString&) override { return {}; }
    void SetSetting(const QString&, const QString&) override {}
    void ShowInFileManager(const QString&) override {}
    std::string failure;
};

// The job's own seconds, written by the child into memory the parent shares.
double* jobSeconds = nullptr;

struct JobClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~JobClock() { *jobSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

void CommandLineJob(ConversionDirection direction, const std::string& source) {
    MobileStore mobile;
    auto desktop = MakeDesktopStore();
    std::FILE* sink = std::fopen("/dev/null", "w");
    cli::CliJobUi ui(true, false, sink, sink);
    ConversionJob job(mobile, *desktop, ui);
    ConversionJob::Outcome outcome;
    {
        JobClock clock;
        outcome = job.Run(direction, source);
    }
    std::fclose(sink);
    if (outcome != ConversionJob::Outcome::Completed) throw std::runtime_error("not completed");
}

void WindowJob(const std::string& source) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "window_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ApplyAuricStyle(app);  // painted as the program paints it
    MobileStore mobile;
    auto desktop = MakeDesktopStore();
    AnsweringDialogs dialogs;
    FormMain form(mobile, *desktop, dialogs);
    form.show();
    form.OpenFile(QString::fromStdString(source));  // the direction from the file's first bytes
    {
        JobClock clock;
        form.BitBtn2->click();
    }
    if (!dialogs.failure.empty()) throw std::runtime_error(dialogs.failure);
}

// Each run writes a fresh destination: replacing the file the run before
// wrote would also time the kernel's writing back and dropping its pages.
struct Timed {
    bench::Measure child;
    double job = 0;
};

// The command line's and the window's job, each run kRuns times in turns
// (the one that runs second after a sync was measured up to 20% slower than
// the same job run first), keeping each one's fastest run.
constexpr int kRuns = 3;

Timed Fresh(const std::string& destination, const std::function<void()>& run) {
    fs::remove(destination);
    ::sync();
    *jobSeconds = 0;
    Timed t;
    t.child = bench::InChild(run);
    t.job = *jobSeconds;
    return t;
}

std::pair<Timed, Timed> FastestInTurns(const std::function<Timed()>& cli, const std::function<Timed()>& window) {
    std::pair<Timed, Timed> best;
    for (int run = 0; run < kRuns; ++run) {
        // Alternate which goes first, so that neither always follows the other.
        Timed c, w;
        if (run % 2 == 0) {
            c = cli();
            w = window();
        } else {
            w = window();
            c = cli();
        }
        if (run == 0 || c.job < best.first.job) best.first = c;
        if (run == 0 || w.job < best.second.job) best.second = w;
    }
    return best;
}

void Row(const char* direction, int64_t n, const Timed& cli, const Timed& window) {
    std::printf("%-12s %9lld %10.2f %10.2f %9.2fx %12.2f %12.2f%s\n", direction, static_cast<long long>(n), cli.job,
                window.job, window.job / cli.job, cli.child.seconds, window.child.seconds,
                cli.child.ok && window.child.ok ? "" : "  (failed)");
}

}  // namespace

// "--once cli|window SOURCE": one job in this process, in the direction the
// source's edition calls for, after removing the destination; prints the
// job's seconds. For timing the two as whole processes side by side.
int Once(const std::string& who, const std::string& source) {
    const ConversionDirection direction = DetectEdition(source) == Edition::Desktop
                                              ? ConversionDirection::WindowsToAndroid
                                              : ConversionDirection::AndroidToWindows;
    fs::remove(DestinationPath(direction, source));
    double seconds = 0;
    jobSeconds = &seconds;
    if (who == "cli") CommandLineJob(direction, source);
    else if (who == "window") WindowJob(source);
    else throw std::runtime_error("--once cli|window SOURCE");
    std::printf("%s job s: %.2f\n", who.c_str(), seconds);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--once") return Once(argv[2], argv[3]);
    std::vector<int64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
    if (sizes.empty()) sizes = {100000};
    const bench::BenchFolder folder("window_bench");  // this run's own, removed at the end
    const fs::path& dir = folder.path();

    jobSeconds = static_cast<double*>(
        mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::printf("%-12s %9s %10s %10s %10s %12s %12s\n", "direction", "games", "cli job s", "window s", "window/cli",
                "cli child s", "window child");
    for (int64_t n : sizes) {
        const bench::GameGenerator gen(n);
        const std::string mobile = (dir / ("window-" + std::to_string(n) + ".bbpn")).string();
        bench::WriteMobileDatabase(gen, mobile);
        const std::string desktop = mobile.substr(0, mobile.size() - 1);  // the to-desktop destination

        const auto [cliToDesktop, windowToDesktop] = FastestInTurns(
            [&] { return Fresh(desktop, [&] { CommandLineJob(ConversionDirection::AndroidToWindows, mobile); }); },
            [&] { return Fresh(desktop, [&] { WindowJob(mobile); }); });
        Row("to-desktop", n, cliToDesktop, windowToDesktop);

        // The desktop file just written is the source the other way.
        const std::string desktopSource = (dir / ("window-" + std::to_string(n) + "-source.bbp")).string();
        fs::copy_file(desktop, desktopSource, fs::copy_options::overwrite_existing);
        const std::string mobileDestination = desktopSource + "n";
        const auto [cliToMobile, windowToMobile] = FastestInTurns(
            [&] {
                return Fresh(mobileDestination,
                             [&] { CommandLineJob(ConversionDirection::WindowsToAndroid, desktopSource); });
            },
            [&] { return Fresh(mobileDestination, [&] { WindowJob(desktopSource); }); });
        Row("to-mobile", n, cliToMobile, windowToMobile);
    }
    return 0;
}
