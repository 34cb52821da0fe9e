/*
 * Hands the arguments and standard streams to RunCli, interactive only when both stdin and stderr
 * are terminals.
 */
#include <unistd.h>

#include <cstdio>

#include "cli/Commands.h"
#include "platform/HeapSettings.h"

int main(int argc, char** argv) {
    baselift::platform::KeepFreedHeapInProcess();
    const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
    return baselift::cli::RunCli(argc, argv, stdout, stderr, interactive);
}
