// baselift-generate EDITION N PATH: writes a deterministic game database of
// N games. EDITION is "mobile" (written directly with SQLite) or "desktop"
// (the mobile database converted by the conversion job).
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "job/ConversionJob.h"
#include "mobile/MobileStore.h"
#include "desktop/DesktopStoreFactory.h"
#include "bench/common/GameGenerator.h"

namespace {

// Lets the conversion job run without a window: every question is answered yes, progress and
// information are dropped, and messages go to stderr, which keeps them visible in a terminal.
// StopRequested is not overridden, so the answer of JobUi holds.
class QuietUi : public baselift::JobUi {
public:
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void SetCaption(const std::string&) override {}
    void SetProgressMax(int64_t) override {}
    void SetProgressPosition(int64_t) override {}
    void SetDestinationText(const std::string&) override {}
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override {}
    void ShowInFileManager(const std::string&) override {}
};

}  // namespace

// Returns 0 when the work ends without an exception, 1 when the generation or conversion throws,
// and 2 for a wrong argument count or an unknown edition.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: baselift-generate mobile|desktop N PATH\n");
        return 2;
    }
    const std::string edition = argv[1];
    const long long n = std::stoll(argv[2]);
    const std::string path = argv[3];
    try {
        // The seed is left at its default, so the same N gives the same rows in every run.
        baselift::bench::GameGenerator gen(n);
        if (edition == "mobile") {
            baselift::bench::WriteMobileDatabase(gen, path);
        } else if (edition == "desktop") {
            // The job derives the destination by dropping the last character.
            const std::string mobile = path + "n";
            // For the path games.bbp the rows go to games.bbpn first, from which the job arrives
            // at games.bbp.
            baselift::bench::WriteMobileDatabase(gen, mobile);
            baselift::MobileStore store;
            auto desktop = baselift::MakeDesktopStore();
            QuietUi ui;
            baselift::ConversionJob job(store, *desktop, ui);
            job.Run(baselift::ConversionDirection::AndroidToWindows, mobile);
            // The mobile file was only the job's source. An exception from the job skips this line
            // and leaves the file in place.
            std::filesystem::remove(mobile);
        } else {
            std::fprintf(stderr, "usage: baselift-generate mobile|desktop N PATH\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "baselift-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
