/*
 * Resolves a path to a shell item list, then asks Explorer to select that item.
 */
#include "app/windows/ShellFileManager.h"

#include <shlobj.h>

#include "platform/WideText.h"

namespace baselift::win32 {

bool ShowFileInExplorer(HWND, const std::string& path) {
    PIDLIST_ABSOLUTE item = nullptr;
    if (FAILED(SHParseDisplayName(platform::WideOf(path).c_str(), nullptr, &item, 0, nullptr))) return false;
    const bool shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
    // The parsed list is ours to free, shown or not.
    CoTaskMemFree(item);
    return shown;
}

}  // namespace baselift::win32
