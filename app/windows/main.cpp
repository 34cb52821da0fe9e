// baselift.exe: the desktop program on Windows. One window, one job at a
// time, no settings kept. `baselift FILE` opens the window with FILE as the
// source.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include "app/windows/DatabaseDialogs.h"
#include "app/windows/FormMainWindow.h"
#include "platform/WideText.h"
#include "desktop/DesktopStoreFactory.h"
#include "mobile/MobileStore.h"
#include "verify/ConversionVerification.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace baselift;
    // The system's own texts (Yes and No, the open dialog) in Russian,
    // where the system has them, as the window's are.
    SetThreadUILanguage(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA));
    // The shell's file dialog and file-manager call want a single-threaded apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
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
        int argc = 0;
        if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
            if (argc > 1) form.Logic().OpenFile(platform::Utf8OfWide(argv[1]));
            LocalFree(argv);
        }
        form.Show(showCommand);
        exitCode = form.Run();
    }
    CoUninitialize();
    return exitCode;
}
