#pragma once
// Showing a file in the system's file manager, selected in its folder.
//
// Windows only (FileManagerWindows.cpp): the shell's
// SHOpenFolderAndSelectItems opens an Explorer window on the folder with the
// file selected, or selects it in such a window already open. The Linux
// window asks the desktop's file manager over D-Bus itself
// (app/qt/FileManager.cpp), so there is no Linux form of this call.

#include <string>

namespace platform {

// True when the shell took the request; false (nothing shown) when the
// path names nothing or the shell refused.
bool ShowInFileManager(const std::string& path);

}  // namespace platform
