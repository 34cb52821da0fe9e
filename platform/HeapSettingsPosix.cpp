#include "platform/HeapSettings.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace baselift::platform {

void KeepFreedHeapInProcess() {
#if defined(__GLIBC__)
    // glibc serves a block of 128 KiB or more by its own mmap and unmaps it
    // on free, and returns a heap top of 128 KiB or more free to the system
    // (its threshold then grows with the largest freed mapping, but only
    // after one). A conversion allocates and frees blocks of a record's
    // size, BLOBs of up to a few hundred KiB among them, record after
    // record; each would be mapped, zeroed by the kernel page by page and
    // unmapped again. Set fixed, the thresholds keep such memory in the heap:
    // - mmap only from 32 MiB on (glibc's highest threshold on 64-bit): a
    //   value that large is rare and passes once; everything smaller is
    //   reused from the heap;
    // - trim only a free heap top above 64 MiB: freed memory up to that is
    //   kept for the next record. It never raises the peak (the memory was
    //   in use a moment before) and stays within the conversion's budget.
    // Measured on 100,000 games of which 0.5% carry BLOBs of 0.2-1 MiB,
    // --fast: minor page faults of to-mobile 15,372 -> 12,521 and of
    // to-desktop 24,190 -> 14,214, munmap calls 16 -> 1, peak unchanged.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace baselift::platform
