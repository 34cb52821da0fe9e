#pragma once
// Runs baselift-cli's command line in-process with its output captured.

#include <cstdio>
#include <string>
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

// `args` without the program's name; no terminal, so nothing is asked.
inline CliResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), "baselift-cli");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = baselift::cli::RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false);
    return {status, SlurpAndClose(out), SlurpAndClose(err)};
}

}  // namespace testing_support
