// baselift-generate EDITION N PATH: writes a deterministic game database of
// N games. EDITION is "mobile" (written directly with SQLite) or "desktop"
// (the mobile database converted by the conversion job).
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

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

int Usage() {
    std::fprintf(stderr, "usage: baselift-generate mobile|desktop N PATH\n");
    return 2;
}

// N as a whole decimal number of no fewer than 0 games, or nothing.
std::optional<long long> GameCount(std::string_view text) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size() || n < 0) return std::nullopt;
    return n;
}

// A name beside `path` at which nothing lies, for the mobile database a
// desktop one is converted from; no file the user has is ever touched.
std::string FreeSourceName(const std::string& path) {
    for (int i = 1;; ++i) {
        const std::string name = path + ".source-" + std::to_string(i) + ".bbpn";
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec)) &&
            !std::filesystem::exists(std::filesystem::symlink_status(name + "-journal", ec)))
            return name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string edition = argv[1];
    const std::optional<long long> count = GameCount(argv[2]);
    if (!count) {
        std::fprintf(stderr, "baselift-generate: N must be a whole number of games, not '%s'\n", argv[2]);
        return Usage();
    }
    const long long n = *count;
    const std::string path = argv[3];
    try {
        baselift::bench::GameGenerator gen(n);
        if (edition == "mobile") {
            baselift::bench::WriteMobileDatabase(gen, path);
        } else if (edition == "desktop") {
            const std::string mobile = FreeSourceName(path);
            struct RemovedAtEnd {
                const std::string& path;
                ~RemovedAtEnd() {
                    std::error_code ec;
                    std::filesystem::remove(path, ec);
                    std::filesystem::remove(path + "-journal", ec);
                }
            } removed{mobile};
            baselift::bench::WriteMobileDatabase(gen, mobile);
            baselift::MobileStore store;
            auto desktop = baselift::MakeDesktopStore();
            QuietUi ui;
            baselift::ConversionJob job(store, *desktop, ui);
            if (job.Run(baselift::ConversionDirection::AndroidToWindows, mobile, path) !=
                baselift::ConversionJob::Outcome::Completed)
                throw std::runtime_error("the conversion to '" + path + "' did not complete");
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "baselift-generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
