#pragma once
// Running one measured step of a benchmark in a child process, so that its
// peak resident memory is its own, and a JobUi that answers yes and shows
// nothing, for jobs run by benchmarks.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

#include "job/JobUi.h"

namespace baselift::bench {

struct Measure {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;
};

// Runs `work` in a child; it succeeded when it raised nothing.
inline Measure InChild(const std::function<void()>& work) {
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        int status = 0;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "  (%s)\n", e.what());
            status = 1;
        }
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.peakKiB = usage.ru_maxrss;
    return m;
}

class QuietUi : public JobUi {
public:
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    void SetCaption(const std::string&) override {}
    void SetProgressMax(int64_t) override {}
    void SetProgressPosition(int64_t) override {}
    void SetDestinationText(const std::string&) override {}
    void SetControlsEnabled(bool) override {}
    void ProcessEvents() override {}
    void ShowInFileManager(const std::string&) override {}
};

}  // namespace baselift::bench
