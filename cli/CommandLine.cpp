#include "cli/CommandLine.h"

#include <memory>
#include <sstream>

#include "cli/Commands.h"
#include "platform/Console.h"

#ifndef BASELIFT_VERSION
#define BASELIFT_VERSION "unknown"
#endif

namespace baselift::cli {
namespace {

constexpr const char* kProgram = "baselift-cli";

// "--name=value" names the option "--name".
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

void Print(std::FILE* to, const std::string& text) { platform::WriteText(to, text); }

}  // namespace

CommandLine::CommandLine(std::FILE* out, std::FILE* err)
    : app_("Converts game databases between the desktop (.bbp) and the mobile (.bbpn) edition.", kProgram),
      out_(out),
      err_(err) {
    app_.set_version_flag("--version", std::string(kProgram) + " " + BASELIFT_VERSION, "Print the version and exit");
    app_.add_flag("-q,--quiet", quiet_, "No progress and no completion texts; errors are still shown");
    // Unknown arguments are collected rather than thrown, so that the first
    // one can be named in the message.
    app_.allow_extras();
    app_.require_subcommand(0, 1);
    app_.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app_.footer("Exit status: 0 success, 1 failure, 2 bad usage, 3 replacing the destination not confirmed.\n"
                "Run 'baselift-cli COMMAND --help' for a command's options.");
    // "help" prints the whole program's help, "help COMMAND" that command's.
    auto topic = std::make_shared<std::string>();
    CLI::App& help = AddCommand("help", "Print this help, or with COMMAND that command's help", [this, topic] {
        if (topic->empty()) {
            // App::help() would describe the parsed subcommand, "help" itself.
            Print(out_, app_.get_formatter()->make_help(&app_, kProgram, CLI::AppFormatMode::Normal));
            return int(kExitOk);
        }
        for (const auto& [command, run] : commands_)
            if (command->get_name() == *topic) {
                Print(out_, command->help(kProgram));
                return int(kExitOk);
            }
        return Usage("unknown command '" + *topic + "'", app_);
    });
    help.add_option("COMMAND", *topic, "A command")->type_name("");
}

CLI::App& CommandLine::AddCommand(const std::string& name, const std::string& description,
                                  std::function<int()> run) {
    CLI::App* command = app_.add_subcommand(name, description);
    command->allow_extras();
    command->group("Commands");
    // Bound to the same quiet_ as the program's own flag. CLI11 writes the variable only when the
    // flag occurs, so the position left unused does not reset it.
    command->add_flag("-q,--quiet", quiet_, "No progress and no completion texts; errors are still shown");
    commands_.emplace_back(command, std::move(run));
    return *command;
}

int CommandLine::Usage(const std::string& message, const CLI::App& where) {
    // Told apart by address: an error inside info hints at 'baselift-cli info --help', one outside
    // a command at 'baselift-cli --help'.
    const std::string hint = &where == &app_ ? std::string(kProgram) : std::string(kProgram) + " " + where.get_name();
    Print(err_, std::string(kProgram) + ": " + message + "; try '" + hint + " --help'\n");
    return kExitUsage;
}

bool CommandLine::UnknownOption() {
    for (const std::string& extra : app_.remaining(true)) {
        if (extra == "--") continue;  // the end-of-options mark itself
        if (extra.size() > 1 && extra[0] == '-') {
            // The hint names the program, not the command, as users of
            // other command-line tools expect.
            Print(err_, std::string(kProgram) + ": unknown option '" + OptionName(extra) + "'; try '" + kProgram +
                            " --help'\n");
            return true;
        }
    }
    return false;
}

int CommandLine::Run(int argc, char** argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        std::ostringstream out, err;
        const int status = app_.exit(e, out, err);
        Print(out_, out.str());
        Print(err_, err.str());
        return status;
    } catch (const CLI::ParseError& e) {
        // A mistyped option is what the user needs to hear first: a missing
        // argument may only follow from it ("to-mobile --bogus" is not
        // "SOURCE is required").
        if (UnknownOption()) return kExitUsage;
        const auto parsed = app_.get_subcommands();
        return Usage(e.what(), parsed.empty() ? app_ : *parsed.front());
    }

    if (UnknownOption()) return kExitUsage;
    for (const std::string& extra : app_.remaining(true)) {
        if (extra == "--") continue;  // the end-of-options mark itself
        const auto parsed = app_.get_subcommands();
        if (parsed.empty()) return Usage("unknown command '" + extra + "'", app_);
        return Usage("unexpected argument '" + extra + "'", *parsed.front());
    }

    for (auto& [command, run] : commands_)
        if (command->parsed()) return run();
    Print(err_, app_.help());
    return kExitUsage;
}

}  // namespace baselift::cli
