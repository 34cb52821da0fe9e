// The shell's file manager on Windows: SHOpenFolderAndSelectItems with the
// item of the file's full path (the shell needs COM on the calling thread,
// initialised here for the call when the caller has not).

#include "platform/FileManager.h"
#include "platform/WideText.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

bool ShowInFileManager(const std::string& path) {
    const std::wstring wide = WideOf(path);
    wchar_t full[MAX_PATH * 4];
    if (GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr) == 0) return false;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool shown = false;
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(full)) {
        shown = SUCCEEDED(SHOpenFolderAndSelectItems(item, 0, nullptr, 0));
        ILFree(item);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return shown;
}

}  // namespace platform
