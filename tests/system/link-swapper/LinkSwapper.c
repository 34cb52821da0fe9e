/* Another local user racing a job in a shared folder: at each NAME it puts
 * a symbolic link to VICTIM and takes it away again, as fast as it can,
 * until it is sent SIGTERM; then it prints how many links it put in place.
 *
 *   link-swapper VICTIM NAME...
 *
 * It removes only the links it made itself (a job's own file at a name
 * makes its symlink() fail, and is left alone), so what it changes is the
 * moment at which each name is free or a link. */
#define _GNU_SOURCE
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static volatile sig_atomic_t g_stop = 0;

static void Stop(int sig) {
    (void)sig;
    g_stop = 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: link-swapper VICTIM NAME...\n");
        return 2;
    }
    signal(SIGTERM, Stop);
    unsigned long placed = 0;
    while (!g_stop) {
        for (int i = 2; i < argc; ++i) {
            if (symlink(argv[1], argv[i]) != 0) continue;
            ++placed;
            sched_yield();
            unlink(argv[i]);
        }
    }
    printf("%lu\n", placed);
    return 0;
}
