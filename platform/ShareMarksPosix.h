#pragma once
// Questions about the share markers of the platform's file layer on Linux
// (FilePosix.cpp), asked without taking any: two programs asking at one
// moment never see each other's question as a handle that has the file.

namespace platform {

// Whether a handle of the file layer, of this process or another, has the
// file of `fd` open (every such handle holds the read-access marker).
bool FileLayerHasOpen(int fd);

// Whether such a handle has it open for writing, or shares no reading.
bool FileLayerWritesOrDeniesReading(int fd);

}  // namespace platform
