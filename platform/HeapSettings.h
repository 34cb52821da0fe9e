#pragma once
// How the C heap keeps memory a conversion frees: in the process, for the
// next record, instead of handing it back to the system and faulting it in
// again a moment later. Called once, first thing in each program's main.

namespace baselift::platform {

void KeepFreedHeapInProcess();

}  // namespace baselift::platform
