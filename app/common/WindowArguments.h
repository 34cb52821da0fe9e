#pragma once
// The desktop program's command line: `baselift [FILE]`, `--help`,
// `--version`. An argument that begins with "-" is an option (after "--"
// none is); an unknown one is refused with exit status 2, as the command
// line tool refuses it, instead of being taken for the source.

#include <string>
#include <vector>

namespace baselift {

struct WindowArguments {
    enum class Action { OpenWindow, PrintHelp, PrintVersion, Refuse } action = Action::OpenWindow;
    std::string file;  // OpenWindow: the source, or empty
    std::string text;  // what PrintHelp, PrintVersion and Refuse print
    int exitStatus = 0;
};

// `args` without the program's name, UTF-8.
WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

}  // namespace baselift
