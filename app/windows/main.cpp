// baselift.exe: the desktop program on Windows. One window, one job at a
// time; the one setting kept is the folder the open dialog was last used in
// (the user's registry key). `baselift FILE` opens the window with FILE as
// the source; `--help` and `--version` answer in the console the program
// was started from, or in a box when there is none.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/WindowArguments.h"
#include "app/windows/DatabaseDialogs.h"
#include "app/windows/FormMainWindow.h"
#include "platform/WideText.h"
#include "desktop/DesktopSourceRepair.h"
#include "desktop/DesktopStoreFactory.h"
#include "job/JobTexts.h"
#include "mobile/MobileStore.h"
#include "verify/ConversionVerification.h"

namespace {

// The program's arguments (without its name), UTF-8.
std::vector<std::string> Arguments() {
    std::vector<std::string> args;
    int argc = 0;
    if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) args.push_back(platform::Utf8OfWide(argv[i]));
        LocalFree(argv);
    }
    return args;
}

// What --help, --version or a refused option say: written where the
// program's output goes (a file or a pipe it was started with), else to the
// console it was started from (a GUI program has none of its own), else
// shown in a box.
void Answer(const baselift::WindowArguments& parsed) {
    const DWORD which = parsed.exitStatus == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    DWORD written = 0;
    HANDLE out = GetStdHandle(which);
    const DWORD type = out && out != INVALID_HANDLE_VALUE ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        WriteFile(out, parsed.text.data(), DWORD(parsed.text.size()), &written, nullptr);  // UTF-8, as redirected
        return;
    }
    const std::wstring text = platform::WideOf(parsed.text);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        out = GetStdHandle(which);
        WriteConsoleW(out, text.c_str(), DWORD(text.size()), &written, nullptr);
        return;
    }
    MessageBoxW(nullptr, text.c_str(), platform::WideOf(baselift::texts::kAppTitle).c_str(),
                MB_OK | (parsed.exitStatus == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace baselift;
    const WindowArguments parsed = ParseWindowArguments(Arguments());
    if (parsed.action != WindowArguments::Action::OpenWindow) {
        Answer(parsed);
        return parsed.exitStatus;
    }
    // The system's own texts (Yes and No, the open dialog) in Russian,
    // where the system has them, as the window's are.
    SetThreadUILanguage(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA));
    // The shell's file dialog and file-manager call want a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    int exitCode = 0;
    {
        MobileStore mobile;
        win32::Win32DatabaseDialogs databaseDialogs(instance);
        auto desktop = MakeDesktopStore(&databaseDialogs);
        win32::FormMainWindow form(instance, mobile, *desktop);
        databaseDialogs.SetOwner(form.Handle());
        // Every conversion is verified against its source before the window
        // says it is finished; the password of an encrypted desktop file is
        // asked again for the verification's own read-only open.
        form.Logic().SetDestinationCheck(verify::VerifyingCheck({nullptr, 10, &databaseDialogs}));
        form.Logic().SetPasswordWindow(&databaseDialogs.Window());
        form.Logic().SetRepairQuestion(&databaseDialogs.Repair());
        form.Logic().SetSourceRepair([&databaseDialogs](const std::string& path) {
            const DesktopRepairOutcome r = RepairDesktopSource(path, &databaseDialogs);
            return FormMainLogic::RepairResult{r.backup, r.lost};
        });
        if (!parsed.file.empty()) form.Logic().OpenFile(parsed.file);
        form.Show(showCommand);
        exitCode = form.Run();
    }
    CoUninitialize();
    return exitCode;
}
