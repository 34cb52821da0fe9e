#pragma once
// The command line's grammar: one CLI11 application with one subcommand per
// command. A command is added with its name, a one-line description and the
// function that runs it; its options are then declared on the returned
// subcommand, bound to variables the run function reads. Parsing finishes
// before any command runs, so a usage error never leaves half a job behind.
//
// Exit statuses: a command's own, 0 for --help and --version, 2 for every
// usage error (printed to stderr with a hint to --help).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace baselift::cli {

class CommandLine {
public:
    CommandLine(std::FILE* out, std::FILE* err);

    // A new command; `run` returns its exit status and may throw (the caller
    // of Run maps exceptions to statuses). Every command accepts -q/--quiet.
    CLI::App& AddCommand(const std::string& name, const std::string& description, std::function<int()> run);

    // Parses argv and runs the one command it names. Raises what the command
    // raises; usage errors are handled here.
    int Run(int argc, char** argv);

    // -q/--quiet, given before or after the command's name.
    bool Quiet() const { return quiet_; }

private:
    int Usage(const std::string& message, const CLI::App& where);
    // Names the first unknown option among the arguments left over, if any.
    bool UnknownOption();

    CLI::App app_;
    std::FILE* out_;
    std::FILE* err_;
    bool quiet_ = false;
    std::vector<std::pair<CLI::App*, std::function<int()>>> commands_;
};

}  // namespace baselift::cli
