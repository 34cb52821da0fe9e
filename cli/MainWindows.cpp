// baselift-cli's entry on Windows. wmain receives the arguments in UTF-16,
// so Cyrillic file names arrive whole whatever the ANSI code page; they are
// handed on as UTF-8, the program's own form. Standard output and error
// are binary (no "\n" to "\r\n"): a dump redirected to a file holds exactly
// the bytes the Linux build writes.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/Console.h"
#include "platform/WideText.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::Utf8OfWide(argv[i]));
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    platform::PrepareConsole();
    const bool interactive = platform::IsTerminal(stdin) && platform::IsTerminal(stderr);
    return baselift::cli::RunCli(argc, pointers.data(), stdout, stderr, interactive);
}
