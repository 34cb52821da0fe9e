/* A disk that fills up, for the programs under test: preloaded into a
 * child (LD_PRELOAD), it lets the files whose path ends in NO_ROOM_SUFFIX
 * grow by NO_ROOM_BYTES bytes in all, and then behaves as a full disk
 * does: bytes written over a file's stored bytes are stored as ever (they
 * need no new room), the write that would grow a file past the
 * budget stores what fits and reports that many bytes, and a write that
 * can store nothing fails with ENOSPC. Writes to other files pass
 * untouched, so a test can fill one file's disk and not the program's
 * other output. A file's stored bytes are taken to be its allocated
 * blocks, which a file lengthened by ftruncate does not have yet: as on a
 * real disk, writing into that hole needs room.
 *
 * write, pwrite and pwrite64 are replaced (the engine's file layer and
 * SQLite's unix VFS write through them). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long long g_room = -1; /* bytes left; -1 until read from the environment */
static const char* g_suffix = NULL;

static void init(void) {
    if (g_room >= 0) return;
    const char* bytes = getenv("NO_ROOM_BYTES");
    g_suffix = getenv("NO_ROOM_SUFFIX");
    g_room = bytes ? atoll(bytes) : LLONG_MAX;
}

/* Whether `fd` is a file whose disk is to fill up. */
static int limited(int fd) {
    init();
    if (!g_suffix || !*g_suffix) return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    const size_t length = (size_t)n, suffix = strlen(g_suffix);
    return length >= suffix && strcmp(path + length - suffix, g_suffix) == 0;
}

/* How many of `count` bytes at `offset` of `fd` may be stored; 0 with
 * errno ENOSPC when none. */
static size_t admit(int fd, size_t count, off_t offset) {
    if (count == 0 || !limited(fd)) return count;
    struct stat st;
    if (fstat(fd, &st) != 0) return count;
    const long long size = (long long)st.st_blocks * 512, end = (long long)offset + (long long)count;
    const long long grow = end <= size ? 0 : end - (offset > size ? (long long)offset : size);
    if (grow <= g_room) {
        g_room -= grow;
        return count;
    }
    const long long inside = size > offset ? size - (long long)offset : 0;
    const size_t take = (size_t)(inside + g_room);
    g_room = 0;
    if (take == 0) errno = ENOSPC;
    return take;
}

ssize_t write(int fd, const void* buffer, size_t count) {
    static ssize_t (*real)(int, const void*, size_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "write"); /* POSIX's way to a function pointer */
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const size_t take = at < 0 ? count : admit(fd, count, at);
    if (count > 0 && take == 0) return -1;
    return real(fd, buffer, take);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "pwrite");
    const size_t take = admit(fd, count, offset);
    if (count > 0 && take == 0) return -1;
    return real(fd, buffer, take, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
    static ssize_t (*real)(int, const void*, size_t, off_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "pwrite64");
    const size_t take = admit(fd, count, offset);
    if (count > 0 && take == 0) return -1;
    return real(fd, buffer, take, offset);
}
