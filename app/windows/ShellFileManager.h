#pragma once
// A file-manager window with a file selected, through the shell.

#include <windows.h>

#include <string>

namespace baselift::win32 {

// Opens the folder of `path` (UTF-8) in Explorer with the file selected:
// the shell's own call, so no command line is built from the path. False
// when the shell could not do it.
bool ShowFileInExplorer(HWND owner, const std::string& path);

}  // namespace baselift::win32
