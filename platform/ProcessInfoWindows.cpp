// Process facts on Windows. Where it differs from Linux: the command line
// of another process is not to be had without reading its memory, so it is
// the full path of its program (QueryFullProcessImageNameW); empty when the
// process has ended or may not be asked.

#include "platform/ProcessInfo.h"

#include <windows.h>

#include "platform/WideText.h"
#include "platform/WindowsHandle.h"

namespace platform {

int64_t CurrentProcessId() { return int64_t(GetCurrentProcessId()); }

std::string ProcessCommandLine(int64_t processId) {
    if (processId <= 0) return {};
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId)));
    if (!process.ok()) return {};
    wchar_t path[MAX_PATH * 4];
    DWORD length = MAX_PATH * 4;
    if (!QueryFullProcessImageNameW(process.h, 0, path, &length)) return {};
    return Utf8OfWide(std::wstring_view(path, length));
}

}  // namespace platform
