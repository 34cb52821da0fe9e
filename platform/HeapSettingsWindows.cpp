#include "platform/HeapSettings.h"

namespace baselift::platform {

void KeepFreedHeapInProcess() {
    // Nothing to set: the C runtime's malloc is the process heap
    // (HeapAlloc), which keeps freed blocks committed in the process (the
    // low-fragmentation heap for small ones) and has no threshold to move;
    // only blocks above its own virtual-allocation size (about 1 MiB) go
    // back to the system on free, and the stores pass every BLOB above
    // 256 KiB through buffers they keep, so no such block comes and goes
    // per record.
}

}  // namespace baselift::platform
