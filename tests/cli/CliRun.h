#pragma once
// Runs baselift-cli's command line in-process with its output captured.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/Commands.h"

namespace testing_support {

struct CliResult {
    int status;
    std::string out, err;
};

inline std::string SlurpAndClose(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// A temporary stream for captured output. The Windows C runtime's tmpfile()
// picks its names from a counter of its own and fails when a test program
// running beside this one took the name first (seen under wine's parallel
// runs): it is asked again, and a stream that cannot be had at all ends the
// test program with a message instead of a null stream.
inline std::FILE* CapturedStream() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (std::FILE* f = std::tmpfile()) return f;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fputs("testing_support::CapturedStream: tmpfile() failed 50 times\n", stderr);
    std::abort();
}

// `args` without the program's name; no terminal, so nothing is asked.
inline CliResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), "baselift-cli");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = CapturedStream();
    std::FILE* err = CapturedStream();
    const int status = baselift::cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, SlurpAndClose(out), SlurpAndClose(err)};
}

}  // namespace testing_support
