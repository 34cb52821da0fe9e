/*
 * Reads the arguments left to right into one action; the first help, version or unknown option
 * ends the parse and discards a file already found.
 */
#include "app/common/WindowArguments.h"

#include "app/common/WindowTexts.h"

#ifndef BASELIFT_VERSION
#define BASELIFT_VERSION "unknown"
#endif

namespace baselift {

WindowArguments ParseWindowArguments(const std::vector<std::string>& args) {
    namespace t = window_texts;
    WindowArguments parsed;
    // Once set, even a second "--" is taken as a file name.
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            return {WindowArguments::Action::PrintHelp, {}, t::kUsage, 0};
        } else if (!optionsEnded && arg == "--version") {
            return {WindowArguments::Action::PrintVersion, {}, std::string("baselift ") + BASELIFT_VERSION + "\n", 0};
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return {WindowArguments::Action::Refuse, {}, std::string(t::kUnknownOption) + arg + t::kTryHelp, 2};
        } else if (parsed.file.empty()) {
            // A lone "-" also arrives here, being too short for an option; of `a.bbp b.bbp` the
            // second is ignored without a message.
            parsed.file = arg;  // the first file is the source; the window takes one
        }
    }
    return parsed;
}

}  // namespace baselift
